// The line-mark search works sixteen and eight bytes at a time, so every
// position of a mark against those strides is tried, over fillers made of
// every byte that is not a mark.
#include "msgbase/line_marks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace norvask {
namespace {

constexpr uint8_t kMarks[] = {0, '\n', '\r', 0x8D};

// `length` bytes cycling through every byte value that is not a mark,
// starting at `start`: neighbours of the marks (0x0C, 0x0E, 0x8C, 0x8E, ...)
// and bytes with the high bit set all stand in it somewhere.
std::vector<uint8_t> filler(std::size_t length, unsigned start) {
  std::vector<uint8_t> bytes;
  for (unsigned v = start; bytes.size() < length; ++v) {
    const auto b = static_cast<uint8_t>(v);
    if (!kLineMarks[b]) bytes.push_back(b);
  }
  return bytes;
}

TEST(LineMarksTest, FirstLineMarkFindsEachMarkAtEveryPosition) {
  for (unsigned start : {1u, 0x80u, 0xF0u}) {
    for (std::size_t length = 0; length <= 48; ++length) {
      const std::vector<uint8_t> clean = filler(length, start);
      ASSERT_EQ(firstLineMark(clean.data(), 0, length), length) << "no mark, length " << length;
      for (uint8_t mark : kMarks) {
        for (std::size_t at = 0; at < length; ++at) {
          std::vector<uint8_t> bytes = clean;
          bytes[at] = mark;
          if (at + 5 < length) bytes[at + 5] = '\r';  // a later mark does not hide the first
          SCOPED_TRACE("mark " + std::to_string(mark) + " at " + std::to_string(at) + " of " +
                       std::to_string(length));
          EXPECT_EQ(firstLineMark(bytes.data(), 0, length), at);
          // Searched from behind it, the mark is not found.
          EXPECT_EQ(firstLineMark(bytes.data(), at + 1, length), at + 5 < length ? at + 5 : length);
          // A limit at the mark stops before it.
          EXPECT_EQ(firstLineMark(bytes.data(), 0, at), at);
        }
      }
    }
  }
}

}  // namespace
}  // namespace norvask
