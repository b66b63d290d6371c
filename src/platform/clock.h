// The tick counter that stands in for the PC timer: a monotonic clock read
// as ticks at 18.2 per second. The count is 32 bits wide and wraps; only
// differences of two readings are meaningful.
#pragma once

#include <cstdint>

namespace norvask::platform {

inline constexpr double kTicksPerSecond = 18.2;

// Ticks since an arbitrary fixed point (the monotonic clock's epoch).
uint32_t tickCount();

// Whole seconds in a number of ticks (ticks / 18.2, truncated).
uint32_t ticksToSeconds(uint32_t ticks);

}  // namespace norvask::platform
