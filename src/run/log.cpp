/*
 * Appends one run's events to the log file and formats the clock, date and weekday texts its lines
 * use. openLog has to succeed first: until then open_ is false and the line methods return without
 * doing anything. Text from logBegin and logAppend gathers in partialLine_, and logLine, logLines
 * and the next logBegin flush it before their own text, so events keep their order. The bytes go
 * out through write, which notes a failure in failure_ unless one is already there.
 */
#include "run/log.h"

#include <string>

#include "fileio/append_file.h"
#include "platform/clock.h"
#include "platform/dos_error.h"
#include "run/tool_config.h"
#include "run/version.h"

namespace norvask {

Log::Log(platform::Env& env) : env_(env) {}

DateTime Log::now() const { return platform::currentDateTime(env_); }

bool Log::openLog(const Text& name, const Text& longDate) {
  if (name.empty()) return open_;
  const uint16_t error = openForAppend(env_, file_, name);
  open_ = error == 0;
  if (!open_) {
    failure_ = "the log " + name.str() + " cannot be opened or created (" +
               platform::dosErrorText(error) + "); this run's log lines are lost";
  }
  // A header that cannot be written closes the log again: open_ takes the result of write, and the
  // file that is still open is released below.
  if (open_) open_ = write((Text("----------  ") + longDate + ", " + kVersionText + "\r\n").view());
  if (!open_ && file_.isOpen()) closeFile(file_);
  return open_;
}

Text Log::prefix(int level) const {
  // Clamped so that the index stays within the 13 marks: level -1 uses index 0, level 20 uses
  // index 12.
  const int index = level < 0 ? 0 : (level > kMaxLevel ? kMaxLevel : level);
  Text p;
  p += kLevelMarks[index];
  p += ' ';
  p += clockText(now());
  p += "  ";
  return p;
}

void Log::logLine(int level, const Text& text) {
  if (!open_) return;
  writePartialLine();
  // Built as a plain string: a text of 255 bytes behind the prefix must
  // not lose the line end.
  write(prefix(level).str() + text.str() + "\r\n");
}

void Log::logLines(int level, const Text& text, int nextLevel, const Text& nextText) {
  if (!open_) return;
  writePartialLine();
  write(prefix(level).str() + text.str() + "\r\n" + prefix(nextLevel).str() + nextText.str() +
        "\r\n");
}

void Log::logBegin(int level, const Text& text) {
  if (!open_) return;
  writePartialLine();
  partialLine_ = prefix(level).str() + text.str();
}

void Log::logAppend(const Text& text) {
  if (!open_) return;
  partialLine_ += text.view();
  // The test looks at the whole gathered line, so a CR LF split over two calls completes it too.
  if (partialLine_.ends_with("\r\n")) writePartialLine();
}

void Log::writePartialLine() {
  if (partialLine_.empty()) return;
  write(partialLine_);
  partialLine_.clear();
}

void Log::closeLog() {
  if (open_) writePartialLine();
  if (file_.isOpen()) closeFile(file_);
  open_ = false;
}

bool Log::write(std::string_view bytes) {
  const uint16_t error = appendBlock(file_, bytes.data(), static_cast<uint16_t>(bytes.size()));
  if (error != 0 && failure_.empty()) {
    failure_ = "the log " + file_.name().str() + " could not be written (" +
               platform::dosErrorText(error) + "): lines of this run from " +
               clockText(now()).str() + " on may be missing from it";
  }
  return error == 0;
}

Text padZero(uint16_t value, int width) {
  const std::string digits = std::to_string(value);
  const auto w = static_cast<std::size_t>(width < 0 ? 0 : width);
  if (digits.size() > w) return Text(w, '0');
  return Text(std::string(w - digits.size(), '0') + digits);
}

Text clockText(const DateTime& time) {
  return padZero(time.hour, 2) + ":" + padZero(time.minute, 2) + ":" + padZero(time.second, 2);
}

int dayOfWeek(const DateTime& date) {
  // Julian day 0 was a Monday, so day + 1 counts from a Sunday.
  const int32_t j = dateToJulian(date);
  // The second modulo lifts a negative remainder: j = -3 gives -2, then 5, a Friday.
  return static_cast<int>(((j + 1) % 7 + 7) % 7);
}

Text longDateText(const ToolConfig& config, const DateTime& date) {
  const Text& day = config.dayNames[static_cast<std::size_t>(dayOfWeek(date))];
  // A month outside 1 to 12 becomes an empty text instead of an index outside monthNames.
  const Text month =
      date.month >= 1 && date.month <= 12 ? config.monthNames[date.month - 1] : Text();
  return day + " " + padZero(date.day, 2) + " " + month + " " +
         padZero(static_cast<uint16_t>(date.year % 100), 2);
}

}  // namespace norvask
