// The way back from UTF-8 to code page 437 that make uses for the texts of
// SETUP.NV.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/console.h"

namespace norvask::platform {
namespace {

TEST(Utf8ToCp437Test, EveryByteComesBackFromItsUtf8) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  const std::string utf8 = cp437ToUtf8(all);
  EXPECT_EQ(utf8ToCp437(utf8), all);
  // A few of them by hand: é, the square, the box corner, the non-breaking blank.
  EXPECT_EQ(utf8ToCp437("\xC3\xA9\xE2\x96\xA0\xE2\x94\x8C\xC2\xA0"), "\x82\xFE\xDA\xFF");
}

TEST(Utf8ToCp437Test, ACharacterItLacksOrBytesThatAreNotUtf8AreRefusedWithTheirOffset) {
  struct Case {
    std::string text;
    std::size_t badAt;
  };
  const std::vector<Case> cases = {
      {"5 \xE2\x82\xAC", 2},    // the euro sign is not in code page 437
      {"ab\xC5\x81", 2},        // nor is Ł
      {"\xF0\x9F\x98\x80", 0},  // nor anything beyond the basic plane
      {"x\x80", 1},             // a lone continuation byte
      {"xy\xC3", 2},            // a cut sequence
      {"\xE2\x96", 0},          // cut after two of three
      {"\xC0\x80", 0},          // an overlong NUL
      {"\xE0\x80\xA0", 0},      // an overlong blank
      {"\xED\xA0\x80", 0},      // a surrogate
      {"\xF4\x90\x80\x80", 0},  // beyond U+10FFFF
      {"\xC3\xA9\xFF", 2},      // a byte no UTF-8 holds
      {"\xC3(", 0},             // a lead byte without its continuation
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::size_t badAt = 99;
    EXPECT_EQ(utf8ToCp437(c.text, &badAt), std::nullopt);
    EXPECT_EQ(badAt, c.badAt);
  }
  EXPECT_EQ(utf8ToCp437("\xE2\x82\xAC"), std::nullopt);  // without an offset asked for
}

}  // namespace
}  // namespace norvask::platform
