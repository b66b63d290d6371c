// Heap accounting for the benchmarks: every operator new and delete of the
// benchmark program is counted (heap_watch.cpp replaces them), so that a
// benchmark can tell the peak its work takes and what stays held.
#pragma once

#include <atomic>
#include <cstdint>

namespace norvask::bench {

extern std::atomic<int64_t> heapInUse;
extern std::atomic<int64_t> heapPeak;

// Resets the peak to what is in use now; answers that level.
inline int64_t startHeapWatch() {
  const int64_t now = heapInUse.load();
  heapPeak.store(now);
  return now;
}

}  // namespace norvask::bench
