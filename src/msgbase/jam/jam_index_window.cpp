/*
 * Refills the index window with a single read, or empties it, forgetting the seek stop either way.
 */
#include "msgbase/jam/jam_index_window.h"

#include <algorithm>
#include <cstddef>

#include "msgbase/jam/jam_file_io.h"

namespace norvask::jam {

IndexWindow::IndexWindow()
    : bytes_(static_cast<std::size_t>(kRecords) * IndexRecord::kEncodedSize) {}

uint16_t IndexWindow::load(DosFile& jdx, int64_t r) {
  stopPlace_ = kNoStop;
  // Place 100 loads from 70 on, so that steps back stay in the window; place 10 loads from 0.
  first_ = std::max<int64_t>(r - kLookBehind, 0);
  count_ = 0;
  uint16_t got = 0;
  const uint16_t error = readBytesAt(jdx, first_ * static_cast<int64_t>(IndexRecord::kEncodedSize),
                                     bytes_.data(), static_cast<uint16_t>(bytes_.size()), got);
  if (error != 0) return error;
  // The division drops a partial last record.
  count_ = got / static_cast<int32_t>(IndexRecord::kEncodedSize);
  return 0;
}

void IndexWindow::drop() {
  stopPlace_ = kNoStop;
  first_ = 0;
  count_ = 0;
}

}  // namespace norvask::jam
