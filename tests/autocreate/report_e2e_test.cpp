// SCAN against the built executable: the netmail report and the
// announcement that list the new areas, when they are written, and the exit
// codes of a scan.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "autocreate/scan_fixture.h"

namespace norvask::testing {
namespace {

namespace fs = std::filesystem;

// private (bit 0), received (2), sent (3), local (8).
constexpr std::uint16_t kReportAttributes = 0x010D;
// Differs from the fixture's first address, so a report that ignored the configured index would
// show 2:5020/1 and fail.
const NetAddress kToolAddress = address(2, 5020, 10);

// A month outside 1 to 12 gives a text that matches no date, so a bad stamp fails the comparison
// instead of reading past the table.
std::string monthAbbreviation(int month) {
  static const char* kNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  return month >= 1 && month <= 12 ? kNames[month - 1] : "???";
}

// The body of the message, from the line after the PID kludge on, for the
// day `date` ("MM-DD-YY").
std::vector<std::string> expectedBody(const std::string& date) {
  // Areas are sorted by tag and shown in upper case. The first tag has 40 characters and is cut to
  // 34 to fit its column. The sender 65535:65535/65535.65535 would take 23 characters and is cut
  // to 20, and a point of 0 is left out.
  const std::string rule = "------------------------------------ ---------------------- ----------";
  return {
      "The following is a list of all the new areas created on your system:",
      "",
      "  Area:                                Received from:         Date:",
      rule,
      " A.FORTY.CHARACTER.TAG.WHICH.IS.CUT   2:5020/2.1             " + date,
      " FIDO.DEV-NEWS                        2:5020/2               " + date,
      " ZONE.TALK                            65535:65535/65535.65   " + date,
      rule,
      "  3 area(s)",
      "",
      "--- Norvask 1.06",
      " * Origin: \xFE Tavrolin \xFE (2:5020/10)",
  };
}

// Configures the report's address and name away from entry 1, allows the
// senders of the board, and fills it.
void prepareReportSystem(ScanSystem& system) {
  // The configured indexes count from 1 while the arrays count from 0, so index 2 means element 1.
  // The same holds for the name below.
  system.config.addresses[1] = kToolAddress;
  system.config.reportAddressIndex = 2;
  system.config.names[1] = "Area Manager";
  system.config.reportNameIndex = 2;
  // These two go in beside the fixture's own allowed node, which the two FIDO.DEV-NEWS messages
  // rely on.
  system.config.allowedNodes[1] = address(2, 5020, 2, 1);
  system.config.allowedNodes[2] = address(65535, 65535, 65535, 65535);
  system.config.areaTemplate = areaRecord("", BaseType::kHudson, 1);
  // Neither in tag order nor all in upper case, and with one tag twice: four messages must give
  // three sorted lines in the report.
  system.writeWith({
      echoMessage("FIDO.DEV-NEWS", kAllowed),
      echoMessage("zone.talk", address(65535, 65535, 65535, 65535)),
      echoMessage("A.FORTY.CHARACTER.TAG.WHICH.IS.CUT.TO.34", address(2, 5020, 2, 1)),
      echoMessage("FIDO.DEV-NEWS", kAllowed),
  });
}

// `date` is in the report's form "MM-DD-YY". The message goes from the tool to its own system, so
// origin and destination are the same address.
void expectNewAreasHeader(const MsgFile& m, const std::string& date) {
  EXPECT_EQ(m.header.fromName.str(), "Norvask 1.06");
  EXPECT_EQ(m.header.toName.str(), "Area Manager");
  EXPECT_EQ(m.header.subject.str(), "New areas created");
  EXPECT_EQ(m.header.origNet, 5020);
  EXPECT_EQ(m.header.origNode, 10);
  EXPECT_EQ(m.header.destNet, 5020);
  EXPECT_EQ(m.header.destNode, 10);
  EXPECT_EQ(m.header.attribute, kReportAttributes);
  EXPECT_EQ(m.header.cost, 0);
  EXPECT_EQ(m.header.replyTo, 0);
  EXPECT_EQ(m.header.nextReply, 0);
  // "DD Mon YY  HH:MM:SS", the day of the run.
  const std::string stamp = m.header.dateTime.str();
  // The date is rearranged for the header: "03-07-25" becomes "07 Mar 25" and two blanks, 11
  // characters. The time adds 8, which makes the 19 checked below.
  const int month = std::stoi(date.substr(0, 2));
  EXPECT_EQ(stamp.substr(0, 11),
            date.substr(3, 2) + " " + monthAbbreviation(month) + " " + date.substr(6, 2) + "  ")
      << stamp;
  EXPECT_EQ(stamp.size(), 19u) << stamp;
}

TEST(ReportE2eTest, TheReportAndTheAnnouncementListTheNewAreasByteForByte) {
  ScanSystem system;
  system.addArea(areaRecord("LOCAL.ANNOUNCE", BaseType::kFido, 5, "C:\\FIDO\\ANNOUNCE\\"));
  system.config.announceArea.areaNumber = 5;
  system.makeDir("FIDO/ANNOUNCE");
  // Messages already there must be kept: two in netmail make the report 3.MSG, and one in the
  // announce area makes the announcement 2.MSG.
  writeMsgFiles(system.path("GECHO/NETMAIL"),
                {BoardMessage{{"An older netmail."}}, BoardMessage{{"Another."}}});
  writeMsgFiles(system.path("FIDO/ANNOUNCE"), {BoardMessage{{"Welcome."}}});
  prepareReportSystem(system);

  // The day is taken on both sides of the run, so a scan that crosses midnight does not fail the
  // test.
  const std::string dayBefore = todayText();
  const ProcessResult r = runScan(system);
  const std::string dayAfter = todayText();
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_EQ(r.err, "");

  // Report: the third netmail message.
  const std::vector<fs::path> netmail = msgFilesIn(system.path("GECHO/NETMAIL"));
  ASSERT_EQ(netmail.size(), 3u);
  EXPECT_EQ(netmail[2].filename(), "3.MSG");
  const std::optional<MsgFile> report = readMsgFile(netmail[2]);
  ASSERT_TRUE(report.has_value());
  const std::vector<std::string> lines = report->lines();
  ASSERT_GE(lines.size(), 8u);
  const std::string date = lines[6].substr(lines[6].size() - 8);
  EXPECT_TRUE(date == dayBefore || date == dayAfter) << date;
  expectNewAreasHeader(*report, date);

  std::vector<std::string> expected = {"\x01INTL 2:5020/10 2:5020/10", "\x01PID:Norvask 1.06"};
  for (const std::string& line : expectedBody(date)) expected.push_back(line);
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(report->text.back(), '\r');
  // The columns of an area line: tag at 2, sender at 39, date at 62.
  EXPECT_EQ(lines[7].find("FIDO.DEV-NEWS"), 1u);
  // `find` counts from 0, so column 39 is position 38.
  EXPECT_EQ(lines[7].find("2:5020/2"), 38u);
  EXPECT_EQ(lines[7].find(date), 61u);
  // The headings stand one position to the right of the data beneath them: 2, 39 and 62 against 1,
  // 38 and 61.
  EXPECT_EQ(lines[4].find("Area:"), 2u);
  EXPECT_EQ(lines[4].find("Received from:"), 39u);
  EXPECT_EQ(lines[4].find("Date:"), 62u);

  // Announcement: echomail in the *.MSG announce area, after its message.
  const std::vector<fs::path> announce = msgFilesIn(system.path("FIDO/ANNOUNCE"));
  ASSERT_EQ(announce.size(), 2u);
  EXPECT_EQ(announce[1].filename(), "2.MSG");
  const std::optional<MsgFile> posted = readMsgFile(announce[1]);
  ASSERT_TRUE(posted.has_value());
  expectNewAreasHeader(*posted, date);
  // Apart from this line the two messages have the same text, so one expected list serves both.
  expected.erase(expected.begin());  // no INTL line in echomail
  EXPECT_EQ(posted->lines(), expected);
  EXPECT_EQ(posted->text.back(), '\r');

  EXPECT_EQ(logTextsStartingWith(system, "Created report for "),
            (std::vector<std::string>{"Created report for Area Manager (3.MSG)"}));
  EXPECT_EQ(logTextsStartingWith(system, "Posted announce in area: "),
            (std::vector<std::string>{"Posted announce in area: LOCAL.ANNOUNCE"}));
  for (const LogEntry& e : logEntries(system)) {
    if (e.text.starts_with("Created report") || e.text.starts_with("Posted announce")) {
      EXPECT_EQ(e.mark, '-') << e.text;
    }
  }
  const std::size_t scanLine = r.out.find("Processing BADBOARD...");
  const std::size_t reportLine = r.out.find("Processing WRITE REPORT...");
  const std::size_t announceLine = r.out.find("Processing WRITE ANNOUNCE...");
  EXPECT_NE(scanLine, std::string::npos) << r.out;
  EXPECT_NE(announceLine, std::string::npos) << r.out;
  // A missing report line needs no check of its own: `npos` is the largest value, so the
  // comparison after this one would fail.
  EXPECT_LT(scanLine, reportLine);
  EXPECT_LT(reportLine, announceLine);
}

TEST(ReportE2eTest, AReportFromAPointCarriesItsPointKludgesBeforeThePid) {
  ScanSystem system;
  // The first address is the one a report uses by default. Sender and receiver are both this
  // point, hence both FMPT and TOPT with 5.
  system.config.addresses[0] = address(2, 5020, 1, 5);
  system.config.areaTemplate = areaRecord("", BaseType::kPassthru, 0);
  system.writeWith({echoMessage("NEW.AREA", kAllowed)});

  const ProcessResult r = runScan(system);
  EXPECT_EQ(r.exitCode, 1) << r.err;
  const std::vector<fs::path> netmail = msgFilesIn(system.path("GECHO/NETMAIL"));
  ASSERT_EQ(netmail.size(), 1u);
  const std::optional<MsgFile> report = readMsgFile(netmail[0]);
  ASSERT_TRUE(report.has_value());
  const std::vector<std::string> lines = report->lines();
  // Four kludges and ten lines of body: the sentence, an empty line, the headings, a rule, one
  // area, a rule, the total, an empty line, the tear line and the Origin.
  ASSERT_EQ(lines.size(), 14u);
  // \x01 stands in a literal of its own because a hex escape takes every hex digit that follows:
  // joined to FMPT, the F would become part of it.
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 5),
            (std::vector<std::string>{
                "\x01"
                "FMPT 5",
                "\x01"
                "TOPT 5",
                "\x01"
                "INTL 2:5020/1 2:5020/1",
                "\x01"
                "PID:Norvask 1.06",
                "The following is a list of all the new areas created on your system:"}));
  EXPECT_EQ(lines.back(), " * Origin: \xFE Tavrolin \xFE (2:5020/1.5)");
  // The header gives node 1 without the point, which travels in the kludges and the Origin line.
  EXPECT_EQ(report->header.origNode, 1);
  EXPECT_EQ(report->header.destNode, 1);
}

TEST(ReportE2eTest, ReportAndAnnouncementAreWrittenOnlyWhenAreasWereCreatedAndWhereConfigured) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything and change
    // only the system they are given.
    void (*arrange)(ScanSystem&);
    std::vector<BoardMessage> board;
    int exitCode;
    std::size_t netmailMessages;
    std::size_t reportMessages;    // in C:\REPORTS\ (made by every case)
    std::size_t announceMessages;  // in C:\FIDO\ANNOUNCE\ (made by every case)
    bool reportLogged;
    bool announceLogged;
    const char* mentioned;  // on standard error, "" for none
  };
  const std::vector<BoardMessage> createsOne = {echoMessage("NEW.AREA", kAllowed)};
  // Three reasons not to create: a tag that is already an area, a sender who is not allowed, and
  // an AREA: line without a tag.
  const std::vector<BoardMessage> createsNone = {echoMessage("FIDO.SYSOP", kAllowed),
                                                 echoMessage("NEW.AREA", kStranger),
                                                 BoardMessage{{"AREA:"}}};
  const auto announceFido = [](ScanSystem& s) {
    s.addArea(areaRecord("LOCAL.ANNOUNCE", BaseType::kFido, 5, "C:\\FIDO\\ANNOUNCE\\"));
    s.config.announceArea.areaNumber = 5;
  };
  // The exit code is 0 when nothing was created, 1 when areas were, and 201 when the report or
  // announcement has nowhere to go. The three counts after it are messages in netmail, the report
  // directory and the announce area.
  const Case cases[] = {
      {"nothing created: no report, no announcement", announceFido, createsNone, 0, 0, 0, 0, false,
       false, ""},
      {"empty board", announceFido, {}, 0, 0, 0, 0, false, false, ""},
      {"announce area number 0: the report only", [](ScanSystem&) {}, createsOne, 1, 1, 0, 0, true,
       false, ""},
      {"report directory configured",
       [](ScanSystem& s) { s.config.reportDirectory = "C:\\REPORTS\\"; }, createsOne, 1, 0, 1, 0,
       true, false, ""},
      {"report directory missing: no announcement",
       [](ScanSystem& s) {
         // The announce area is in order here, so the case shows that a report that cannot be
         // stored holds back the announcement too.
         s.config.reportDirectory = "C:\\NOWHERE\\";
         s.addArea(areaRecord("LOCAL.ANNOUNCE", BaseType::kFido, 5, "C:\\FIDO\\ANNOUNCE\\"));
         s.config.announceArea.areaNumber = 5;
       },
       createsOne, 201, 0, 0, 0, false, false, "C:\\NOWHERE\\"},
      {"pass-through announce area",
       [](ScanSystem& s) {
         // The directory exists, but a pass-through area keeps no messages, so nothing could be
         // posted in it.
         s.addArea(areaRecord("LOCAL.ANNOUNCE", BaseType::kPassthru, 5, "C:\\FIDO\\ANNOUNCE\\"));
         s.config.announceArea.areaNumber = 5;
       },
       createsOne, 201, 0, 0, 0, false, false, "LOCAL.ANNOUNCE"},
      {"announce directory missing",
       [](ScanSystem& s) {
         // The mirror of the missing report directory: the report could be stored, yet it must not
         // be written either.
         s.addArea(areaRecord("LOCAL.ANNOUNCE", BaseType::kFido, 5, "C:\\FIDO\\GONE\\"));
         s.config.announceArea.areaNumber = 5;
       },
       createsOne, 201, 0, 0, 0, false, false, "LOCAL.ANNOUNCE"},
      {"announce area found by its number", announceFido, createsOne, 1, 1, 0, 1, true, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScanSystem system;
    // Makes FIDO.SYSOP a known tag, which the boards that create nothing depend on.
    system.addArea(areaRecord("FIDO.SYSOP", BaseType::kFido, 0, "C:\\FIDO\\SYSOP\\"));
    system.config.areaTemplate = areaRecord("", BaseType::kPassthru, 0);
    system.makeDir("REPORTS");
    system.makeDir("FIDO/ANNOUNCE");
    c.arrange(system);
    system.writeWith(c.board);
    // Read after `arrange` and `writeWith`, so that the areas a case adds are part of the
    // comparison.
    const Bytes areasBefore = readBytes(system.areaFile());

    const ProcessResult r = runScan(system);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    // A report or announcement that could not be stored is known before
    // the first area is made: nothing is.
    if (c.exitCode == 201) {
      EXPECT_EQ(readBytes(system.areaFile()), areasBefore);
    }
    if (*c.mentioned != '\0') {
      EXPECT_NE(r.err.find(c.mentioned), std::string::npos) << r.err;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    } else {
      EXPECT_EQ(r.err, "");
    }
    EXPECT_EQ(msgFilesIn(system.path("GECHO/NETMAIL")).size(), c.netmailMessages);
    EXPECT_EQ(msgFilesIn(system.path("REPORTS")).size(), c.reportMessages);
    EXPECT_EQ(msgFilesIn(system.path("FIDO/ANNOUNCE")).size(), c.announceMessages);
    EXPECT_EQ(logTextsStartingWith(system, "Created report for ").size(), c.reportLogged ? 1u : 0u);
    EXPECT_EQ(logTextsStartingWith(system, "Posted announce in area: ").size(),
              c.announceLogged ? 1u : 0u);
    // The progress line is tied to the report really being written: a run that creates nothing, or
    // stops with 201, must not print it.
    EXPECT_EQ(r.out.find("Processing WRITE REPORT...") != std::string::npos, c.reportLogged);
    // The bad-echo board is only read.
    EXPECT_EQ(msgFilesIn(system.path("GECHO/BAD")).size(), c.board.size());
  }
}

TEST(ReportE2eTest, ABadEchoBoardThatHoldsNoMessagesEndsTheScanWith200) {
  struct Case {
    const char* name;
    std::uint8_t baseType;
  };
  const Case cases[] = {{"pass-through", 0}, {"unknown base type 4", 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScanSystem system;
    // The fixture's first record is the bad-echo area itself. The board is still given a message,
    // so the scan has to stop over the type and not for want of mail.
    system.areas[0].record.baseType = c.baseType;
    system.writeWith({echoMessage("NEW.AREA", kAllowed)});
    const ProcessResult r = runScan(system);
    EXPECT_EQ(r.exitCode, 200) << r.err;
    EXPECT_NE(r.err.find("bad-echo"), std::string::npos) << r.err;
    // The progress line comes out before the board is found unusable, so it is expected even
    // though the run fails.
    EXPECT_NE(r.out.find("Processing BADBOARD..."), std::string::npos) << r.out;
    // Still the bad-echo record alone: the allowed message for NEW.AREA created nothing.
    EXPECT_EQ(readAreaFile(system).size(), 1u);
    EXPECT_EQ(logTextsStartingWith(system, "Fatal error ("),
              (std::vector<std::string>{"Fatal error (200)"}));
  }
}

}  // namespace
}  // namespace norvask::testing
