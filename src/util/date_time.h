// Calendar dates, Julian day numbers, seconds since 1970 and packed DOS
// date-times.
//
// No time zone is applied anywhere: the local date and time are converted as
// they are, and "seconds since 1970" counts from 1970-01-01 00:00:00 of that
// same local clock (the JAM base stores its dates so).
//
// Packed DOS date-time (the MS-DOS file-time layout), 32 bits:
//   bits 25..31 year - 1980   bits 21..24 month   bits 16..20 day
//   bits 11..15 hour          bits  5..10 minute  bits  0..4  second / 2
// Unpacking gives a year from 1980 to 2107 and an even second.
//
// Range: seconds counts are signed 32-bit. For 0 .. 2^31 - 1 (1970-01-01 to
// 2038-01-19 03:14:07) every conversion is exact. Outside it nothing is
// undefined: intermediate values are computed on 64 bits, and a result that
// does not fit 32 bits wraps as 32-bit arithmetic would (dateTimeToUnix of a
// date after 2038 gives a negative count). Negative counts convert to the
// proleptic Gregorian instants before 1970.
#pragma once

#include <cstdint>

namespace norvask {

struct DateTime {
  uint16_t year = 0;    // full year, e.g. 1996
  uint16_t month = 0;   // 1..12
  uint16_t day = 0;     // 1..31
  uint16_t hour = 0;    // 0..23
  uint16_t minute = 0;  // 0..59
  uint16_t second = 0;  // 0..59

  friend bool operator==(const DateTime&, const DateTime&) = default;
};

inline constexpr int32_t kJulianDay1970 = 2440588;  // 1970-01-01

// Julian day number of dt's date (proleptic Gregorian); time fields ignored.
int32_t dateToJulian(const DateTime& dt);
// Year, month and day of Julian day j; the time fields of the result are 0.
DateTime julianToDate(int32_t j);

DateTime unixToDateTime(int32_t seconds);
int32_t dateTimeToUnix(const DateTime& dt);

// Packs dt; each field is reduced to its width (year - 1980 to 7 bits, month
// to 4, day and hour to 5, minute to 6, second / 2 to 5), so an out-of-range
// field never spills into its neighbour. An odd second rounds down.
uint32_t packDosDateTime(const DateTime& dt);
DateTime unpackDosDateTime(uint32_t packed);
int32_t dosToUnix(uint32_t packed);

}  // namespace norvask
