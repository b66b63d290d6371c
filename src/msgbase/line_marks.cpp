/*
 * Finds the first line mark in a byte range by testing eight bytes per step on little-endian
 * machines; a table lookup takes the tail, or the whole range elsewhere.
 */
#include "msgbase/line_marks.h"

#include <bit>
#include <cstring>

namespace norvask {

std::size_t firstLineMarkByWords(const uint8_t* bytes, std::size_t from, std::size_t limit) {
  std::size_t j = from;
  if constexpr (std::endian::native == std::endian::little) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHighs = 0x8080808080808080ull;
    const auto zeroIn = [](uint64_t v) { return (v - kOnes) & ~v & kHighs; };
    for (; j + 8 <= limit; j += 8) {
      uint64_t word = 0;
      std::memcpy(&word, bytes + j, 8);
      const uint64_t marks = zeroIn(word) |
                             zeroIn(word ^ (kOnes * static_cast<uint8_t>(kLineFeed))) |
                             zeroIn(word ^ (kOnes * static_cast<uint8_t>(kCarriageReturn))) |
                             zeroIn(word ^ (kOnes * static_cast<uint8_t>(kSoftReturn)));
      // The lowest set bit is the earliest byte in memory: a mark in byte 3 sets bit 31, and 31 /
      // 8 = 3.
      if (marks != 0) return j + static_cast<std::size_t>(std::countr_zero(marks)) / 8;
    }
  }
  while (j < limit && !kLineMarks[bytes[j]]) ++j;
  return j;
}

}  // namespace norvask
