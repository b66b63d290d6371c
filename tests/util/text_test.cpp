/*
 * Checks the limits of Text: its 255-byte cap on construction and appending, its byte-wise
 * ordering and its clamped substrings.
 */
#include "util/text.h"

#include <gtest/gtest.h>

#include <string>

namespace norvask {
namespace {

TEST(TextTest, CutsEveryGrowthAt255Bytes) {
  const std::string long300(300, 'x');
  EXPECT_EQ(Text(long300).length(), 255u);
  Text t(std::string(250, 'a'));
  // Only 5 of the 7 added bytes fit behind the first 250.
  t += "bcdefgh";
  EXPECT_EQ(t.length(), 255u);
  EXPECT_EQ(t.view().substr(250), "bcdef");
  t += 'z';
  EXPECT_EQ(t.length(), 255u);
  EXPECT_TRUE((t + "more").full());
}

TEST(TextTest, OrdersByUnsignedBytesWithPrefixFirst) {
  EXPECT_LT(Text("AB"), Text("ABC"));
  EXPECT_LT(Text("Z"), Text("\x80"));  // 0x80 sorts after 'Z', not before
  EXPECT_LT(Text(""), Text("A"));
  EXPECT_EQ(Text("abc"), Text(std::string("abc")));
}

TEST(TextTest, SubstrClampsToTheText) {
  const Text t("C:\\MAIL");
  EXPECT_EQ(t.substr(3), Text("MAIL"));
  EXPECT_EQ(t.substr(7), Text(""));
  // A start behind the end gives an empty text, where std::string::substr would throw.
  EXPECT_EQ(t.substr(99, 3), Text(""));
  EXPECT_EQ(t.substr(0, 2), Text("C:"));
}

}  // namespace
}  // namespace norvask
