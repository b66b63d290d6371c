#include "platform/clock.h"

#include <chrono>

namespace norvask::platform {

uint32_t tickCount() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
  // 18.2 ticks per second = 182 ticks per 10,000 ms; the count wraps at 2^32
  // on purpose, like the timer it replaces.
  return static_cast<uint32_t>(static_cast<uint64_t>(ms) * 182u / 10000u);
}

uint32_t ticksToSeconds(uint32_t ticks) {
  return static_cast<uint32_t>(static_cast<uint64_t>(ticks) * 10u / 182u);
}

}  // namespace norvask::platform
