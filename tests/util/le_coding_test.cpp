/*
 * Checks reading and writing of little-endian integers, zero-terminated fields and length-prefixed
 * fields at byte offsets in a buffer. The calls take the buffer, an offset and, for text, a field
 * size, and they clamp to the buffer's end instead of failing. Several write tests fill the buffer
 * with 0xEE or 0xAA first, so that a byte written outside the field shows up.
 */
#include "util/le_coding.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace norvask {
namespace {

TEST(LeCodingTest, IntegersAreLeastSignificantByteFirst) {
  const std::array<uint8_t, 8> b = {0x34, 0x12, 0x78, 0x56, 0xFF, 0xFF, 0xFE, 0xFF};
  EXPECT_EQ(getLe16(b, 0), 0x1234u);
  EXPECT_EQ(getLe32(b, 0), 0x56781234u);
  EXPECT_EQ(getLe16(b, 1), 0x7812u);  // any offset, no alignment
  EXPECT_EQ(getLeI16(b, 4), -1);
  // Bytes FF FF FE FF form 0xFFFEFFFF, which is -65537 as a signed number.
  EXPECT_EQ(getLeI32(b, 4), -65537);
  EXPECT_EQ(getLe32(b, 4), 0xFFFEFFFFu);

  std::array<uint8_t, 8> out{};
  putLe16(out, 0, 0x1234);
  putLe32(out, 2, 0xA1B2C3D4u);
  putLeI16(out, 6, -2);
  EXPECT_EQ(out, (std::array<uint8_t, 8>{0x34, 0x12, 0xD4, 0xC3, 0xB2, 0xA1, 0xFE, 0xFF}));
  putLeI32(out, 0, INT32_MIN);
  EXPECT_EQ(getLeI32(out, 0), INT32_MIN);
  EXPECT_EQ(out[3], 0x80);
}

TEST(LeCodingTest, ByteSpansGiveTheSameValues) {
  std::array<std::byte, 4> b{};
  putLe32(std::span<std::byte>(b), 0, 0x01020304u);
  EXPECT_EQ(b[0], std::byte{0x04});
  EXPECT_EQ(getLe32(std::span<const std::byte>(b), 0), 0x01020304u);
  EXPECT_EQ(getLe16(std::span<const std::byte>(b), 2), 0x0102u);
}

TEST(LeCodingTest, FieldsPastTheEndNeverTouchMemoryOutside) {
  const std::array<uint8_t, 3> b = {0x11, 0x22, 0x33};
  EXPECT_EQ(getLe32(b, 0), 0x00332211u);  // the missing byte reads as 0
  EXPECT_EQ(getLe16(b, 3), 0u);
  // At offset SIZE_MAX, adding 1 wraps to 0, so a bounds check made on the sum would let the first
  // byte be read.
  EXPECT_EQ(getLe16(b, SIZE_MAX), 0u);

  std::vector<uint8_t> out(3, 0xAA);
  // The span covers two of the three bytes: the low half of the value is stored, the rest is
  // dropped, and the third byte must keep its 0xAA.
  putLe32(std::span<uint8_t>(out).first(2), 0, 0x44332211u);
  EXPECT_EQ(out, (std::vector<uint8_t>{0x11, 0x22, 0xAA}));
  putLe16(out, SIZE_MAX, 0xFFFF);
  EXPECT_EQ(out, (std::vector<uint8_t>{0x11, 0x22, 0xAA}));
}

TEST(LeCodingTest, ZeroTermFieldsStopAtZeroAndClampToTheField) {
  struct Case {
    std::vector<uint8_t> bytes;
    std::size_t at;
    std::size_t size;
    const char* text;
  };
  // The text ends at the first zero, at the field's end or at the buffer's end, whichever comes
  // first. An offset behind the buffer gives an empty text.
  const Case cases[] = {
      {{'A', 'B', 0, 'C'}, 0, 4, "AB"},
      {{'A', 'B', 'C', 'D'}, 0, 3, "ABC"},  // no zero: the whole field
      {{'x', 'A', 'B', 'C'}, 1, 8, "ABC"},  // field longer than the buffer
      {{0, 'A'}, 0, 2, ""},
      {{'A'}, 5, 4, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(getZeroTerm(c.bytes, c.at, c.size), Text(c.text)) << c.text;

  const std::vector<uint8_t> longField(300, 'z');
  // A Text holds at most 255 bytes, so a longer field is cut.
  EXPECT_EQ(getZeroTerm(longField, 0, 300).length(), 255u);
}

TEST(LeCodingTest, PutZeroTermCutsAndZeroFills) {
  std::vector<uint8_t> b(7, 0xEE);
  // A field of 5 takes 4 characters, because the last byte is kept for the zero.
  putZeroTerm(b, 1, 5, Text("ABCDEFG"));
  EXPECT_EQ(b, (std::vector<uint8_t>{0xEE, 'A', 'B', 'C', 'D', 0, 0xEE}));
  // The shorter text must also clear what is left of "BCD", so no old characters stay in the
  // field.
  putZeroTerm(b, 1, 5, Text("X"));
  EXPECT_EQ(b, (std::vector<uint8_t>{0xEE, 'X', 0, 0, 0, 0, 0xEE}));
  EXPECT_EQ(getZeroTerm(b, 1, 5), Text("X"));
  putZeroTerm(b, 0, 0, Text("Q"));  // empty field: nothing written
  EXPECT_EQ(b[0], 0xEE);
}

TEST(LeCodingTest, PascalFieldsClampTheLengthByte) {
  struct Case {
    std::vector<uint8_t> bytes;
    std::size_t maxLen;
    const char* text;
  };
  // The length byte is limited both by maxLen and by the bytes really present: 9 becomes 4 in the
  // second case and 2 in the third.
  const Case cases[] = {
      {{3, 'a', 'b', 'c', 'd'}, 4, "abc"},
      {{9, 'a', 'b', 'c', 'd'}, 4, "abcd"},  // damaged length byte
      {{9, 'a', 'b'}, 8, "ab"},              // buffer shorter than the field
      {{0, 'a'}, 1, ""},
      {{}, 4, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(getPascal(c.bytes, 0, c.maxLen), Text(c.text)) << c.text;

  std::vector<uint8_t> b(6, 0xEE);
  // With maxLen 4 the field takes 5 bytes, the length byte included, so the sixth must stay 0xEE.
  putPascal(b, 0, 4, Text("ABCDEF"));
  EXPECT_EQ(b, (std::vector<uint8_t>{4, 'A', 'B', 'C', 'D', 0xEE}));
  putPascal(b, 0, 4, Text("Z"));
  EXPECT_EQ(b, (std::vector<uint8_t>{1, 'Z', 0, 0, 0, 0xEE}));
  EXPECT_EQ(getPascal(b, 0, 4), Text("Z"));
}

}  // namespace
}  // namespace norvask
