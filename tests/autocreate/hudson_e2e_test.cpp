// SCAN with Hudson boards: a Hudson bad-echo board of GEcho's base in
// C:\GECHO\MSGBASE\ creates areas from its messages, also when the base may
// only be read or another program holds its lock; bases that cannot be
// opened; the announcement posted into a Hudson board, read back from the
// base's files as the format lays them out; and the dry run behind the
// pending list (listPending, called in this process) on a Hudson board,
// which touches no file.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "autocreate/scan_fixture.h"
#include "driver/program.h"
#include "driver/system_check.h"
#include "platform/console.h"
#include "platform/linux_system_calls.h"
#include "support/child_process.h"
#include "support/fault_system_calls.h"
#include "support/hudson_files.h"
#include "support/lock_helper.h"
#include "support/temp_dir_drives.h"
#include "support/test_env.h"
#include "util/net_address.h"

namespace norvask::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kBaseDir = "GECHO/MSGBASE";  // setup.hudsonDirectory C:\GECHO\MSGBASE\.
constexpr uint8_t kDeletedAttribute = 0x01;
// A second allowed node, the sender of one of the board's messages.
const NetAddress kOtherAllowed = address(2, 5021, 7);
const NetAddress kToolAddress = address(2, 5020, 10);

std::string addressText(const NetAddress& a) { return addressToText(a).str(); }

// Makes Hudson board `board` of C:\GECHO\MSGBASE\ the bad-echo board: the
// setup's bad-echo board number, and with `record` GEcho's bad-echo area of
// that number in place of the *.MSG one (without, the *.MSG record of area
// number 0 stays and is not the board).
void useHudsonBadEchoBoard(ScanSystem& system, uint16_t board, uint8_t revision = 3,
                           bool record = true) {
  system.setup = defaultHostSetup(revision, board);
  if (record) {
    AreaRecord r = areaRecord("BADECHO", BaseType::kHudson, board);
    r.areaKind = AreaRecord::kKindBadEcho;
    system.areas[0].record = r;
  }
  system.config.areaTemplate = areaRecord("", BaseType::kPassthru, 0);
  system.config.allowedNodes[1] = kOtherAllowed;
}

// A message as GEcho files it in its bad-echo board: the header's origin is
// the node it came from; the body's "FROM:" line names `lineSender`, which a
// Hudson board's scan does not read.
RawMessage badEchoMessage(uint16_t number, uint8_t board, std::string_view tag,
                          const NetAddress& headerSender,
                          const NetAddress& lineSender = kStranger) {
  RawMessage m = message(number, board,
                         "AREA:" + std::string(tag) + "\rFROM: " + addressText(lineSender) +
                             "\rHello from the net.\r");
  m.origZone = static_cast<uint8_t>(headerSender.zone);
  m.origNet = headerSender.net;
  m.origNode = headerSender.node;
  return m;
}

// The bad-echo board `board` among other boards' messages (boards 7 and
// 150), in rising numbers, with the board's messages on both sides of the
// 250-record index window: two create areas, one from a stranger is
// refused, one whose header says deleted while its index record is live and
// one whose index record is deleted create nothing.
std::vector<RawMessage> boardAmongOthers(uint8_t board) {
  std::vector<RawMessage> m;
  uint16_t n = 0;
  m.push_back(badEchoMessage(++n, board, "FROM.HEADER", kAllowed));
  m.push_back(badEchoMessage(++n, 7, "OTHER.BOARD", kAllowed, kAllowed));
  RawMessage deletedHeader = badEchoMessage(++n, board, "DELETED.HEADER", kAllowed, kAllowed);
  deletedHeader.msgAttr = kDeletedAttribute;
  m.push_back(deletedHeader);
  RawMessage deletedIndex = badEchoMessage(++n, board, "DELETED.INDEX", kAllowed, kAllowed);
  deletedIndex.indexNumber = 65535;
  m.push_back(deletedIndex);
  m.push_back(badEchoMessage(++n, board, "STRANGER.HEADER", kStranger, kAllowed));
  for (int i = 0; i < 260; ++i) m.push_back(badEchoMessage(++n, 150, "OTHER.BOARD", kAllowed));
  m.push_back(badEchoMessage(++n, board, "AFTER.THE.WINDOW", kOtherAllowed));
  m.push_back(badEchoMessage(++n, 7, "OTHER.BOARD", kAllowed, kAllowed));
  return m;
}

void writeHudsonBase(const GeSystem& system, const std::vector<RawMessage>& messages) {
  writeBaseFiles(system.path(kBaseDir), encodeBase(messages));
}

std::vector<std::string> areaTags(const GeSystem& system) {
  std::vector<std::string> tags;
  for (const StoredArea& a : readAreaFile(system)) tags.push_back(a.record.tag.str());
  return tags;
}

// Every file below a directory with its bytes, and every directory (as an
// entry with the content "<dir>").
std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(e.path(), root).generic_string();
    files[name] = e.is_directory() ? "<dir>" : readText(e.path());
  }
  return files;
}

std::string readAll(std::FILE* file) {
  std::string text;
  std::rewind(file);
  char buf[4096];
  for (std::size_t got; (got = std::fread(buf, 1, sizeof buf, file)) > 0;) text.append(buf, got);
  return text;
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(from, end - from));
    from = end + 1;
  }
  return lines;
}

TEST(HudsonE2eTest, AHudsonBadEchoBoardCreatesAreasFromItsMessagesHeaderOrigins) {
  struct Case {
    const char* name;
    uint8_t revision;
    uint8_t board;
    bool record;
  };
  const Case cases[] = {
      {"revision 3, board 42 with its bad-echo record", 3, 42, true},
      {"revision 2, board 200 of the setup alone", 2, 200, false},
      {"revision 3, board 1", 3, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScanSystem system;
    useHudsonBadEchoBoard(system, c.board, c.revision, c.record);
    system.write();
    writeHudsonBase(system, boardAmongOthers(c.board));
    const std::map<std::string, std::string> baseBefore = snapshot(system.path(kBaseDir));

    const ProcessResult r = runScan(system);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(logTextsStartingWith(system, "Processing AREA:"),
              (std::vector<std::string>{"Processing AREA:FROM.HEADER from 2:5020/2",
                                        "Processing AREA:STRANGER.HEADER from 2:5020/66",
                                        "Processing AREA:AFTER.THE.WINDOW from 2:5021/7"}));
    const std::vector<StoredArea> areas = readAreaFile(system);
    ASSERT_EQ(areas.size(), 3u);
    EXPECT_EQ(areas[1].record.tag.str(), "FROM.HEADER");
    EXPECT_EQ(areas[2].record.tag.str(), "AFTER.THE.WINDOW");
    // The sender heads the new area's export list.
    ASSERT_FALSE(areas[1].exports.empty());
    EXPECT_EQ(areas[1].exports[0].address, kAllowed);
    EXPECT_EQ(areas[1].exports[0].flags, 8);
    ASSERT_FALSE(areas[2].exports.empty());
    EXPECT_EQ(areas[2].exports[0].address, kOtherAllowed);
    // The scan only reads the base: no byte, no file of it changes.
    EXPECT_EQ(snapshot(system.path(kBaseDir)), baseBefore);
    EXPECT_EQ(msgFilesIn(system.path("GECHO/NETMAIL")).size(), 1u);
  }
}

TEST(HudsonE2eTest, AMissingHudsonBadEchoBoardIsMadeAnEmptyBaseAndCreatesNothing) {
  ScanSystem system;
  useHudsonBadEchoBoard(system, 42);
  system.write();
  const Bytes areaFileBefore = readBytes(system.areaFile());

  const ProcessResult r = runScan(system);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const RawBase made = readBaseFiles(system.path(kBaseDir));
  EXPECT_EQ(made.info, rawInfo(1, 0, 0, {}));
  EXPECT_EQ(made.headers, "");
  EXPECT_EQ(made.index, "");
  EXPECT_EQ(made.names, "");
  EXPECT_EQ(made.text, "");
  EXPECT_EQ(snapshot(system.path(kBaseDir)).size(), 5u);
  EXPECT_EQ(readBytes(system.areaFile()), areaFileBefore);
  EXPECT_TRUE(msgFilesIn(system.path("GECHO/NETMAIL")).empty());
}

TEST(HudsonE2eTest, AHudsonBaseThatMayOnlyBeReadIsStillScanned) {
  // The tests may run as root, whom the kernel lets write any file: the
  // fault layer refuses every open of the base's files for writing, as the
  // kernel refuses them to a user without write permission.
  struct Case {
    const char* name;
    bool announceIntoTheBase;
    int exitCode;
  };
  const Case cases[] = {
      {"the scan and the report", false, 1},
      {"an announce board of the base cannot be written", true, 201},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScanSystem system;
    useHudsonBadEchoBoard(system, 42);
    if (c.announceIntoTheBase) {
      system.addArea(areaRecord("LOCAL.ANNOUNCE", BaseType::kHudson, 5));
      system.config.announceArea.areaNumber = 5;
    }
    system.write();
    writeHudsonBase(system, boardAmongOthers(42));
    for (const fs::directory_entry& e : fs::directory_iterator(system.path(kBaseDir)))
      fs::permissions(e.path(),
                      fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const std::map<std::string, std::string> baseBefore = snapshot(system.path(kBaseDir));

    // The fault layer's fake clock: retries of the refused opens take no real time.
    const InProcessScan run =
        scanInProcess(system, [](FaultSystemCalls& f) { f.refuseWritableOpens(kBaseDir, EACCES); });
    EXPECT_EQ(run.code, c.exitCode);

    // An announce base that cannot be written is known before the first
    // area is made: none is, and no report is written.
    const std::vector<std::string> tags =
        c.announceIntoTheBase
            ? std::vector<std::string>{"BADECHO", "LOCAL.ANNOUNCE"}
            : std::vector<std::string>{"BADECHO", "FROM.HEADER", "AFTER.THE.WINDOW"};
    EXPECT_EQ(areaTags(system), tags);
    EXPECT_EQ(msgFilesIn(system.path("GECHO/NETMAIL")).size(), c.announceIntoTheBase ? 0u : 1u);
    EXPECT_EQ(snapshot(system.path(kBaseDir)), baseBefore);
    // Only the announcement asks to write the base.
    EXPECT_EQ(run.injected, c.announceIntoTheBase);
    if (c.announceIntoTheBase) {
      EXPECT_TRUE(logTextsStartingWith(system, "Posted announce").empty());
      EXPECT_EQ(logTextsStartingWith(system, "Fatal error ("),
                (std::vector<std::string>{"Fatal error (201)"}));
    }
  }
}

// Only MSGINFO.BBS of the base is there: the base is damaged.
void damageBase(const GeSystem& system) {
  writeBytes(system.path(std::string(kBaseDir) + "/MSGINFO.BBS"), Bytes(kHudsonInfoSize));
}

// GEcho's Hudson area of the board, configured as the announce area.
void announceIntoHudsonBoard(ScanSystem& system, uint16_t board) {
  system.addArea(areaRecord("LOCAL.ANNOUNCE", BaseType::kHudson, board));
  system.config.announceArea.areaNumber = board;
}

TEST(HudsonE2eTest, AHudsonBaseThatCannotBeOpenedEndsTheRunWith201NamingWhatIsWrong) {
  struct Case {
    const char* name;
    void (*arrange)(ScanSystem&);
    const char* diagnostic;  // the line on standard error after "norvask: "
    bool reportWritten;
    bool endsWithDriveMap = false;  // the drive map follows the diagnostic, then ")"
  };
  const Case cases[] = {
      {"a damaged bad-echo board",
       [](ScanSystem& s) {
         useHudsonBadEchoBoard(s, 42);
         damageBase(s);
       },
       "cannot open the Hudson bad-echo board 42 in C:\\GECHO\\MSGBASE\\ (the files do not form a "
       "Hudson base, status 5000)",
       false},
      {"a bad-echo board on a drive that is not mapped",
       [](ScanSystem& s) {
         useHudsonBadEchoBoard(s, 42);
         s.setup.hudsonDirectory = "Q:\\MSGBASE\\";
       },
       "cannot open the Hudson bad-echo board 42 in Q:\\MSGBASE\\ (the Hudson directory could not "
       "be made or its MSGINFO.BBS not read, status 1): drive Q: is not mapped "
       "(NORVASK_DRIVES=C=",
       false, true},
      {"a Hudson bad-echo record of board 0",
       [](ScanSystem& s) {
         AreaRecord r = areaRecord("BADECHO", BaseType::kHudson, 0);
         r.areaKind = AreaRecord::kKindBadEcho;
         s.areas[0].record = r;
         s.makeDir(kBaseDir);
       },
       "cannot open the Hudson bad-echo board 0 in C:\\GECHO\\MSGBASE\\ (the board is not 1 to "
       "200, status 5001)",
       false},
      {"a damaged announce base",
       [](ScanSystem& s) {
         announceIntoHudsonBoard(s, 5);
         damageBase(s);
       },
       "cannot open the announce area LOCAL.ANNOUNCE board 5 in C:\\GECHO\\MSGBASE\\ (the files do "
       "not form a Hudson base, status 5000)",
       false},
      {"an announce area of board 201",
       [](ScanSystem& s) {
         announceIntoHudsonBoard(s, 201);
         s.makeDir(kBaseDir);
       },
       "cannot open the announce area LOCAL.ANNOUNCE board 201 in C:\\GECHO\\MSGBASE\\ (the board "
       "is not 1 to 200, status 5001)",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScanSystem system;
    system.config.areaTemplate = areaRecord("", BaseType::kPassthru, 0);
    c.arrange(system);
    system.write();
    writeBadEchoBoard(system, {echoMessage("NEW.AREA", kAllowed)});
    const ProcessResult r = runScan(system);
    EXPECT_EQ(r.exitCode, 201) << r.err;
    // The diagnostic names the base's directory, never its path text as one.
    // Then what to do about a base that cannot be opened.
    EXPECT_EQ(r.err, std::string("norvask: ") + c.diagnostic +
                         (c.endsWithDriveMap ? system.root().string() + ")" : "") +
                         "; mend the message base or its path (norvask-setup check opens them "
                         "as a SCAN does), then run again\n");
    EXPECT_EQ(msgFilesIn(system.path("GECHO/NETMAIL")).size(), c.reportWritten ? 1u : 0u);
  }
}

// The announcement's body for one new area NEW.AREA from 2:5020/2 on the
// day `date`, each line ended by a carriage return.
std::string announcementBody(const std::string& date) {
  const std::string rule = "------------------------------------ ---------------------- ----------";
  const std::vector<std::string> lines = {
      "\x01PID:Norvask 1.06",
      "The following is a list of all the new areas created on your system:",
      "",
      "  Area:                                Received from:         Date:",
      rule,
      " NEW.AREA                             2:5020/2               " + date,
      rule,
      "  1 area(s)",
      "",
      "--- Norvask 1.06",
      " * Origin: \xFE Tavrolin \xFE (2:5020/10)",
  };
  std::string body;
  for (const std::string& line : lines) body += line + "\r";
  return body;
}

bool isTimeText(const std::string& t) {
  return t.size() == 5 && std::isdigit(static_cast<unsigned char>(t[0])) &&
         std::isdigit(static_cast<unsigned char>(t[1])) && t[2] == ':' &&
         std::isdigit(static_cast<unsigned char>(t[3])) &&
         std::isdigit(static_cast<unsigned char>(t[4]));
}

TEST(HudsonE2eTest, TheAnnouncementInAHudsonBoardReadsBackFromTheBasesFiles) {
  struct Case {
    const char* name;
    bool hudsonBadEchoBoard;  // else the *.MSG board, and no base before the run
    std::vector<RawMessage> before;
    uint16_t number;       // of the announcement
    uint16_t record;       // its header record
    uint16_t startBlock;   // its first text block
    uint16_t totalActive;  // afterwards
    std::array<uint16_t, 200> boards;
  };
  std::array<uint16_t, 200> sharedBoards{};
  sharedBoards[5 - 1] = 2;
  sharedBoards[42 - 1] = 1;
  std::array<uint16_t, 200> newBoards{};
  newBoards[5 - 1] = 1;
  RawMessage welcome = message(1, 5, "Welcome to the announcements.\r");
  RawMessage longGone = message(3, 7, std::string(300, 'x'), 65535);  // two blocks
  const Case cases[] = {
      {"a board of the base the bad-echo board lives in",
       true,
       {welcome, badEchoMessage(2, 42, "NEW.AREA", kAllowed), longGone},
       4,
       3,
       4,
       3,
       sharedBoards},
      {"a board of a base the announcement makes", false, {}, 1, 0, 0, 1, newBoards},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScanSystem system;
    if (c.hudsonBadEchoBoard) useHudsonBadEchoBoard(system, 42);
    system.config.areaTemplate = areaRecord("", BaseType::kPassthru, 0);
    system.config.addresses[1] = kToolAddress;
    system.config.reportAddressIndex = 2;
    system.config.names[1] = "Area Manager";
    system.config.reportNameIndex = 2;
    system.addArea(areaRecord("LOCAL.ANNOUNCE", BaseType::kHudson, 5));
    system.config.announceArea.areaNumber = 5;
    system.write();
    if (c.hudsonBadEchoBoard) {
      writeHudsonBase(system, c.before);
    } else {
      writeBadEchoBoard(system, {echoMessage("NEW.AREA", kAllowed)});
    }
    const RawBase old = readBaseFiles(system.path(kBaseDir));

    const std::string dayBefore = todayText();
    const ProcessResult r = runScan(system);
    const std::string dayAfter = todayText();
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(logTextsStartingWith(system, "Posted announce in area: "),
              (std::vector<std::string>{"Posted announce in area: LOCAL.ANNOUNCE"}));

    const RawBase now = readBaseFiles(system.path(kBaseDir));
    // Each per-message file keeps what it held and gains one record.
    ASSERT_EQ(now.headers.size(), old.headers.size() + kHudsonHeaderSize);
    ASSERT_EQ(now.index.size(), old.index.size() + kHudsonIndexSize);
    ASSERT_EQ(now.names.size(), old.names.size() + kHudsonNameSize);
    EXPECT_EQ(now.headers.substr(0, old.headers.size()), old.headers);
    EXPECT_EQ(now.index.substr(0, old.index.size()), old.index);
    EXPECT_EQ(now.names.substr(0, old.names.size()), old.names);
    EXPECT_EQ(now.text.substr(0, old.text.size()), old.text);
    EXPECT_EQ(old.text.size(), c.startBlock * kHudsonBlockSize);

    const StoredHeader h = headerAt(now.headers, c.record);
    EXPECT_EQ(h.number, c.number);
    EXPECT_EQ(h.prevReply, 0);
    EXPECT_EQ(h.nextReply, 0);
    EXPECT_EQ(h.timesRead, 0);
    EXPECT_EQ(h.startBlock, c.startBlock);
    EXPECT_EQ(h.origZone, 2);
    EXPECT_EQ(h.origNet, 5020);
    EXPECT_EQ(h.origNode, 10);
    EXPECT_EQ(h.destZone, 2);
    EXPECT_EQ(h.destNet, 5020);
    EXPECT_EQ(h.destNode, 10);
    EXPECT_EQ(h.cost, 0);
    // Local, received and private; echomail that is not to be exported
    // carries no export bits. Sent is the netmail attribute.
    EXPECT_EQ(h.msgAttr, 0x40 | 0x10 | 0x08);
    EXPECT_EQ(h.netAttr, 0x02);
    EXPECT_EQ(h.board, 5);
    EXPECT_TRUE(h.postDate == dayBefore || h.postDate == dayAfter) << h.postDate;
    EXPECT_TRUE(isTimeText(h.postTime)) << h.postTime;
    EXPECT_EQ(h.whoTo, "Area Manager");
    EXPECT_EQ(h.whoFrom, "Norvask 1.06");
    EXPECT_EQ(h.subject, "New areas created");

    const std::string body = announcementBody(h.postDate);
    const std::string blocks = rawBlocks(body);
    const auto blockCount = static_cast<uint16_t>(blocks.size() / kHudsonBlockSize);
    EXPECT_EQ(h.blockCount, blockCount);
    EXPECT_EQ(now.text.size(), old.text.size() + blocks.size());
    EXPECT_EQ(blocksText(now.text, c.startBlock, h.blockCount), body);
    EXPECT_EQ(now.text.substr(old.text.size()), blocks);

    // The whole records, as the format lays them out.
    RawMessage expected;
    expected.number = c.number;
    expected.board = 5;
    expected.to = "Area Manager";
    expected.from = "Norvask 1.06";
    expected.subject = "New areas created";
    expected.date = h.postDate;
    expected.time = h.postTime;
    expected.msgAttr = 0x58;
    expected.netAttr = 0x02;
    expected.origZone = 2;
    expected.origNet = 5020;
    expected.origNode = 10;
    expected.destZone = 2;
    expected.destNet = 5020;
    expected.destNode = 10;
    EXPECT_EQ(now.headers.substr(old.headers.size()),
              rawHeader(expected, c.startBlock, blockCount));
    EXPECT_EQ(now.names.substr(old.names.size()), pascalField("Area Manager", 35));
    EXPECT_EQ(now.index.substr(old.index.size()), le16Bytes(c.number) + "\x05");
    EXPECT_EQ(now.info, rawInfo(1, c.number, c.totalActive, c.boards));
    // Not marked for export: no export list is written.
    EXPECT_FALSE(fs::exists(system.path(std::string(kBaseDir) + "/ECHOMAIL.BBS")));
    EXPECT_FALSE(fs::exists(system.path(std::string(kBaseDir) + "/NETMAIL.BBS")));

    // The report is netmail in the *.MSG netmail directory all the same.
    const std::vector<fs::path> netmail = msgFilesIn(system.path("GECHO/NETMAIL"));
    ASSERT_EQ(netmail.size(), 1u);
    const std::optional<MsgFile> report = readMsgFile(netmail[0]);
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->header.toName.str(), "Area Manager");
    std::string reportBody = "\x01INTL 2:5020/10 2:5020/10\r" + body;
    EXPECT_EQ(report->text, reportBody);
  }
}

// A message body of the format holds 64 blocks; a list of areas longer
// than that goes on in further messages, every area in one of them.
TEST(HudsonE2eTest, AnAnnouncementTooLongForOneMessageGoesOnInTheNext) {
  ScanSystem system;
  system.config.areaTemplate = areaRecord("", BaseType::kPassthru, 0);
  system.addArea(areaRecord("LOCAL.ANNOUNCE", BaseType::kHudson, 5));
  system.config.announceArea.areaNumber = 5;
  system.write();
  std::vector<BoardMessage> board;
  std::vector<std::string> tags;
  for (int i = 0; i < 300; ++i) {
    tags.push_back("MANY.NEW.AREAS." + std::to_string(1000 + i));
    board.push_back(echoMessage(tags.back(), kAllowed));
  }
  writeBadEchoBoard(system, board);

  const ProcessResult r = runScan(system);
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_EQ(r.err, "");
  const RawBase now = readBaseFiles(system.path(kBaseDir));
  EXPECT_TRUE(strictProblems(now).empty());
  const std::size_t messages = now.headers.size() / kHudsonHeaderSize;
  ASSERT_EQ(messages, 2u);
  std::string all;
  for (std::size_t m = 0; m < messages; ++m) {
    const StoredHeader h = headerAt(now.headers, m);
    EXPECT_LE(h.blockCount, 64);
    const std::string body = blocksText(now.text, h.startBlock, h.blockCount);
    // Each message is whole: it ends with its Origin line.
    EXPECT_NE(body.find(" * Origin: "), std::string::npos) << m;
    EXPECT_EQ(h.subject, m == 0 ? "New areas created" : "New areas created (continued)");
    EXPECT_EQ(body.find("(continued in the next message)") != std::string::npos, m == 0);
    all += body;
  }
  for (const std::string& tag : tags) {
    std::size_t count = 0;
    for (std::size_t at = all.find(" " + tag + " "); at != std::string::npos;
         at = all.find(" " + tag + " ", at + 1))
      ++count;
    EXPECT_EQ(count, 1u) << tag;
  }
}

TEST(HudsonE2eTest, AnotherProgramsBaseLockHoldsBackTheAnnouncementButNotTheScan) {
  struct Case {
    const char* name;
    bool announce;
    int releaseAfterMs;  // -1: the lock is held all through the run
  };
  const Case cases[] = {
      {"the scan reads while the lock is held", false, -1},
      {"the announcement waits for the lock", true, 600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScanSystem system;
    useHudsonBadEchoBoard(system, 42);
    if (c.announce) announceIntoHudsonBoard(system, 5);
    system.write();
    writeHudsonBase(system, {badEchoMessage(1, 42, "NEW.AREA", kAllowed)});
    const RawBase before = readBaseFiles(system.path(kBaseDir));

    // Another program holds the base lock, a POSIX lock on the byte past
    // the information record.
    std::vector<std::string> args{kLockHolderSwitch,
                                  system.path(std::string(kBaseDir) + "/MSGINFO.BBS").string(),
                                  "406", "1", "posix"};
    if (c.releaseAfterMs >= 0) args.push_back(std::to_string(c.releaseAfterMs));
    ChildProcess holder(selfExecutable(), args);
    std::string line;
    ASSERT_TRUE(holder.readLine(line, 10000));
    ASSERT_EQ(line, "locked");

    const auto start = std::chrono::steady_clock::now();
    const ProcessResult r = runScan(system);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(areaTags(system).back(), "NEW.AREA");
    const RawBase after = readBaseFiles(system.path(kBaseDir));
    if (!c.announce) {
      EXPECT_EQ(after.headers, before.headers);
      EXPECT_EQ(after.info, before.info);
      continue;
    }
    // Stored once the holder let go, with the counters of both messages.
    EXPECT_GE(took, std::chrono::milliseconds(400));
    ASSERT_TRUE(holder.readLine(line, 10000));
    EXPECT_EQ(line, "released");
    ASSERT_EQ(after.headers.size(), before.headers.size() + kHudsonHeaderSize);
    EXPECT_EQ(headerAt(after.headers, 1).number, 2);
    std::array<uint16_t, 200> boards{};
    boards[5 - 1] = 1;
    boards[42 - 1] = 1;
    EXPECT_EQ(after.info, rawInfo(1, 2, 2, boards));
  }
}

TEST(HudsonE2eTest, PendingOnAHudsonBoardListsWhatTheScanWouldDoAndWritesNothing) {
  struct Case {
    const char* name;
    bool baseExists;
    std::vector<std::string> output;
    int code;
  };
  const Case cases[] = {
      {"the board among others",
       true,
       {"FROM.HEADER from 2:5020/2: create Passthru area number 0 at no base",
        "STRANGER.HEADER from 2:5020/66: sender not allowed, not created",
        "AFTER.THE.WINDOW from 2:5021/7: create Passthru area number 0 at no base",
        "2 areas would be created."},
       1},
      {"no base yet",
       false,
       {"the bad-echo board 42 in C:\\GECHO\\MSGBASE\\ does not exist yet; a SCAN makes it empty",
        "0 areas would be created."},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScanSystem system;
    useHudsonBadEchoBoard(system, 42);
    system.write();
    if (c.baseExists) writeHudsonBase(system, boardAmongOthers(42));
    const std::map<std::string, std::string> before = snapshot(system.root());

    std::string output;
    int code = -1;
    {
      ScopedDriveMap drives{{'C', system.root().string()}};
      ScopedWorkingDir here(system.workDir());
      std::FILE* out = std::tmpfile();
      ASSERT_NE(out, nullptr);
      code = listPending(testEnv(), out);
      output = readAll(out);
      std::fclose(out);
    }
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(splitLines(output), c.output);
    EXPECT_EQ(snapshot(system.root()), before);
  }
}

}  // namespace
}  // namespace norvask::testing
