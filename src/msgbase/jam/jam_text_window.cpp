/*
 * Refills the window from the file around a wanted byte.
 */
#include "msgbase/jam/jam_text_window.h"

#include <algorithm>

#include "msgbase/jam/jam_file_io.h"

namespace norvask::jam {

uint16_t TextWindow::load(DosFile& jdt, int64_t position) {
  // Position 1000 starts the window at 744; position 100 would give -156 and becomes 0.
  start_ = std::max<int64_t>(position - kLookBehind, 0);
  count_ = 0;
  uint16_t got = 0;
  const uint16_t error = readBytesAt(jdt, start_, bytes_.data(), kSize, got);
  if (error == 0) count_ = got;
  return error;
}

}  // namespace norvask::jam
