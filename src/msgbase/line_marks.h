// The bytes that end or break a line of message text in every format: the
// carriage return that ends a line, and the line feed, soft return and zero
// byte that readers drop (or, in a *.MSG text, end the text at). Finding the
// first of them is what line reading spends its time on, so the search looks
// at many bytes per step.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
//
// Sixteen bytes at a time where the processor compares vectors (inline: a
// line mostly ends in the first sixteen), then eight at a time: in each
// word, a byte equal to one of the four marks leaves its high bit in the
// combined test, and the lowest such bit is exact (a false one can only
// follow a true one).
std::size_t firstLineMarkByWords(const uint8_t* bytes, std::size_t from, std::size_t limit);

inline std::size_t firstLineMark(const uint8_t* bytes, std::size_t from, std::size_t limit) {
  std::size_t j = from;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i lineFeed = _mm_set1_epi8(kLineFeed);
  const __m128i carriageReturn = _mm_set1_epi8(kCarriageReturn);
  const __m128i softReturn = _mm_set1_epi8(kSoftReturn);
  for (; j + 16 <= limit; j += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + j));
    const __m128i marks = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v, zero), _mm_cmpeq_epi8(v, lineFeed)),
        _mm_or_si128(_mm_cmpeq_epi8(v, carriageReturn), _mm_cmpeq_epi8(v, softReturn)));
    const auto found = static_cast<unsigned>(_mm_movemask_epi8(marks));
    if (found != 0) return j + static_cast<std::size_t>(std::countr_zero(found));
  }
#endif
  return j < limit ? firstLineMarkByWords(bytes, j, limit) : limit;
}

}  // namespace norvask
