// The clocks, read through the system calls of the run's Env (env.h), so a
// test can run them on a fake time. The tick counter stands in for the PC timer: a
// monotonic clock read as ticks at 18.2 per second. The count is 32 bits
// wide and wraps; only differences of two readings are meaningful.
#pragma once

#include <cstdint>

#include "util/date_time.h"

namespace norvask::platform {
class Env;
}

namespace norvask::platform {

inline constexpr double kTicksPerSecond = 18.2;

// Ticks since an arbitrary fixed point (the monotonic clock's epoch).
uint32_t tickCount(Env& env);

// Whole seconds in a number of ticks (ticks / 18.2, truncated).
uint32_t ticksToSeconds(uint32_t ticks);

// The current local date and time (hundredths dropped), and packed as DOS
// keeps it.
DateTime currentDateTime(Env& env);
uint32_t currentDosDateTime(Env& env);

// Sleeps for the time, repeated over signals; gives the processor away.
void sleepMilliseconds(Env& env, uint32_t ms);

}  // namespace norvask::platform
