/*
 * Checks the program's command line, its elapsed time and its closing lines. The first test starts
 * the built executable and compares its whole output; the others call parseCommandLine,
 * elapsedText and exitSummary directly. Where a function prints or changes run state, the test
 * gives it a fresh RunContext and a console of its own, so no case sees the areas or output of the
 * one before.
 */
#include "driver/program.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "autocreate/area_plan.h"
#include "platform/console.h"
#include "support/ge_system.h"
#include "support/test_env.h"

using norvask::testing::testEnv;

namespace norvask {
namespace {

// Console output captured in a temporary file, in plain (non-terminal) mode.
class CapturedConsole {
 public:
  // Members are initialised in the order they are declared, so file_ must stay above console_,
  // which is built from it.
  CapturedConsole() : file_(std::tmpfile()), console_(file_, false) {}
  ~CapturedConsole() { std::fclose(file_); }
  platform::Console& console() { return console_; }
  std::string text() {
    std::fflush(file_);
    std::string out;
    // Reading starts at the beginning and goes on to the end of the file, so the result is
    // everything printed so far, and later output is added behind it.
    std::rewind(file_);
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) out.append(buffer, n);
    return out;
  }

 private:
  std::FILE* file_;
  platform::Console console_;
};

TEST(ProgramTest, NoArgumentsShowsBannerAndUsageOnAPipeAndExitsOne) {
  testing::GeSystem system;
  system.write();
  const testing::ProcessResult r = testing::runNorvask(system, {});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "");
  const std::string& out = r.out;
  // The exact match takes in the "Active:" line, so it holds only for a run that shows less than
  // one second. The odd "\n\r" line ends are part of what is expected.
  EXPECT_EQ(out,
            "Norvask 1.06 \u25A0 Quelbrin \u25A0 \n\n\n"
            "Usage:\n\r"
            "   Norvask.Exe <Commands> [Switches]\n\r"
            "Commands:\n\r"
            "   Scan          Scan BadEcho board and autocreate unknown areas\n\r"
            "\r\nActive: 00:00:00\n");
  EXPECT_EQ(out.find('\x1b'), std::string::npos);
}

TEST(ProgramTest, EveryRecognisedWordSetsItsFlagWhateverFollows) {
  struct Case {
    std::vector<std::string> args;
    bool scan;
    bool toss;
    const char* logged;
  };
  // Words match whole and in either case: "scan" sets the flag, "SCANNER" does not. An unknown
  // word is no error here; it is only repeated, in capitals, in the logged line.
  const Case cases[] = {
      {{"scan"}, true, false, "SCAN"},
      {{"SCAN", "-TOSS"}, true, true, "SCAN -TOSS"},
      {{"-toss", "Scan"}, true, true, "-TOSS SCAN"},
      {{"SCAN", "other"}, true, false, "SCAN OTHER"},
      {{"other"}, false, false, "OTHER"},
      {{"SCANNER", "-TOSSED"}, false, false, "SCANNER -TOSSED"},
  };
  for (const Case& c : cases) {
    CapturedConsole captured;
    RunContext ctx(testEnv(), captured.console(), c.args);
    parseCommandLine(ctx);
    EXPECT_EQ(ctx.scanRequested, c.scan) << c.logged;
    EXPECT_EQ(ctx.tossRequested, c.toss) << c.logged;
    EXPECT_EQ(captured.text(), std::string("Command-line: '") + c.logged + "'\r\n\n");
  }
}

TEST(ProgramTest, ElapsedTimeComesFromTheRealTime) {
  struct Case {
    uint32_t ticks;
    const char* text;
  };
  // The rows fit 18.2 ticks a second with the fraction cut off, not rounded. 1092 / 18.2 is
  // exactly 60, so the minute turns there, while 1091 gives 59.9 and stays at 59. 67758 gives 3722
  // whole seconds: one hour, two minutes and two seconds. 65520 ticks are one hour, so the last
  // row is 100 hours, one digit too many for the field.
  const Case cases[] = {
      {0, "00:00:00"},
      {18, "00:00:00"},  // 0.99 s
      {19, "00:00:01"},
      {1091, "00:00:59"},  // 59.9 s: never "60"
      {1092, "00:01:00"},
      {67758, "01:02:02"},          // 3722.97 s
      {65520u * 100u, "00:00:00"},  // 100 hours and more: the field shows "00"
  };
  for (const Case& c : cases) EXPECT_EQ(elapsedText(c.ticks), Text(c.text)) << c.ticks;
}

TEST(ProgramTest, ExitRoutineTurnsZeroIntoOneWhenAreasWereCreated) {
  struct Case {
    int code;
    bool created;
    int result;
  };
  // Only a zero is replaced: an error code such as 202 must reach the caller even when areas were
  // created before the failure.
  const Case cases[] = {{0, false, 0}, {0, true, 1}, {1, true, 1}, {202, true, 202}};
  for (const Case& c : cases) {
    CapturedConsole captured;
    RunContext ctx(testEnv(), captured.console(), {"SCAN"});
    if (c.created) ctx.createdAreas.insert("FIDO.TEST");
    EXPECT_EQ(exitSummary(ctx, c.code, ""), c.result);
    // The routine empties the set whatever the exit code, so a second call would find no areas to
    // report.
    EXPECT_TRUE(ctx.createdAreas.empty());
    EXPECT_NE(captured.text().find("\r\nActive: "), std::string::npos);
  }
}

// A run that created areas names them in one more line before the blank
// line and "Active:"; one that created none, and a dry run, which has said
// what it would create, end as they always did.
TEST(ProgramTest, ExitRoutineNamesTheCreatedAreasInOneReadableLine) {
  const std::string fifty(50, 'L');
  struct Case {
    const char* name;
    std::vector<std::string> tags;
    bool dryRun;
    std::string line;  // before "\r\nActive: "
  };
  // In the long case "Created 12 new areas: " takes 22 columns, four tags with their commas 34 and
  // ", ... and 8 more" 16, together 72. A fifth tag adds 9 and makes 81, over the limit of 79.
  // With the 50-character tag the line is 87 columns wide, because the first tag is not dropped.
  const Case cases[] = {
      {"none", {}, false, ""},
      {"one", {"FIDODEV"}, false, "Created 1 new area: FIDODEV\n"},
      {"three, in the order of the list",
       {"OS2.GER", "LINUX.GER", "FIDODEV"},
       false,
       "Created 3 new areas: FIDODEV, LINUX.GER, OS2.GER\n"},
      {"a dry run", {"FIDODEV"}, true, ""},
      // AREA.05 and the count behind it would pass the 79 columns.
      {"more than a line holds",
       {"AREA.01", "AREA.02", "AREA.03", "AREA.04", "AREA.05", "AREA.06", "AREA.07", "AREA.08",
        "AREA.09", "AREA.10", "AREA.11", "AREA.12"},
       false,
       "Created 12 new areas: AREA.01, AREA.02, AREA.03, AREA.04, ... and 8 more\n"},
      // The first tag is named whatever its length.
      {"a tag longer than the rest of the line",
       {fifty, "ZZZZZZZZZZ"},
       false,
       "Created 2 new areas: " + fifty + ", ... and 1 more\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CapturedConsole captured;
    RunContext ctx(testEnv(), captured.console(), {"SCAN"});
    ctx.dryRun = c.dryRun;
    ctx.readOnly = c.dryRun;
    for (const std::string& tag : c.tags)
      ctx.createdAreas.insert(makeCreatedAreaEntry(Text(tag), NetAddress{2, 5020, 1, 0}, "C:\\X"));
    (void)exitSummary(ctx, 0, "");
    const std::string text = captured.text();
    // Takes all that was printed before the "Active:" part, so an unexpected extra line fails the
    // case too.
    EXPECT_EQ(text.substr(0, text.find("\r\nActive: ")), c.line);
  }
}

}  // namespace
}  // namespace norvask
