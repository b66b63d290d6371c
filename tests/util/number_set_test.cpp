#include "util/number_set.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace norvask {
namespace {

// 3..12: two bytes, the second with six bits past the range.
using SmallSet = NumberSet<3, 12>;

SmallSet setOf(const std::vector<std::uint16_t>& numbers) {
  SmallSet s;
  for (std::uint16_t n : numbers) s.insert(n);
  return s;
}

TEST(NumberSetTest, HoldsOnlyNumbersOfItsRangeInTheDiskLayout) {
  const SmallSet s = setOf({2, 3, 10, 12, 13, 0xFFFF});
  EXPECT_FALSE(s.contains(2));
  EXPECT_TRUE(s.contains(3));
  EXPECT_FALSE(s.contains(4));
  EXPECT_TRUE(s.contains(10));
  EXPECT_TRUE(s.contains(12));
  EXPECT_FALSE(s.contains(13));
  EXPECT_FALSE(s.contains(0xFFFF));
  // Number n is bit (n - 3) % 8 of byte (n - 3) / 8.
  EXPECT_EQ(SmallSet::kBytes, 2u);
  EXPECT_EQ(s.bytes()[0], 0x81);  // 3 and 10
  EXPECT_EQ(s.bytes()[1], 0x02);  // 12
}

TEST(NumberSetTest, FillAndUnionKeepTheBitsPastTheRangeClear) {
  SmallSet all;
  all.fill(true);
  EXPECT_EQ(all.bytes()[0], 0xFF);
  EXPECT_EQ(all.bytes()[1], 0x03);
  EXPECT_EQ(all.firstFreeFrom(0), std::nullopt);
  all.fill(false);
  EXPECT_EQ(all, SmallSet());

  SmallSet u = setOf({3, 5});
  u |= setOf({5, 12});
  EXPECT_EQ(u, setOf({3, 5, 12}));

  // The excluded boards of SETUP.NV: every byte of the 32 is the set's.
  NumberSet<0, 255> boards;
  boards.fill(true);
  EXPECT_EQ(boards.bytes()[31], 0xFF);
}

TEST(NumberSetTest, FirstFreeFromIsTheLowestNumberNotHeldUpToTheLast) {
  struct Case {
    std::vector<std::uint16_t> held;
    std::uint16_t from;
    std::optional<std::uint16_t> free;
  };
  const Case cases[] = {
      {{}, 0, 3},                                  // from below the range: its first
      {{}, 7, 7},                                  //
      {{3, 4, 6}, 3, 5},                           // a gap
      {{3, 4, 5, 6, 7, 8, 9, 10, 11}, 3, 12},      // the last
      {{3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 3, {}},  // none
      {{12}, 12, {}},                              //
      {{}, 13, {}},                                // from above the range
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    EXPECT_EQ(setOf(c.held).firstFreeFrom(c.from), c.free);
  }
}

}  // namespace
}  // namespace norvask
