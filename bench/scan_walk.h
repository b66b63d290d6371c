// The walk every board benchmark measures: what the scan does with a board.
// Each message is loaded, passed over when its header says deleted, and
// read until its AREA: line; then its sender is taken (the next line, or
// the header's origin for a Hudson board). Lines are read at the width the
// scan reads them, 255. Answers the AREA: lines found.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

#include "msgbase/message_base.h"

namespace norvask::bench {

inline constexpr uint16_t kScanLineWidth = 255;

inline int64_t walkLikeTheScan(MessageBase& base, bool senderFromHeader) {
  int64_t found = 0;
  for (base.seekFirst(1); base.seekFound(); base.seekNext()) {
    base.readHeader();
    if (base.isDeleted()) continue;
    base.startText();
    while (!base.endOfText()) {
      const Text line = base.readLineSkipKludges(kScanLineWidth);
      if (!line.startsWith("AREA:")) continue;
      if (senderFromHeader) {
        benchmark::DoNotOptimize(base.origAddress());
      } else {
        benchmark::DoNotOptimize(base.readLine(kScanLineWidth));
      }
      ++found;
      break;
    }
  }
  return found;
}

}  // namespace norvask::bench
