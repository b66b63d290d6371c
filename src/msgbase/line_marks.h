// The bytes that end or break a line of message text in every format: the
// carriage return that ends a line, and the line feed, soft return and zero
// byte that readers drop (or, in a *.MSG text, end the text at). Finding the
// first of them is what line reading spends its time on, so the search looks
// at many bytes per step.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace norvask {

inline constexpr char kCarriageReturn = '\r';
inline constexpr char kLineFeed = '\n';
inline constexpr char kSoftReturn = '\x8D';

inline constexpr std::array<bool, 256> kLineMarks = [] {
  std::array<bool, 256> marks{};
  marks[static_cast<uint8_t>(kCarriageReturn)] = true;
  marks[static_cast<uint8_t>(kLineFeed)] = true;
  marks[static_cast<uint8_t>(kSoftReturn)] = true;
  marks[0] = true;
  return marks;
}();

// The first position from `from` on, below `limit`, of a line mark; `limit`
// when there is none. Reads no byte at or past `limit`.
std::size_t firstLineMark(const uint8_t* bytes, std::size_t from, std::size_t limit);

}  // namespace norvask
