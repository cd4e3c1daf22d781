// The fields of the DOS date and time words of directory entries and ZIP
// headers. Date: bits 0-4 day, 5-8 month, 9-15 years since 1980. Time: bits
// 0-4 seconds/2, 5-10 minutes, 11-15 hours.
#ifndef DOS_DOS_DATE_H_
#define DOS_DOS_DATE_H_

#include <cstdint>

namespace dos {

constexpr int DateDay(uint16_t date) { return date & 0x1F; }
constexpr int DateMonth(uint16_t date) { return (date >> 5) & 0x0F; }
// Years since 1980.
constexpr int DateYears(uint16_t date) { return date >> 9; }

constexpr int TimeHour(uint16_t time) { return (time >> 11) & 0x1F; }
constexpr int TimeMinute(uint16_t time) { return (time >> 5) & 0x3F; }
constexpr int TimeSecond(uint16_t time) { return (time & 0x1F) * 2; }

// The date word of a day; `year` from 1980 to 2107.
constexpr uint16_t PackDate(int year, int month, int day) {
  return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}
// The time word of a time of day (odd seconds are taken down).
constexpr uint16_t PackClockTime(int hour, int minute, int second) {
  return static_cast<uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

}  // namespace dos

#endif  // DOS_DOS_DATE_H_
