/*
 * Routes plain and array new and delete through malloc and free, adding each block's requested
 * size to a shared atomic total, raising the peak with it, and subtracting it on release.
 */
#include "heap_watch.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace norvask::bench {

std::atomic<int64_t> heapInUse{0};
std::atomic<int64_t> heapPeak{0};

}  // namespace norvask::bench

namespace {

using norvask::bench::heapInUse;
using norvask::bench::heapPeak;

// Each block carries its size in front so that delete can count it back.
constexpr std::size_t kHeader = alignof(std::max_align_t);

void* countedAlloc(std::size_t size) {
  void* raw = std::malloc(size + kHeader);
  if (raw == nullptr) throw std::bad_alloc();
  *static_cast<std::size_t*>(raw) = size;
  const int64_t now = heapInUse.fetch_add(static_cast<int64_t>(size)) + static_cast<int64_t>(size);
  int64_t peak = heapPeak.load();
  // A failed exchange reloads peak, so the loop ends once now is stored or another thread's peak
  // is at least as high.
  while (now > peak && !heapPeak.compare_exchange_weak(peak, now)) {
  }
  // A header of one full max_align_t alignment keeps the caller's pointer aligned as malloc's was.
  return static_cast<char*>(raw) + kHeader;
}

void countedFree(void* p) noexcept {
  if (p == nullptr) return;
  void* raw = static_cast<char*>(p) - kHeader;
  heapInUse.fetch_sub(static_cast<int64_t>(*static_cast<std::size_t*>(raw)));
  std::free(raw);
}

}  // namespace

void* operator new(std::size_t size) { return countedAlloc(size); }
void* operator new[](std::size_t size) { return countedAlloc(size); }
void operator delete(void* p) noexcept { countedFree(p); }
void operator delete[](void* p) noexcept { countedFree(p); }
// The size argument is ignored, since the header already holds it.
void operator delete(void* p, std::size_t) noexcept { countedFree(p); }
void operator delete[](void* p, std::size_t) noexcept { countedFree(p); }
