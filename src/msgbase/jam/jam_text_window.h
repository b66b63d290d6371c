// The .JDT text in view of a JAM base: a window of up to 32 KB of the file,
// loaded from 256 bytes before the byte wanted, so that the step back a
// reader makes after a line cut at its last blank stays inside it. A
// snapshot of the file, forgotten by the base's own updates.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fileio/dos_file.h"

namespace norvask::jam {

class TextWindow {
 public:
  static constexpr uint16_t kSize = 32768;
  static constexpr int32_t kLookBehind = 256;

  TextWindow() : bytes_(kSize) {}

  bool holds(int64_t position) const { return position >= start_ && position < end(); }
  // The bytes from `position` (held) up to the window's end or `limit`,
  // whichever comes first.
  std::span<const uint8_t> from(int64_t position, int64_t limit) const {
    return {bytes_.data() + (position - start_),
            static_cast<std::size_t>(std::min(end(), limit) - position)};
  }
  // Loads the window for `position`: the transfer's error (0 for none),
  // which leaves it empty; a file that ends before `position` leaves it not
  // holding `position`.
  uint16_t load(DosFile& jdt, int64_t position);
  void drop() {
    start_ = 0;
    count_ = 0;
  }

 private:
  int64_t end() const { return start_ + count_; }

  std::vector<uint8_t> bytes_;
  int64_t start_ = 0;
  uint16_t count_ = 0;
};

}  // namespace norvask::jam
