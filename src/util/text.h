// The system's text type: a string of at most 255 single bytes in code page
// 437, as the DOS records and message bases hold them.
//
// Length and cutting: a Text never holds more than kMaxLength bytes. Every
// way of making or growing one (construction, append, +) keeps the first 255
// bytes and silently drops the rest, as a length-prefixed string does.
//
// Positions: C++ access (operator[], view(), str()) is 0-based as everywhere
// in C++. The text functions that answer a position (lastPos) count from 1,
// with 0 meaning "not found", as the system's own texts do.
//
// Ordering is plain unsigned byte comparison; a prefix sorts before the
// longer text.
#pragma once

#include <compare>
#include <cstddef>
#include <string>
#include <string_view>

namespace norvask {

class Text {
 public:
  static constexpr std::size_t kMaxLength = 255;

  Text() = default;
  Text(std::string_view s) : s_(s.substr(0, kMaxLength)) {}
  Text(const char* s) : Text(std::string_view(s)) {}
  Text(const std::string& s) : Text(std::string_view(s)) {}
  Text(std::size_t count, char fill) : s_(count < kMaxLength ? count : kMaxLength, fill) {}

  std::size_t length() const { return s_.size(); }
  std::size_t size() const { return s_.size(); }
  bool empty() const { return s_.empty(); }
  bool full() const { return s_.size() == kMaxLength; }

  // 0-based byte access; REQUIRES: i < length().
  char operator[](std::size_t i) const { return s_[i]; }
  unsigned char byteAt(std::size_t i) const { return static_cast<unsigned char>(s_[i]); }
  char back() const { return s_.back(); }

  const std::string& str() const { return s_; }
  std::string_view view() const { return s_; }
  const char* c_str() const { return s_.c_str(); }

  // Appends as many bytes as still fit.
  Text& append(std::string_view more) {
    s_.append(more.substr(0, kMaxLength - s_.size()));
    return *this;
  }
  Text& push_back(char c) {
    if (s_.size() < kMaxLength) s_.push_back(c);
    return *this;
  }
  Text& operator+=(const Text& more) { return append(more.view()); }
  Text& operator+=(std::string_view more) { return append(more); }
  Text& operator+=(const char* more) { return append(more); }
  Text& operator+=(const std::string& more) { return append(more); }
  Text& operator+=(char c) { return push_back(c); }

  // Replaces the bytes with the first 255 of s; the storage already held is
  // used again, so a text refilled over and over allocates only to grow.
  Text& assign(std::string_view s) {
    s_.assign(s.substr(0, kMaxLength));
    return *this;
  }
  // Sets byte i; REQUIRES: i < length().
  void setAt(std::size_t i, char c) { s_[i] = c; }

  // Keeps the first n bytes.
  void truncate(std::size_t n) {
    if (n < s_.size()) s_.resize(n);
  }
  void clear() { s_.clear(); }

  // Bytes [from, from + count), 0-based, clamped to the text.
  Text substr(std::size_t from, std::size_t count = kMaxLength) const {
    if (from >= s_.size()) return Text();
    return Text(std::string_view(s_).substr(from, count));
  }

  bool startsWith(std::string_view prefix) const { return view().starts_with(prefix); }
  bool contains(char c) const { return s_.find(c) != std::string::npos; }

  friend Text operator+(Text a, const Text& b) { return a.append(b.view()); }
  friend bool operator==(const Text& a, const Text& b) { return a.s_ == b.s_; }
  friend std::strong_ordering operator<=>(const Text& a, const Text& b) {
    return a.s_.compare(b.s_) <=> 0;  // char_traits<char> compares as unsigned bytes
  }

 private:
  std::string s_;
};

}  // namespace norvask
