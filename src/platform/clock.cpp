#include "platform/clock.h"

#include "platform/env.h"

namespace norvask::platform {

uint32_t tickCount(Env& env) {
  const int64_t ms = env.calls().monotonicNanoseconds() / 1000000;
  // 18.2 ticks per second = 182 ticks per 10,000 ms; the count wraps at 2^32
  // on purpose, like the timer it replaces.
  return static_cast<uint32_t>(static_cast<uint64_t>(ms) * 182u / 10000u);
}

uint32_t ticksToSeconds(uint32_t ticks) {
  return static_cast<uint32_t>(static_cast<uint64_t>(ticks) * 10u / 182u);
}

DateTime currentDateTime(Env& env) {
  const LocalTime local = env.calls().localTime();
  DateTime dt;
  dt.year = static_cast<uint16_t>(local.year);
  dt.month = static_cast<uint16_t>(local.month);
  dt.day = static_cast<uint16_t>(local.day);
  dt.hour = static_cast<uint16_t>(local.hour);
  dt.minute = static_cast<uint16_t>(local.minute);
  // A leap second (60) reads as 59, as DOS never reported one.
  dt.second = static_cast<uint16_t>(local.second > 59 ? 59 : local.second);
  return dt;
}

uint32_t currentDosDateTime(Env& env) { return packDosDateTime(currentDateTime(env)); }

void sleepMilliseconds(Env& env, uint32_t ms) { env.calls().sleep(ms); }

}  // namespace norvask::platform
