// DOS system date and time, in local time.
#ifndef DOS_DOS_TIME_H_
#define DOS_DOS_TIME_H_

#include <cstdint>

#include "host/host.h"

namespace dos {

struct date {
  int16_t da_year;  // four digits
  char da_day;
  char da_mon;
};

struct time {
  uint8_t ti_min;
  uint8_t ti_hour;
  uint8_t ti_hund;
  uint8_t ti_sec;
};

// The host's date and time of day.
void getdate(Host& host, date* d);
void gettime(Host& host, time* t);

}  // namespace dos

#endif  // DOS_DOS_TIME_H_
