// What the board benchmarks fill their messages with: numbers that are the
// same in every run for a board of a size, and body text of words wrapped
// as an editor wraps them.
#pragma once

#include <cstdint>
#include <string>

namespace norvask::bench {

class BoardNumbers {
 public:
  explicit BoardNumbers(int32_t count) : seed_(0x2545F491u + static_cast<uint32_t>(count)) {}
  uint32_t next() {
    seed_ = seed_ * 1664525u + 1013904223u;
    return seed_ >> 8;
  }

 private:
  uint32_t seed_;
};

// Appends words of 2 to 10 letters, each followed by a blank, in lines of at
// most 72 characters ended by a carriage return, until the text and the
// line being filled hold `until` bytes; that last line is appended without
// its carriage return.
inline void appendWordLines(std::string& text, std::size_t until, BoardNumbers& numbers) {
  std::string line;
  while (text.size() + line.size() < until) {
    const uint32_t word = 2 + numbers.next() % 9;
    if (line.size() + word + 1 > 72) {
      text += line + "\r";
      line.clear();
    }
    line.append(word, static_cast<char>('a' + numbers.next() % 26));
    line += ' ';
  }
  text += line;
}

}  // namespace norvask::bench
