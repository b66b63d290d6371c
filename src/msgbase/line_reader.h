// readLine, once for every format: the line rules of message_base.h applied
// to a source of byte runs that the format hands over (a window of its text,
// the rest of a text block, its control lines), refilled on demand.
//
// The rules held here: the width (at least 1, at most the format's limit),
// the carriage return that ends a line, the bytes dropped, the one leading
// blank dropped after a wrapped line, the cut after the last blank of a line
// that fills the width, the end of the text; and one fast path: a line that
// lies whole in the run at hand, holds no byte to drop and ends at a carriage
// return within the width is found with the line-mark search and taken as it
// stands.
//
// A source is a small type with these members (all inline where the reader
// is instantiated):
//   Place                          a read position of the format
//   static constexpr std::size_t kMaxWidth;
//   static constexpr const ByteClasses& kClasses;  what each byte is
//   static constexpr bool kCutsFullLineAtEnd;  a line that fills the width
//                                  with the text's last byte is cut at its
//                                  last blank (else it is returned whole)
//   bool ended();                  no byte of the text left (no transfer)
//   void endAtStart();             a line asked for at the end of the text
//   std::span<const uint8_t> run();  the bytes at hand from the read
//                                  position; empty when the text ran out
//   void advance(std::size_t n);   consume n bytes of the last run
//   Place placeAfter(std::size_t n) const;  the position n bytes into it
//   void resumeAt(Place place);    go back to a position (after a cut)
//   void endHere();                the text ends at the read position (a
//                                  kEnd byte stands there)
//   void ranOut(bool nothingCollected);  the text ran out while collecting
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "msgbase/line_marks.h"
#include "util/text.h"

namespace norvask {

inline constexpr char kLineBlank = ' ';

// What readLine does with a byte of the text: keeps it, keeps it as a blank
// (where a line may be cut), drops it, ends the line at it (carriage return)
// or ends the text at it. Ordered: every class from kDropped on stops the run
// of kept bytes, and every byte of those classes is a line mark.
enum class ByteClass : uint8_t { kKept, kBlank, kDropped, kReturn, kEnd };

using ByteClasses = std::array<ByteClass, 256>;

// Blank, carriage return, line feed and soft return as every format reads
// them; the zero byte as the format says.
constexpr ByteClasses makeByteClasses(ByteClass zeroByte) {
  ByteClasses classes{};
  classes[static_cast<uint8_t>(kLineBlank)] = ByteClass::kBlank;
  classes[0] = zeroByte;
  classes[static_cast<uint8_t>(kLineFeed)] = ByteClass::kDropped;
  classes[static_cast<uint8_t>(kSoftReturn)] = ByteClass::kDropped;
  classes[static_cast<uint8_t>(kCarriageReturn)] = ByteClass::kReturn;
  return classes;
}

// The line as a text, copied the fastest way for lines (line_reader.cpp).
Text lineText(std::string_view line);

// Where a line that is not taken whole from a run is collected.
using LineChars = std::array<char, Text::kMaxLength>;

namespace line_reading {

// readLineFrom past its fast path: the line taken byte class by byte class,
// run after run, from `run` on. Kept out of line, so that the fast path
// stays small where it is inlined.
template <class Source>
[[gnu::noinline]] std::string_view collect(Source& source, std::span<const uint8_t> run,
                                           std::size_t limit, bool dropBlank, bool& lineWrapped,
                                           LineChars& line) {
  constexpr const ByteClasses& classes = Source::kClasses;
  std::size_t length = 0;
  std::size_t lengthAtBlank = 0;  // the line up to its last blank, 0 for none
  typename Source::Place afterBlank{};
  for (;;) {
    if (run.empty()) {
      source.ranOut(length == 0);
      return {line.data(), length};
    }
    std::size_t i = 0;
    std::size_t lastBlank = run.size();  // in this run
    while (i < run.size() && length < limit) {
      if (length == 0 && dropBlank && run[i] == static_cast<uint8_t>(kLineBlank)) {
        dropBlank = false;
        ++i;
        continue;
      }
      // The bytes kept go in one piece; the last blank among them is
      // remembered for a cut (without branches: blanks fall at random).
      const std::size_t stop = std::min(run.size(), i + (limit - length));
      std::size_t j = i;
      for (; j < stop; ++j) {
        const ByteClass kind = classes[run[j]];
        if (kind > ByteClass::kBlank) break;
        lastBlank = kind == ByteClass::kBlank ? j : lastBlank;
      }
      std::memcpy(line.data() + length, run.data() + i, j - i);
      if (lastBlank < j && lastBlank >= i) lengthAtBlank = length + (lastBlank - i) + 1;
      length += j - i;
      i = j;
      if (i == stop) continue;
      switch (classes[run[i]]) {
        case ByteClass::kReturn:
          source.advance(i + 1);
          lineWrapped = false;
          return {line.data(), length};
        case ByteClass::kEnd:
          source.advance(i);
          source.endHere();
          return {line.data(), length};
        default:  // dropped
          ++i;
          break;
      }
    }
    if (lastBlank < i) afterBlank = source.placeAfter(lastBlank + 1);
    source.advance(i);
    if (length == limit && (Source::kCutsFullLineAtEnd || !source.ended())) {
      if (lengthAtBlank > 0) {
        // Cut just after the last blank, which stays the last character.
        source.resumeAt(afterBlank);
        return {line.data(), lengthAtBlank};
      }
      return {line.data(), length};
    }
    if (length == limit) {
      source.ranOut(false);
      return {line.data(), length};
    }
    run = source.run();
  }
}

}  // namespace line_reading

// The next line from the source, cut at the width; `lineWrapped` is the
// base's flag (its old value tells whether to drop a leading blank). The
// answer lies in `line` or in the source's run, valid until the source is
// used again.
template <class Source>
inline std::string_view readLineFrom(Source& source, uint16_t width, bool& lineWrapped,
                                     LineChars& line) {
  static_assert(Source::kMaxWidth <= Text::kMaxLength);
  const std::size_t limit = std::clamp<std::size_t>(width, 1, Source::kMaxWidth);
  const bool dropBlank = lineWrapped;
  lineWrapped = true;
  if (source.ended()) {
    source.endAtStart();
    return {};
  }
  const std::span<const uint8_t> run = source.run();
  if (!run.empty()) {
    // The common line: whole in the run, no byte to drop, a carriage return
    // within the width.
    const std::size_t first = dropBlank && run[0] == static_cast<uint8_t>(kLineBlank) ? 1 : 0;
    const std::size_t end = std::min(run.size(), first + limit);
    const std::size_t j = firstLineMark(run.data(), first, end);
    if (j < end && run[j] == static_cast<uint8_t>(kCarriageReturn)) {
      source.advance(j + 1);
      lineWrapped = false;
      return {reinterpret_cast<const char*>(run.data()) + first, j - first};
    }
  }
  return line_reading::collect(source, run, limit, dropBlank, lineWrapped, line);
}

}  // namespace norvask
