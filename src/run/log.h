// The run's log file and the small formatters of its lines.
//
// Each run appends to the log: a header line
//   "----------  " + long date + ", " + "Norvask 1.06" CR LF
// and then one line per event:
//   mark, a blank, the time of day (HH:MM:SS), two blanks, the text, CR LF
// where the mark is taken from "!?$*+-:%#~~~=" by the level number 0..12.
// The texts are written as the code page 437 bytes they are.
//
// A log that cannot be opened or whose header cannot be written is no
// error: the run goes on without one and every write does nothing. A write
// that fails after the log is open ends nothing either. Either failure is
// kept in failure(), for one line on standard error at the end.
#pragma once

#include <cstdint>
#include <string>

#include "fileio/dos_file.h"
#include "platform/env.h"
#include "util/date_time.h"
#include "util/text.h"

namespace norvask {

struct ToolConfig;

class Log {
 public:
  // Level marks, indexed by level 0..12.
  static constexpr const char* kLevelMarks = "!?$*+-:%#~~~=";
  static constexpr int kMaxLevel = 12;

  // The log takes its clock from the Env and opens its file through it.
  explicit Log(platform::Env& env);

  // Opens the log for appending, creating it when no file of that name can
  // be opened, and writes the header with the given long date. An empty
  // name leaves the log closed. Answers logOpen().
  bool openLog(const Text& name, const Text& longDate);
  bool logOpen() const { return open_; }

  // One complete line with the level's prefix. A level outside 0..12 takes
  // the mark of the nearest level.
  void logLine(int level, const Text& text);
  // Two complete lines that belong together, written in one piece: one
  // append (its lock, size, write and unlock) instead of two, and no line
  // of another run between them.
  void logLines(int level, const Text& text, int nextLevel, const Text& nextText);
  // The prefix and the text, without ending the line. The line is kept
  // until it is complete and then written in one piece, so that the lines
  // of two runs sharing the log never mix.
  void logBegin(int level, const Text& text);
  // The text as it stands, no prefix; a text ending in CR LF completes the
  // line begun. A line left incomplete is written as it stands before the
  // next line and when the log closes.
  void logAppend(const Text& text);
  // Closes the log; later writes do nothing.
  void closeLog();
  // Why the configured log could not be opened or written, the first time
  // it happened; empty when every line went in.
  const std::string& failure() const { return failure_; }

  // The local date and time, from the Env's clock (a test fixes it in its
  // seam).
  DateTime now() const;

 private:
  bool write(std::string_view bytes);
  void writePartialLine();
  Text prefix(int level) const;

  platform::Env& env_;
  bool open_ = false;
  std::string partialLine_;  // a line begun and not yet complete
  std::string failure_;
  DosFile file_;
};

// The decimal value zero-filled to width; a value with more digits than the
// width gives width zeros ("00" for 123 at width 2).
Text padZero(uint16_t value, int width);

// "HH:MM:SS".
Text clockText(const DateTime& time);

// Day name, day, month name and year, blank-separated: "Friday 09 June 95".
// The names come from the configuration as they stand; the year shows as its
// last two digits (2026 gives "26").
Text longDateText(const ToolConfig& config, const DateTime& date);

// 0 Sunday .. 6 Saturday.
int dayOfWeek(const DateTime& date);

}  // namespace norvask
