/*
 * Checks the conversions between calendar dates, Julian day numbers, 32-bit seconds since 1970 and
 * packed DOS date-times. Most conversions run in both directions over the same table, so an error
 * in one cannot hide behind its inverse. Sweeps over many days and a comparison with the C library
 * then cover the values between the fixed cases, and the remaining tests pin down wrapping and
 * out-of-range fields.
 */
#include "util/date_time.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <ctime>

namespace norvask {

// Stands outside the anonymous namespace, in the namespace of DateTime, so that argument-dependent
// lookup finds it when GoogleTest prints a value in a failure message.
inline std::ostream& operator<<(std::ostream& os, const DateTime& dt) {
  return os << dt.year << '-' << dt.month << '-' << dt.day << ' ' << dt.hour << ':' << dt.minute
            << ':' << dt.second;
}

namespace {

TEST(DateTimeTest, JulianDaysOfKnownDates) {
  struct Case {
    DateTime date;
    int32_t julian;
  };
  const Case cases[] = {
      {{1970, 1, 1}, 2440588},   {{2000, 1, 1}, 2451545},
      {{2000, 2, 29}, 2451604},  {{2000, 3, 1}, 2451605},
      {{1900, 2, 28}, 2415079},  {{1900, 3, 1}, 2415080},  // 1900 has no 29 February
      {{1980, 1, 1}, 2444240},   {{2038, 1, 19}, 2465443},
      {{2107, 12, 31}, 2490990}, {{1, 1, 1}, 1721426},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dateToJulian(c.date), c.julian) << c.date;
    EXPECT_EQ(julianToDate(c.julian), c.date) << c.julian;
  }
  // The time fields play no part.
  EXPECT_EQ(dateToJulian({2000, 1, 1, 23, 59, 59}), 2451545);
}

TEST(DateTimeTest, JulianRoundTripsDayByDay) {
  // Every day from 1899 to 2110 survives the round trip and follows its
  // predecessor by one.
  DateTime prev = julianToDate(2414990);
  // The three conditions below allow only a step to the next day, to the first of the next month
  // or to 1 January. ASSERT rather than EXPECT ends the test at the first bad day instead of
  // reporting thousands that follow from it.
  for (int32_t j = 2414991; j < 2492500; ++j) {
    const DateTime d = julianToDate(j);
    ASSERT_EQ(dateToJulian(d), j) << d;
    const bool nextDay = d.year == prev.year && d.month == prev.month && d.day == prev.day + 1;
    const bool nextMonth = d.year == prev.year && d.month == prev.month + 1 && d.day == 1;
    const bool nextYear = d.year == prev.year + 1 && d.month == 1 && d.day == 1 && prev.month == 12;
    ASSERT_TRUE(nextDay || nextMonth || nextYear) << prev << " -> " << d;
    prev = d;
  }
}

TEST(DateTimeTest, SecondsSince1970) {
  struct Case {
    DateTime dt;
    int32_t seconds;
  };
  // The last rows are the limits of a signed 32-bit count. Second -1 must become 23:59:59 of the
  // day before, so negative seconds have to be split into days by rounding down, not toward zero.
  const Case cases[] = {
      {{1970, 1, 1, 0, 0, 0}, 0},
      {{2000, 1, 1, 0, 0, 0}, 946684800},
      {{1996, 3, 5, 9, 7, 4}, 826016824},
      {{1980, 1, 1, 0, 0, 0}, 315532800},
      {{2038, 1, 19, 3, 14, 7}, INT32_MAX},
      {{1969, 12, 31, 23, 59, 59}, -1},
      {{1901, 12, 13, 20, 45, 52}, INT32_MIN},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dateTimeToUnix(c.dt), c.seconds) << c.dt;
    EXPECT_EQ(unixToDateTime(c.seconds), c.dt) << c.seconds;
  }
}

TEST(DateTimeTest, AgreesWithTheCLibraryOverTheRange) {
  // The step is 90 days and 1777 seconds plus 0 to 12 more, so the date and the time of day both
  // shift between samples. The 64-bit counter lets the last addition pass INT32_MAX without
  // overflow.
  for (int64_t s = 0; s <= INT32_MAX; s += 7777777 + (s % 13)) {
    const std::time_t t = static_cast<std::time_t>(s);
    std::tm utc{};
    ASSERT_NE(gmtime_r(&t, &utc), nullptr);
    const DateTime expected{
        static_cast<uint16_t>(utc.tm_year + 1900), static_cast<uint16_t>(utc.tm_mon + 1),
        static_cast<uint16_t>(utc.tm_mday),        static_cast<uint16_t>(utc.tm_hour),
        static_cast<uint16_t>(utc.tm_min),         static_cast<uint16_t>(utc.tm_sec)};
    ASSERT_EQ(unixToDateTime(static_cast<int32_t>(s)), expected) << s;
    ASSERT_EQ(dateTimeToUnix(expected), s) << expected;
  }
}

TEST(DateTimeTest, ResultsBeyond2038WrapWithoutFault) {
  // 2107-12-31 23:59:58, the last packed DOS instant, lies past 2^31 - 1
  // seconds; it wraps as 32-bit arithmetic does.
  const int64_t exact = int64_t{2490990 - 2440588} * 86400 + 23 * 3600 + 59 * 60 + 58;
  // The exact count is 4354819198, which is more than 2^32, so the wrapped result is the small
  // positive number 59851902.
  EXPECT_EQ(dateTimeToUnix({2107, 12, 31, 23, 59, 58}),
            static_cast<int32_t>(static_cast<uint32_t>(exact)));
  // Hostile fields: no overflow, some value.
  (void)dateTimeToUnix({65535, 65535, 65535, 65535, 65535, 65535});
  (void)dateToJulian({0, 0, 0});
  (void)julianToDate(INT32_MIN);
  (void)julianToDate(INT32_MAX);
}

TEST(DateTimeTest, DosPackingFollowsTheFileTimeLayout) {
  const DateTime dt{1996, 3, 5, 9, 7, 4};
  const uint32_t packed = packDosDateTime(dt);
  // The high word holds the year since 1980 in 7 bits, then 4 bits of month and 5 of day: 1996 is
  // stored as 16.
  EXPECT_EQ(packed >> 16, (16u << 9) | (3u << 5) | 5u);
  // The low word holds 5 bits of hour, 6 of minute and 5 of halved seconds, so second 4 is stored
  // as 2.
  EXPECT_EQ(packed & 0xFFFFu, (9u << 11) | (7u << 5) | 2u);
  EXPECT_EQ(unpackDosDateTime(packed), dt);

  // An odd second is rounded down to the even second below.
  EXPECT_EQ(unpackDosDateTime(packDosDateTime({2003, 11, 30, 23, 59, 59})),
            (DateTime{2003, 11, 30, 23, 59, 58}));
  EXPECT_EQ(unpackDosDateTime(0), (DateTime{1980, 0, 0, 0, 0, 0}));
  // Unpacking does not validate: all bits set give year 1980 + 127, month 15 and second 31 * 2 =
  // 62. Callers can therefore receive fields that are no real date.
  EXPECT_EQ(unpackDosDateTime(0xFFFFFFFFu), (DateTime{2107, 15, 31, 31, 63, 62}));

  // Out-of-range fields never spill into their neighbours.
  const DateTime bad{1979, 16, 32, 24, 64, 64};
  // Each field is masked to its own width: month 16 keeps 4 bits and becomes 0, day 32 keeps 5 and
  // becomes 0, and second 64 is halved to 32 and becomes 0. Hour 24 fits in 5 bits and comes back
  // unchanged.
  const DateTime back = unpackDosDateTime(packDosDateTime(bad));
  EXPECT_EQ(back.month, 0u);
  EXPECT_EQ(back.day, 0u);
  EXPECT_EQ(back.hour, 24u);
  EXPECT_EQ(back.minute, 0u);
  EXPECT_EQ(back.second, 0u);
}

TEST(DateTimeTest, DosToUnix) {
  EXPECT_EQ(dosToUnix(packDosDateTime({1996, 3, 5, 9, 7, 4})), 826016824);
  EXPECT_EQ(dosToUnix(packDosDateTime({1980, 1, 1, 0, 0, 0})), 315532800);
  // Second field 3 means second 6: the packed form holds seconds / 2.
  const uint32_t oddField = packDosDateTime({2000, 1, 1, 0, 0, 0}) | 3u;
  EXPECT_EQ(dosToUnix(oddField), 946684806);
  EXPECT_EQ(dosToUnix(oddField) % 2, 0);
}

}  // namespace
}  // namespace norvask
