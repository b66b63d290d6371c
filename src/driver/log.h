// The run's log file and the small formatters of its lines.
//
// A log line is: the level's mark, a blank, the time of day (HH:MM:SS), two
// blanks, the text, carriage return and line feed. Every write does nothing
// while the log is not open.
#pragma once

#include <cstdint>

#include "util/text.h"

namespace norvask {

class Log {
 public:
  // Level marks, indexed by level 0..12.
  static constexpr const char* kLevelMarks = "!?$*+-:%#~~~=";

  bool logOpen() const { return open_; }

  // One complete line with the level's prefix.
  void logLine(int level, const Text& text);
  // The prefix and the text, without ending the line.
  void logBegin(int level, const Text& text);
  // The text as it stands, no prefix, no line end.
  void logAppend(const Text& text);
  // Closes the log; later writes do nothing.
  void closeLog();

 private:
  bool open_ = false;
};

// The decimal value zero-filled to width; a value with more digits than the
// width gives width zeros ("00" for 123 at width 2).
Text padZero(uint16_t value, int width);

}  // namespace norvask
