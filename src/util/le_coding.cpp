/*
 * Moves integers and texts between records and memory one byte at a time, clipped to the span.
 * Integers go through byteAt and setByte, which test each byte; the text helpers first ask present
 * how much of the field exists and loop within that. The signed putters recast and reuse the
 * unsigned ones.
 */
#include "util/le_coding.h"

#include <algorithm>

namespace norvask {
namespace {

uint32_t byteAt(std::span<const uint8_t> b, std::size_t at, std::size_t k) {
  // Comparing k with the room left, once at is known to be inside, avoids at + k, which could wrap
  // for a huge at.
  return (at < b.size() && k < b.size() - at) ? b[at + k] : 0;
}

void setByte(std::span<uint8_t> b, std::size_t at, std::size_t k, uint8_t v) {
  if (at < b.size() && k < b.size() - at) b[at + k] = v;
}

// Bytes of the field [at, at + size) that lie inside the span.
std::size_t present(std::size_t spanSize, std::size_t at, std::size_t size) {
  if (at >= spanSize) return 0;
  return std::min(size, spanSize - at);
}

}  // namespace

uint16_t getLe16Cut(std::span<const uint8_t> b, std::size_t at) {
  return static_cast<uint16_t>(byteAt(b, at, 0) | (byteAt(b, at, 1) << 8));
}

uint32_t getLe32Cut(std::span<const uint8_t> b, std::size_t at) {
  return byteAt(b, at, 0) | (byteAt(b, at, 1) << 8) | (byteAt(b, at, 2) << 16) |
         (byteAt(b, at, 3) << 24);
}

void putLe16(std::span<uint8_t> b, std::size_t at, uint16_t value) {
  setByte(b, at, 0, static_cast<uint8_t>(value));
  setByte(b, at, 1, static_cast<uint8_t>(value >> 8));
}

void putLe32(std::span<uint8_t> b, std::size_t at, uint32_t value) {
  for (std::size_t k = 0; k < 4; ++k) setByte(b, at, k, static_cast<uint8_t>(value >> (8 * k)));
}

void putLeI16(std::span<uint8_t> b, std::size_t at, int16_t value) {
  putLe16(b, at, static_cast<uint16_t>(value));
}
void putLeI32(std::span<uint8_t> b, std::size_t at, int32_t value) {
  putLe32(b, at, static_cast<uint32_t>(value));
}

Text getZeroTerm(std::span<const uint8_t> b, std::size_t at, std::size_t fieldSize) {
  const std::size_t n = present(b.size(), at, fieldSize);
  std::size_t len = 0;
  while (len < n && len < Text::kMaxLength && b[at + len] != 0) ++len;
  // With nothing present the offset falls back to 0, so no pointer past the span is formed; len is
  // then 0.
  return Text(std::string_view(reinterpret_cast<const char*>(b.data()) + (n ? at : 0), len));
}

void putZeroTerm(std::span<uint8_t> b, std::size_t at, std::size_t fieldSize, const Text& text) {
  const std::size_t n = present(b.size(), at, fieldSize);
  if (fieldSize == 0) return;
  // The cut follows the nominal field, not n: "ABCD" in 4 bytes gives "ABC" and a zero, but if
  // only 2 of them are present, "AB" with no zero. The size 0 test must come first, or fieldSize -
  // 1 would wrap.
  const std::size_t len = std::min(text.length(), fieldSize - 1);
  for (std::size_t k = 0; k < n; ++k) b[at + k] = k < len ? text.byteAt(k) : 0;
}

Text getPascal(std::span<const uint8_t> b, std::size_t at, std::size_t maxLen) {
  const std::size_t n = present(b.size(), at, maxLen + 1);
  if (n == 0) return Text();
  // n is at least 1 here, so n - 1 cannot wrap. A length byte of 60 with maxLen 50 and 20 bytes
  // present gives 19.
  const std::size_t len = std::min({static_cast<std::size_t>(b[at]), maxLen, n - 1});
  return Text(std::string_view(reinterpret_cast<const char*>(b.data()) + at + 1, len));
}

void putPascal(std::span<uint8_t> b, std::size_t at, std::size_t maxLen, const Text& text) {
  const std::size_t n = present(b.size(), at, maxLen + 1);
  if (n == 0) return;
  const std::size_t len = std::min(text.length(), maxLen);
  // The length byte holds the cut length even when the span ends sooner; getPascal clamps it again
  // on reading.
  b[at] = static_cast<uint8_t>(len);
  for (std::size_t k = 1; k < n; ++k) b[at + k] = k <= len ? text.byteAt(k - 1) : 0;
}

}  // namespace norvask
