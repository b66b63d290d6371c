// The byte scans under the *.MSG reader: they work eight bytes at a time,
// so every position of a keyword against that stride is tried, over fillers
// made of every byte that is not a mark.
#include "msgbase/fido/fido_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace norvask::fido {
namespace {

constexpr const char* kKeywords[] = {"INTL", "TOPT", "FMPT", "intl", "tOpT", "Fmpt"};

bool isMark(uint8_t b) { return kByteClasses[b] >= ByteClass::kDropped; }

// `length` bytes cycling through every byte value that is not a mark,
// starting at `start`: neighbours of the marks (0x0C, 0x0E, 0x8C, 0x8E, ...)
// and bytes with the high bit set all stand in it somewhere.
std::vector<uint8_t> filler(std::size_t length, unsigned start = 1) {
  std::vector<uint8_t> bytes;
  for (unsigned v = start; bytes.size() < length; ++v) {
    const auto b = static_cast<uint8_t>(v);
    if (!isMark(b)) bytes.push_back(b);
  }
  return bytes;
}

TEST(FidoTextTest, MayHoldAddressKludgeMissesNoKeywordAndNoDroppedByte) {
  for (std::size_t length = 0; length <= 48; ++length) {
    const std::vector<uint8_t> clean = filler(length);
    EXPECT_FALSE(mayHoldAddressKludge(clean.data(), length)) << "clean, length " << length;
    for (const char* keyword : kKeywords) {
      for (std::size_t at = 0; at + 4 <= length; ++at) {
        std::vector<uint8_t> bytes = clean;
        std::copy_n(keyword, 4, bytes.begin() + static_cast<std::ptrdiff_t>(at));
        EXPECT_TRUE(mayHoldAddressKludge(bytes.data(), length))
            << keyword << " at " << at << " of " << length;
        // Three letters of it are no keyword.
        bytes[at + 3] = '.';
        EXPECT_FALSE(mayHoldAddressKludge(bytes.data(), length))
            << keyword << " cut at " << at << " of " << length;
      }
    }
    for (uint8_t dropped : {uint8_t{0}, uint8_t{'\n'}, uint8_t{0x8D}}) {
      for (std::size_t at = 0; at < length; ++at) {
        std::vector<uint8_t> bytes = clean;
        bytes[at] = dropped;
        // Dropped bytes at the very end join nothing.
        const bool last = at + 1 == length;
        EXPECT_EQ(mayHoldAddressKludge(bytes.data(), length), !last)
            << "dropped " << int{dropped} << " at " << at << " of " << length;
      }
    }
  }
}

TEST(FidoTextTest, KeywordsCompareWithoutCaseAndLineMarksComeOffInOrder) {
  EXPECT_TRUE(startsWithAddressKeyword("INTL 2:1/1 2:2/2"));
  EXPECT_TRUE(startsWithAddressKeyword("fmpt 3"));
  EXPECT_TRUE(startsWithAddressKeyword("Topt"));
  EXPECT_FALSE(startsWithAddressKeyword("INT"));
  EXPECT_FALSE(startsWithAddressKeyword(" INTL"));
  EXPECT_FALSE(startsWithAddressKeyword("MSGID: 2:1/1 1"));

  EXPECT_EQ(withoutLineMarks("\n\x01INTL"), "INTL");
  EXPECT_EQ(withoutLineMarks("\x01INTL"), "INTL");
  EXPECT_EQ(withoutLineMarks("\nINTL"), "INTL");
  EXPECT_EQ(withoutLineMarks("\x01\nINTL"), "\nINTL");  // the line feed only before the ^A
  EXPECT_EQ(withoutLineMarks("\n\n\x01INTL"), "\n\x01INTL");
  EXPECT_EQ(withoutLineMarks(""), "");
}

}  // namespace
}  // namespace norvask::fido
