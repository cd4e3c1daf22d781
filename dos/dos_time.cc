/*
 * Fills the DOS date and time structures from the host's clock, in the host's local time.
 */
#include "dos/dos_time.h"

#include <ctime>

#include "host/host.h"

namespace dos {

void getdate(Host& host, date* d) {
  std::tm local = host.LocalTime(host.Now().sec);
  d->da_year = static_cast<int16_t>(local.tm_year + 1900);
  d->da_day = static_cast<char>(local.tm_mday);
  d->da_mon = static_cast<char>(local.tm_mon + 1);
}

void gettime(Host& host, time* t) {
  // Read once, so that the hundredths belong to the same second as the other fields.
  HostTime now = host.Now();
  std::tm local = host.LocalTime(now.sec);
  t->ti_hour = static_cast<uint8_t>(local.tm_hour);
  t->ti_min = static_cast<uint8_t>(local.tm_min);
  t->ti_sec = static_cast<uint8_t>(local.tm_sec);
  // 10,000,000 ns are one hundredth: 429,999,999 gives 42.
  t->ti_hund = static_cast<uint8_t>(now.nsec / 10000000);
}

}  // namespace dos
