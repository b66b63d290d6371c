// A set of the small numbers First..Last, one bit each: number n is bit
// (n - First) % 8 of byte (n - First) / 8, the layout such sets have on disk
// (SETUP.NV's excluded boards are the set of 0..255). Numbers outside the
// range are never in the set.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "util/text_utils.h"

namespace norvask {

template <std::uint16_t First, std::uint16_t Last>
class NumberSet {
  static_assert(First <= Last);

 public:
  static constexpr std::uint16_t kFirst = First;
  static constexpr std::uint16_t kLast = Last;
  static constexpr std::size_t kBytes = (Last - First) / 8u + 1u;

  // False for a number outside the range.
  bool contains(std::uint16_t n) const {
    return n >= First && n <= Last && bitTest(bytes_, static_cast<std::uint16_t>(n - First));
  }

  // Nothing for a number outside the range.
  void insert(std::uint16_t n) {
    if (n >= First && n <= Last) bitSet(bytes_, static_cast<std::uint16_t>(n - First));
  }

  // Every number of the range in the set (true), or none (false).
  void fill(bool every) {
    bytes_.fill(every ? 0xFF : 0x00);
    // The bits past Last in the last byte stay clear.
    if (every) bytes_[kBytes - 1] = static_cast<std::uint8_t>(0xFFu >> (7u - (Last - First) % 8u));
  }

  // Adds every number of `other`.
  NumberSet& operator|=(const NumberSet& other) {
    for (std::size_t i = 0; i < kBytes; ++i) bytes_[i] |= other.bytes_[i];
    return *this;
  }

  // The lowest number from `from` (or First, when `from` lies below it) to
  // Last that is not in the set; none when every one of them is.
  std::optional<std::uint16_t> firstFreeFrom(std::uint16_t from) const {
    for (std::uint32_t n = from < First ? First : from; n <= Last; ++n) {
      if (!contains(static_cast<std::uint16_t>(n))) return static_cast<std::uint16_t>(n);
    }
    return std::nullopt;
  }

  // The bytes as the layout above stores them.
  std::span<const std::uint8_t, kBytes> bytes() const { return bytes_; }
  std::span<std::uint8_t, kBytes> bytes() { return bytes_; }

  bool operator==(const NumberSet&) const = default;

 private:
  std::array<std::uint8_t, kBytes> bytes_{};
};

}  // namespace norvask
