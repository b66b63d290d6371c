/*
 * Checks the log writer and its date and clock texts. A Log is opened with a name and a date for
 * its header line, then takes lines either whole or in pieces, each with a mark chosen by a number
 * and the time. Pieces are held back until a line end completes them, the next line starts or the
 * log is closed. The fixture puts clock and file calls behind a fault layer, so the expected files
 * can be written out byte for byte, writes and locks can be counted, and a full disk can be
 * played.
 */
#include "run/log.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/linux_system_calls.h"
#include "run/tool_config.h"
#include "support/fault_system_calls.h"
#include "support/ge_system.h"
#include "support/temp_dir.h"
#include "support/test_env.h"

namespace norvask::testing {
namespace {

// Sets the date and the time and no weekday: longDateText has to work out the weekday from the
// date.
DateTime at(uint16_t y, uint16_t mo, uint16_t d, uint16_t h, uint16_t mi, uint16_t s) {
  DateTime t;
  t.year = y;
  t.month = mo;
  t.day = d;
  t.hour = h;
  t.minute = mi;
  t.second = s;
  return t;
}

// The members depend on each other in the order of their declaration: the fault layer wraps the
// real calls, the environment uses the fault layer and the log uses the environment. Destruction
// runs the other way, so the log ends before the directory that holds its file.
class LogTest : public ::testing::Test {
 protected:
  // With the clock fixed, each line of a test reads 14:03:07.
  LogTest() { faults_.fixLocalTime({1995, 6, 9, 14, 3, 7}); }
  std::string logName() const { return dir_.sub("NORVASK.LOG"); }

  platform::LinuxSystemCalls real_;
  FaultSystemCalls faults_{real_};
  norvask::testing::TestEnv files_{
      faults_};  // the log's clock and files go through the fault layer
  ScopedTempDir dir_{"log"};
  Log log_{files_};
};

// The number picks the mark: 0 gives "!", 4 "+", 9 "~" and 12 "=". A CR at the end of a text is
// kept, so "00:00:00\r" ends in two CRs, and a line logged after the close is dropped.
TEST_F(LogTest, LinesReadMarkBlankTimeTwoBlanksTextCrLf) {
  ASSERT_TRUE(log_.openLog(Text(logName()), "Friday 09 June 95"));
  log_.logBegin(4, "Command-line: '");
  log_.logAppend("SCAN'\r\n");
  log_.logLine(0, "Fatal error (200)");
  log_.logLine(9, "Processing AREA:X");
  log_.logLine(12, "top");
  log_.logLine(4, "Active: 00:00:00\r");
  log_.closeLog();
  log_.logLine(1, "after close");

  EXPECT_EQ(dir_.readFile("NORVASK.LOG"),
            "----------  Friday 09 June 95, Norvask 1.06\r\n"
            "+ 14:03:07  Command-line: 'SCAN'\r\n"
            "! 14:03:07  Fatal error (200)\r\n"
            "~ 14:03:07  Processing AREA:X\r\n"
            "= 14:03:07  top\r\n"
            "+ 14:03:07  Active: 00:00:00\r\r\n");
}

TEST_F(LogTest, ALineBuiltInPiecesReachesTheFileInOne) {
  // Another run appending between the pieces must not split the line: until
  // it is complete, nothing of it is in the file.
  const std::string header = "----------  D, Norvask 1.06\r\n";
  ASSERT_TRUE(log_.openLog(Text(logName()), "D"));
  log_.logBegin(4, "Command-line: '");
  log_.logAppend("SCAN");
  EXPECT_EQ(dir_.readFile("NORVASK.LOG"), header);
  log_.logAppend("'\r\n");
  EXPECT_EQ(dir_.readFile("NORVASK.LOG"), header + "+ 14:03:07  Command-line: 'SCAN'\r\n");
  // One left incomplete goes out before the next line, and at the close.
  log_.logBegin(2, "cut");
  // "cut" never got its line end and none is added for it, so "next" follows on the same line of
  // the file.
  log_.logLine(1, "next");
  log_.logBegin(3, "last");
  log_.closeLog();
  EXPECT_EQ(dir_.readFile("NORVASK.LOG"), header +
                                              "+ 14:03:07  Command-line: 'SCAN'\r\n"
                                              "$ 14:03:07  cut? 14:03:07  next\r\n"
                                              "* 14:03:07  last");
}

TEST_F(LogTest, TwoLinesThatBelongTogetherGoOutInOneAppend) {
  ASSERT_TRUE(log_.openLog(Text(logName()), "D"));
  log_.logBegin(2, "cut");
  // Opening the log has already written the header, so the counts are taken here and only the
  // differences are compared.
  const uint64_t writes = faults_.count(Call::kPwrite);
  const uint64_t locks = faults_.count(Call::kLock);
  log_.logLines(9, "Processing AREA:X from 2:5020/1", 1, "refused");
  // The line left incomplete goes first, then the two in one piece.
  EXPECT_EQ(faults_.count(Call::kPwrite) - writes, 2u);
  EXPECT_EQ(faults_.count(Call::kLock) - locks, 4u);  // lock and unlock, twice
  log_.closeLog();
  EXPECT_EQ(dir_.readFile("NORVASK.LOG"),
            "----------  D, Norvask 1.06\r\n"
            "$ 14:03:07  cut~ 14:03:07  Processing AREA:X from 2:5020/1\r\n"
            "? 14:03:07  refused\r\n");
}

TEST_F(LogTest, ALongestTextKeepsItsLineEnd) {
  ASSERT_TRUE(log_.openLog(Text(logName()), "D"));
  // With the mark, the clock and the blanks, 12 characters, and the CR LF, this line has 12 + 255
  // + 2 = 269 bytes. Putting it together in a text limited to 255 would cut off its end and run
  // the next line into it.
  const std::string longest(255, 'x');
  log_.logLine(9, Text(longest));
  log_.logLine(2, "next");
  log_.closeLog();
  EXPECT_EQ(dir_.readFile("NORVASK.LOG"),
            "----------  D, Norvask 1.06\r\n~ 14:03:07  " + longest + "\r\n$ 14:03:07  next\r\n");
}

TEST_F(LogTest, ExistingLogIsAppendedTo) {
  dir_.writeFile("NORVASK.LOG", "old line\r\n");
  ASSERT_TRUE(log_.openLog(Text(logName()), "D"));
  log_.logLine(2, "Created new areas: 0");
  log_.closeLog();
  EXPECT_EQ(dir_.readFile("NORVASK.LOG"),
            "old line\r\n----------  D, Norvask 1.06\r\n$ 14:03:07  Created new areas: 0\r\n");
}

// Logging without an open log must do nothing, so callers need not ask first. The missing
// directory is not created either.
TEST_F(LogTest, NoNameOrAnUnopenableLogLeavesTheRunWithoutOne) {
  EXPECT_FALSE(log_.openLog("", "D"));
  log_.logLine(0, "nothing");
  EXPECT_FALSE(log_.openLog(Text(dir_.sub("MISSING/NORVASK.LOG")), "D"));
  log_.logLine(0, "nothing");
  EXPECT_FALSE(log_.logOpen());
  EXPECT_FALSE(dir_.exists("MISSING"));
}

TEST_F(LogTest, AFailedOpenOrWriteIsKeptToBeSaid) {
  EXPECT_FALSE(log_.openLog(Text(dir_.sub("MISSING/NORVASK.LOG")), "D"));
  EXPECT_NE(log_.failure().find("cannot be opened or created"), std::string::npos)
      << log_.failure();

  // A second Log, since the failed open above has already left its message in log_.
  Log full(files_);
  ASSERT_TRUE(full.openLog(Text(logName()), "D"));
  EXPECT_TRUE(full.failure().empty());
  // Set after openLog, whose header still has to be written. The message names the time from which
  // lines were lost, here 14:03:07.
  faults_.failPath("NORVASK.LOG", ENOSPC, Call::kPwrite);
  full.logLine(1, "lost");
  full.logLine(1, "lost too");
  EXPECT_NE(full.failure().find("could not be written"), std::string::npos) << full.failure();
  EXPECT_NE(full.failure().find("from 14:03:07 on"), std::string::npos) << full.failure();
}

TEST(LogFormatTest, PadZero) {
  struct Case {
    uint16_t value;
    int width;
    const char* text;
  };
  // A value with more digits than the width gives zeros, not its last digits: 123 at width 2 is
  // "00". Width 5 holds the largest 16-bit value.
  const Case cases[] = {{5, 2, "05"},  {12, 2, "12"}, {123, 2, "00"},
                        {7, 3, "007"}, {0, 1, "0"},   {65535, 5, "65535"}};
  for (const Case& c : cases) EXPECT_EQ(padZero(c.value, c.width), Text(c.text)) << c.value;
}

TEST(LogFormatTest, ClockAndLongDate) {
  EXPECT_EQ(clockText(at(2026, 1, 1, 9, 5, 0)), Text("09:05:00"));
  const ToolConfig config = defaultToolConfig();
  // The year is cut to two digits, so 2000 reads "00". The dates include the leap day of 2000, a
  // century year that has one because 400 divides it.
  EXPECT_EQ(longDateText(config, at(1995, 6, 9, 0, 0, 0)), Text("Friday 09 June 95"));
  EXPECT_EQ(longDateText(config, at(2026, 12, 24, 0, 0, 0)), Text("Thursday 24 December 26"));
  EXPECT_EQ(longDateText(config, at(2000, 2, 29, 0, 0, 0)), Text("Tuesday 29 February 00"));
  EXPECT_EQ(longDateText(config, at(1970, 1, 4, 0, 0, 0)), Text("Sunday 04 January 70"));
}

}  // namespace
}  // namespace norvask::testing
