// SCAN against the built executable with a JAM announce area: the
// announcement stored in the JAM base, read back byte by byte by the test's
// own reader (support/jam_files.h): header info, fixed header, subfields,
// index record and text; the base's other messages and bytes untouched. A
// report or announcement that cannot be stored is not logged as written:
// the log and standard error say so, and the exit code stays what the
// run's areas make it.
#include <gtest/gtest.h>

#include <cerrno>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "autocreate/jam_e2e_fixture.h"
#include "support/child_process.h"
#include "support/lock_helper.h"

namespace norvask::testing {
namespace {

namespace fs = std::filesystem;
using namespace jam_e2e;

constexpr const char* kAnnouncePath = "C:\\JAM\\ANNOUNCE";

int64_t localNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return static_cast<int64_t>(now) + local.tm_gmtoff;
}

// "MM-DD-YY" of JAM seconds (local time counted from 1970).
std::string dateOfJamSeconds(uint32_t seconds) {
  const auto t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%m-%d-%y", &tm);
  return buf;
}

// An announce base another program has used: base number 100, a message,
// a number whose message was removed, header info with a password CRC of
// its own and bytes in its reserved part.
RawJamBase usedAnnounceBase() {
  RawJamBase base(100);
  JamRawInfo info;
  info.createTime = 820'000'000;
  info.modCounter = 7;
  info.reserved = "kept as it was";
  base.setInfo(info);
  JamRawMessage welcome;
  welcome.subfields = {
      {kJamSubSenderName, "Sysop"}, {kJamSubRecipientName, "All"}, {kJamSubSubject, "Welcome"}};
  welcome.text = "Welcome.\r";
  welcome.attribute = kJamAttrLocal | kJamAttrTypeEcho;
  base.add(welcome);
  JamRawMessage gone = welcome;
  gone.text = "Gone.\r";
  gone.removed = true;
  base.add(gone);
  return base;
}

// A system whose one new area is announced in the JAM area LOCAL.ANNOUNCE,
// whose base another program has used; no base is made for the new area.
void announceInUsedJamBase(ScanSystem& system) {
  system.config.areaTemplate = areaRecord("", BaseType::kPassthru, 0);
  system.addArea(areaRecord("LOCAL.ANNOUNCE", BaseType::kJam, 5, kAnnouncePath));
  system.config.announceArea.areaNumber = 5;
  system.writeWith({echoMessage("NEW.AREA", kAllowed)});
  usedAnnounceBase().writeTo(hostPath(system, kAnnouncePath));
}

TEST(JamAnnounceE2eTest, TheAnnouncementInAJamAreaReadsBackFieldByField) {
  ScanSystem system;
  system.config.addresses[1] = address(2, 5020, 10);
  system.config.reportAddressIndex = 2;
  system.config.names[1] = "Area Manager";
  system.config.reportNameIndex = 2;
  system.config.allowedNodes[1] = address(2, 5020, 2, 1);
  system.config.areaTemplate = areaRecord("", BaseType::kPassthru, 0);
  system.addArea(areaRecord("LOCAL.ANNOUNCE", BaseType::kJam, 5, kAnnouncePath));
  system.config.announceArea.areaNumber = 5;
  system.writeWith(
      {echoMessage("FIDO.DEV-NEWS", kAllowed),
       echoMessage("A.FORTY.CHARACTER.TAG.WHICH.IS.CUT.TO.34", address(2, 5020, 2, 1))});
  const fs::path base = hostPath(system, kAnnouncePath);
  usedAnnounceBase().writeTo(base);
  const std::optional<JamReadBase> before = readJamBase(base);
  ASSERT_TRUE(before.has_value());
  ASSERT_TRUE(before->faults.empty());
  const std::string lastReadBefore = readText(jamFile(base, ".JLR"));

  const int64_t from = localNow();
  const ProcessResult r = runScan(system);
  const int64_t to = localNow();
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(logTextsStartingWith(system, "Posted announce in area: "),
            (std::vector<std::string>{"Posted announce in area: LOCAL.ANNOUNCE"}));

  const std::optional<JamReadBase> after = readJamBase(base);
  ASSERT_TRUE(after.has_value());
  EXPECT_TRUE(after->faults.empty());
  // Header info: the counters grew by one, the rest is as it was.
  EXPECT_EQ(after->info.signature, std::string("JAM\0", 4));
  EXPECT_EQ(after->info.createTime, 820'000'000u);
  EXPECT_EQ(after->info.modCounter, before->info.modCounter + 1);
  EXPECT_EQ(after->info.activeMessages, before->info.activeMessages + 1);
  EXPECT_EQ(after->info.passwordCrc, 0xFFFFFFFFu);
  EXPECT_EQ(after->info.baseNumber, 100);
  EXPECT_EQ(after->info.reserved, before->info.reserved);
  EXPECT_EQ(readText(jamFile(base, ".JLR")), lastReadBefore);

  // The messages before it are unchanged; the new one follows the removed
  // number.
  ASSERT_EQ(after->messages.size(), 3u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(after->messages[i].indexCrc, before->messages[i].indexCrc);
    EXPECT_EQ(after->messages[i].headerOffset, before->messages[i].headerOffset);
    EXPECT_EQ(after->messages[i].subfields, before->messages[i].subfields);
    EXPECT_EQ(after->messages[i].text, before->messages[i].text);
  }
  const JamReadMessage& m = after->messages[2];
  EXPECT_EQ(m.number, 102u);
  EXPECT_EQ(m.indexCrc, jamCrc("Area Manager"));
  EXPECT_EQ(m.headerOffset, before->headerFileSize);

  // The text: the date of the area lines is the day of the run.
  std::vector<std::string> lines;
  for (std::size_t from = 0; from < m.text.size();) {
    const std::size_t end = m.text.find('\r', from);
    ASSERT_NE(end, std::string::npos) << "a line without its carriage return";
    lines.push_back(m.text.substr(from, end - from));
    from = end + 1;
  }
  ASSERT_EQ(lines.size(), 12u);
  const std::string date = lines[6].substr(lines[6].size() - 8);
  const std::string rule = "------------------------------------ ---------------------- ----------";
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "\x01PID:Norvask 1.06",
                       "The following is a list of all the new areas created on your system:",
                       "",
                       "  Area:                                Received from:         Date:",
                       rule,
                       " A.FORTY.CHARACTER.TAG.WHICH.IS.CUT   2:5020/2.1             " + date,
                       " FIDO.DEV-NEWS                        2:5020/2               " + date,
                       rule,
                       "  2 area(s)",
                       "",
                       "--- Norvask 1.06",
                       " * Origin: \xFE Tavrolin \xFE (2:5020/10)",
                   }));
  EXPECT_TRUE(date == dateOfJamSeconds(static_cast<uint32_t>(from)) ||
              date == dateOfJamSeconds(static_cast<uint32_t>(to)))
      << date;

  // The fixed header.
  const JamReadHeader& h = m.header;
  EXPECT_EQ(h.signature, std::string("JAM\0", 4));
  EXPECT_EQ(h.revision, 1);
  EXPECT_EQ(h.reserved, 0);
  EXPECT_EQ(h.timesRead, 0u);
  EXPECT_EQ(h.msgIdCrc, 0xFFFFFFFFu);
  EXPECT_EQ(h.replyCrc, 0xFFFFFFFFu);
  EXPECT_EQ(h.replyTo, 0u);
  EXPECT_EQ(h.replyFirst, 0u);
  EXPECT_EQ(h.replyNext, 0u);
  // Written: the date and minute of the run, second 0.
  EXPECT_EQ(h.dateWritten % 60, 0u);
  EXPECT_GE(static_cast<int64_t>(h.dateWritten), from - 60);
  EXPECT_LE(static_cast<int64_t>(h.dateWritten), to);
  EXPECT_EQ(dateOfJamSeconds(h.dateWritten), date);
  EXPECT_EQ(h.dateReceived, 0u);
  EXPECT_GE(static_cast<int64_t>(h.dateProcessed), from - 2);
  EXPECT_LE(static_cast<int64_t>(h.dateProcessed), to + 2);
  EXPECT_EQ(h.messageNumber, 102u);
  EXPECT_EQ(h.attribute,
            kJamAttrLocal | kJamAttrPrivate | kJamAttrReceived | kJamAttrSent | kJamAttrTypeEcho);
  EXPECT_EQ(h.attribute2, 0u);
  EXPECT_EQ(h.textOffset, before->textFileSize);
  EXPECT_EQ(h.textLength, m.text.size());
  EXPECT_EQ(after->textFileSize, before->textFileSize + m.text.size());
  EXPECT_EQ(h.passwordCrc, 0xFFFFFFFFu);
  EXPECT_EQ(h.cost, 0u);

  // The subfields, in the order they are stored, and nothing behind them.
  EXPECT_EQ(m.subfields, (std::vector<JamReadSubfield>{
                             {kJamSubRecipientName, 0, "Area Manager"},
                             {kJamSubSenderName, 0, "Norvask 1.06"},
                             {kJamSubSubject, 0, "New areas created"},
                             {kJamSubDestAddress, 0, "2:5020/10"},
                             {kJamSubOrigAddress, 0, "2:5020/10"},
                         }));
  std::size_t subfieldBytes = 0;
  for (const JamReadSubfield& s : m.subfields) subfieldBytes += 8 + s.data.size();
  EXPECT_EQ(h.subfieldLength, subfieldBytes);
  EXPECT_EQ(after->headerFileSize, before->headerFileSize + 76 + subfieldBytes);
  EXPECT_EQ(after->indexFileSize, before->indexFileSize + 8);

  // The report went to netmail as before.
  EXPECT_EQ(msgFilesIn(system.path("GECHO/NETMAIL")).size(), 1u);
}

TEST(JamAnnounceE2eTest, AJamAnnounceAreaWithoutItsBaseEndsWith201BeforeAnythingIsMade) {
  ScanSystem system;
  system.config.areaTemplate = areaRecord("", BaseType::kPassthru, 0);
  system.addArea(areaRecord("LOCAL.ANNOUNCE", BaseType::kJam, 5, kAnnouncePath));
  system.config.announceArea.areaNumber = 5;
  system.makeDir("JAM");
  system.writeWith({echoMessage("NEW.AREA", kAllowed)});

  const Bytes areasBefore = readBytes(system.areaFile());
  const ProcessResult r = runScan(system);
  EXPECT_EQ(r.exitCode, 201) << r.err;
  EXPECT_NE(r.err.find("LOCAL.ANNOUNCE"), std::string::npos) << r.err;
  // Refused before the first area: no area, no report.
  EXPECT_EQ(readBytes(system.areaFile()), areasBefore);
  EXPECT_TRUE(msgFilesIn(system.path("GECHO/NETMAIL")).empty());
  EXPECT_TRUE(logTextsStartingWith(system, "Posted announce in area: ").empty());
  EXPECT_TRUE(filesBelow(system.path("JAM")).empty());
}

TEST(JamAnnounceE2eTest, AnAnnouncementTheBaseLockKeepsOutIsReportedAndNotLoggedAsPosted) {
  ScanSystem system;
  announceInUsedJamBase(system);
  const fs::path base = hostPath(system, kAnnouncePath);
  const auto before = filesBelow(system.path("JAM"));

  // Another JAM program holds the base lock for the whole run; the run's
  // retries pass on the fault layer's clock at once.
  ChildProcess holder(selfExecutable(),
                      {kLockHolderSwitch, jamFile(base, ".JHR").string(), "0", "1", "posix"});
  std::string line;
  ASSERT_TRUE(holder.readLine(line, 10000));
  ASSERT_EQ(line, "locked");
  const InProcessScan run = scanInProcess(system, [](FaultSystemCalls&) {});
  holder.closeInput();

  EXPECT_EQ(run.code, 1) << run.console;  // the area is made all the same
  EXPECT_EQ(filesBelow(system.path("JAM")), before);
  EXPECT_TRUE(logTextsStartingWith(system, "Posted announce in area: ").empty());
  EXPECT_EQ(logTextsStartingWith(system, "the announcement in area LOCAL.ANNOUNCE was not written")
                .size(),
            1u);
  // The report before it stands, and the area is made.
  EXPECT_EQ(msgFilesIn(system.path("GECHO/NETMAIL")).size(), 1u);
  EXPECT_EQ(logTextsStartingWith(system, "Created report for ").size(), 1u);
  EXPECT_EQ(readAreaFile(system).size(), 3u);
}

TEST(JamAnnounceE2eTest, AnAnnouncementWhoseBaseFailsToCloseIsReportedAndNotLoggedAsPosted) {
  ScanSystem system;
  announceInUsedJamBase(system);

  // The kernel reports the write-back failure at the close of the base's
  // files: the message may not be on disk.
  const InProcessScan run = scanInProcess(
      system, [](FaultSystemCalls& f) { f.failPath("/JAM/ANNOUNCE", EIO, Call::kClose); });
  EXPECT_EQ(run.code, 1) << run.console;  // the area is made all the same
  EXPECT_TRUE(logTextsStartingWith(system, "Posted announce in area: ").empty());
  EXPECT_EQ(logTextsStartingWith(system, "the announcement in area LOCAL.ANNOUNCE was not written")
                .size(),
            1u);
  ASSERT_EQ(run.warnings.size(), 1u);
  EXPECT_EQ(run.warnings[0].rfind("the announcement in area LOCAL.ANNOUNCE was not written", 0), 0u)
      << run.warnings[0];
  EXPECT_EQ(logTextsStartingWith(system, "Created report for ").size(), 1u);
}

TEST(JamAnnounceE2eTest, AReportThatCannotBeStoredIsReportedAndTheAnnouncementStillPosted) {
  ScanSystem system;
  announceInUsedJamBase(system);
  const auto before = filesBelow(system.path("JAM"));

  const InProcessScan run = scanInProcess(
      system, [](FaultSystemCalls& f) { f.failPath("/GECHO/NETMAIL/", ENOSPC, Call::kPwrite); });
  EXPECT_EQ(run.code, 1) << run.console;
  EXPECT_TRUE(logTextsStartingWith(system, "Created report for ").empty());
  EXPECT_EQ(
      logTextsStartingWith(system, "the report to Sysop in C:\\GECHO\\NETMAIL\\ was not written")
          .size(),
      1u);
  EXPECT_TRUE(msgFilesIn(system.path("GECHO/NETMAIL")).empty());
  // The announcement is a message of its own, and is posted.
  EXPECT_EQ(logTextsStartingWith(system, "Posted announce in area: ").size(), 1u);
  EXPECT_NE(filesBelow(system.path("JAM")), before);
  EXPECT_EQ(readAreaFile(system).size(), 3u);
}

}  // namespace
}  // namespace norvask::testing
