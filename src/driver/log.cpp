/*
 * Closes the log and zero-fills numbers for its lines.
 */
#include "driver/log.h"

#include <string>

namespace norvask {

void Log::logLine(int, const Text&) {}
void Log::logBegin(int, const Text&) {}
void Log::logAppend(const Text&) {}
void Log::closeLog() { open_ = false; }

Text padZero(uint16_t value, int width) {
  const std::string digits = std::to_string(value);
  const auto w = static_cast<std::size_t>(width);
  // Value 7 at width 2 gives "07"; a value exactly as wide passes unchanged.
  if (digits.size() > w) return Text(w, '0');
  return Text(std::string(w - digits.size(), '0') + digits);
}

}  // namespace norvask
