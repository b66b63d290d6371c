/*
 * Checks the CRC-32 routines against fixed values and against each other. The table is probed at a
 * few entries, the block function is tied to published check values, and the step and update forms
 * are then compared with the block function. The lower-case variant is checked the same way,
 * mostly by comparing it with the block CRC of text already folded.
 */
#include "util/crc32.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace norvask {
namespace {

TEST(Crc32Test, TableIsTheReflectedStandardOne) {
  EXPECT_EQ(kCrc32Table[0], 0x00000000u);
  EXPECT_EQ(kCrc32Table[1], 0x77073096u);
  // Index 128 has only its top bit set, so seven shifts bring that bit to the low end and the
  // eighth step leaves the bare reflected polynomial.
  EXPECT_EQ(kCrc32Table[128], 0xEDB88320u);
  EXPECT_EQ(kCrc32Table[255], 0x2D02EF8Du);
}

TEST(Crc32Test, BlockIsTheUncomplementedRegister) {
  struct Case {
    std::string bytes;
    uint32_t crc;
  };
  const Case cases[] = {
      {"", 0xFFFFFFFFu},
      {"123456789", 0x340BC6D9u},  // ~0xCBF43926, the usual check value
      {"a", ~0xE8B7BE43u},
      {"The quick brown fox jumps over the lazy dog", ~0x414FA339u},
      {std::string("\0\0\0\0", 4), ~0x2144DF1Cu},
  };
  for (const auto& c : cases) {
    // The string, span and pointer-with-length overloads must agree on the same bytes.
    EXPECT_EQ(crc32Block(std::string_view(c.bytes)), c.crc) << '"' << c.bytes << '"';
    const std::vector<uint8_t> v(c.bytes.begin(), c.bytes.end());
    EXPECT_EQ(crc32Block(std::span<const uint8_t>(v)), c.crc);
    EXPECT_EQ(crc32Block(v.data(), v.size()), c.crc);
  }
}

TEST(Crc32Test, StepsAndUpdatesComposeToTheBlock) {
  const std::string s = "AREAFILE.GEX";
  uint32_t stepped = kCrc32Initial;
  for (const char c : s) stepped = crc32Step(static_cast<uint8_t>(c), stepped);
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  // Splits the 12 bytes into 5 and 7. The running value passes between the calls without a final
  // complement, which is what lets pieces be chained.
  const uint32_t split = crc32Update(crc32Update(kCrc32Initial, {p, 5}), {p + 5, s.size() - 5});
  EXPECT_EQ(stepped, crc32Block(s));
  EXPECT_EQ(split, crc32Block(s));
}

TEST(Crc32Test, BlockLongerThan64KIsNotCut) {
  const std::string big(70000, 'x');
  // 70000 cut to 16 bits is 4464, so a 16-bit length would give exactly this shorter block's CRC.
  EXPECT_NE(crc32Block(big), crc32Block(std::string_view(big).substr(0, 70000 - 65536)));
  EXPECT_EQ(crc32Update(crc32Block(std::string_view(big).substr(0, 65536)),
                        {reinterpret_cast<const uint8_t*>(big.data()) + 65536, 70000 - 65536}),
            crc32Block(big));
}

TEST(Crc32Test, LowerCaseCrcFoldsOnlyAsciiLetters) {
  EXPECT_EQ(lowerCaseCrc32(Text("ABC")), 0xCADBBE3Du);
  EXPECT_EQ(lowerCaseCrc32(Text("abc")), 0xCADBBE3Du);
  EXPECT_EQ(lowerCaseCrc32(Text("")), 0xFFFFFFFFu);
  EXPECT_EQ(lowerCaseCrc32(Text("Sysop Of Node")), crc32Block("sysop of node"));
  // Bytes above 127 (CP437 'Ä' 0x8E, 'ä' 0x84) and '[' / '@' stay as they are.
  const std::string high = "\x8E\x84[@Z";
  EXPECT_EQ(lowerCaseCrc32(Text(high)), crc32Block(std::string("\x8E\x84[@z")));
  EXPECT_NE(lowerCaseCrc32(Text("\x8E")), lowerCaseCrc32(Text("\x84")));
}

}  // namespace
}  // namespace norvask
