/*
 * Converts between calendar fields, second counts and packed DOS words by integer arithmetic, with
 * no shared state. Julian day numbers are the hub: unixToDateTime gives its whole days to
 * julianToDate, and dateTimeToUnix comes back through dateToJulian. DOS words are plain bit
 * fields, which dosToUnix unpacks and sends the same way.
 */
#include "util/date_time.h"

namespace norvask {
namespace {

constexpr int64_t kSecondsPerDay = 86400;

// Division rounding toward minus infinity. For the non-negative operands of
// the 1970..2038 range it is the plain truncating division.
constexpr int64_t floorDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Deliberate 32-bit wrap of a 64-bit intermediate (modular since C++20).
constexpr int32_t wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

}  // namespace

int32_t dateToJulian(const DateTime& dt) {
  int64_t m = dt.month;
  int64_t y = dt.year;
  // January and February count as months 13 and 14 of the year before, so the year starts in March
  // and the leap day comes last.
  if (m <= 2) {
    y -= 1;
    m += 12;
  }
  m -= 3;
  const int64_t k = y / 100;
  const int64_t a = y % 100;
  // (153 * m + 2) / 5 is the number of days before month m, March being 0: 31 for April, 61 for
  // May.
  return wrap32((146097 * k) / 4 + (1461 * a) / 4 + (153 * m + 2) / 5 + dt.day + 1721119);
}

DateTime julianToDate(int32_t j) {
  const int64_t t = 4 * (static_cast<int64_t>(j) - 1721119) - 1;
  const int64_t century = t / 146097;
  // t counts quarter days, 146097 to a mean century; | 3 restores the last quarter of the day,
  // which the century remainder may lose.
  const int64_t d = (t % 146097) | 3;
  int64_t ya = d / 1461;
  const int64_t e = 5 * (((d % 1461) + 4) / 4) - 3;
  int64_t m = e / 153;
  const int64_t day = ((e % 153) + 5) / 5;
  if (m >= 10) {
    ya += 1;
    m -= 12;
  }
  DateTime dt;
  dt.year = static_cast<uint16_t>(100 * century + ya);
  dt.month = static_cast<uint16_t>(m + 3);
  dt.day = static_cast<uint16_t>(day);
  return dt;
}

DateTime unixToDateTime(int32_t seconds) {
  // Rounding down keeps r in 0..86399: -1 is day -1 with r 86399, 1969-12-31 23:59:59.
  const int64_t days = floorDiv(seconds, kSecondsPerDay);
  int64_t r = seconds - days * kSecondsPerDay;
  DateTime dt = julianToDate(static_cast<int32_t>(days + kJulianDay1970));
  dt.hour = static_cast<uint16_t>(r / 3600);
  r %= 3600;
  dt.minute = static_cast<uint16_t>(r / 60);
  dt.second = static_cast<uint16_t>(r % 60);
  return dt;
}

int32_t dateTimeToUnix(const DateTime& dt) {
  const int64_t days = static_cast<int64_t>(dateToJulian(dt)) - kJulianDay1970;
  return wrap32(days * kSecondsPerDay + static_cast<int64_t>(dt.hour) * 3600 +
                static_cast<int64_t>(dt.minute) * 60 + dt.second);
}

uint32_t packDosDateTime(const DateTime& dt) {
  const uint32_t year = static_cast<uint32_t>(dt.year - 1980) & 0x7Fu;
  const uint32_t date = (year << 9) | ((dt.month & 0x0Fu) << 5) | (dt.day & 0x1Fu);
  const uint32_t time =
      ((dt.hour & 0x1Fu) << 11) | ((dt.minute & 0x3Fu) << 5) | ((dt.second / 2u) & 0x1Fu);
  return (date << 16) | time;
}

DateTime unpackDosDateTime(uint32_t packed) {
  DateTime dt;
  dt.year = static_cast<uint16_t>(1980 + (packed >> 25));
  dt.month = static_cast<uint16_t>((packed >> 21) & 0x0Fu);
  dt.day = static_cast<uint16_t>((packed >> 16) & 0x1Fu);
  dt.hour = static_cast<uint16_t>((packed >> 11) & 0x1Fu);
  dt.minute = static_cast<uint16_t>((packed >> 5) & 0x3Fu);
  dt.second = static_cast<uint16_t>(2 * (packed & 0x1Fu));
  return dt;
}

// A zero word unpacks to month 0, day 0 of 1980 and counts as 1979-11-30.
int32_t dosToUnix(uint32_t packed) { return dateTimeToUnix(unpackDosDateTime(packed)); }

}  // namespace norvask
