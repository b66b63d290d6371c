// SCAN against the built executable: where the *.MSG bad-echo board is
// looked for, by GEcho's revision; damaged messages; AREA: lines wider than
// a screen line.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "autocreate/jam_e2e_fixture.h"
#include "autocreate/scan_fixture.h"

namespace norvask::testing {
namespace {

TEST(ScanE2eTest, TheMsgBoardIsTheRecordsPathFromRevision3OnElseTheOlderSetupsDirectories) {
  struct Case {
    const char* name;
    std::uint8_t revision;
    const char* legacyDirectory;
    const char* createdTag;  // the tag of the board that was read, "" for none
    int exitCode;
    const char* mentioned;  // on standard error
  };
  const Case cases[] = {
      {"revision 3: the record's path", 3, "C:\\GECHO\\OLDBAD\\", "FROM.RECORD.PATH", 1, ""},
      {"revision 2: the setup's bad-echo directory", 2, "C:\\GECHO\\OLDBAD\\", "FROM.OLD.DIRECTORY",
       1, ""},
      {"revision 2 without one: the netmail directory", 2, "", "FROM.NETMAIL", 1, ""},
      {"the directory is missing", 2, "C:\\GECHO\\GONE\\", "", 201, "C:\\GECHO\\GONE\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScanSystem system;
    system.setup = defaultHostSetup(c.revision);
    system.setup.legacyBadEchoDirectory = c.legacyDirectory;
    system.config.areaTemplate = areaRecord("", BaseType::kPassthru, 0);
    system.write();
    system.makeDir("GECHO/OLDBAD");
    // Each candidate holds a message; only the chosen one's tag is created.
    writeMsgFiles(system.path("GECHO/BAD"), {echoMessage("FROM.RECORD.PATH", kAllowed)});
    writeMsgFiles(system.path("GECHO/OLDBAD"), {echoMessage("FROM.OLD.DIRECTORY", kAllowed)});
    writeMsgFiles(system.path("GECHO/NETMAIL"), {echoMessage("FROM.NETMAIL", kAllowed)});

    const ProcessResult r = runScan(system);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    const std::vector<std::string> created = logTextsStartingWith(system, "Processing AREA:");
    if (*c.createdTag == '\0') {
      EXPECT_TRUE(created.empty());
      EXPECT_NE(r.err.find(c.mentioned), std::string::npos) << r.err;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
      EXPECT_EQ(logTextsStartingWith(system, "Fatal error ("),
                (std::vector<std::string>{"Fatal error (201)"}));
    } else {
      EXPECT_EQ(created, (std::vector<std::string>{"Processing AREA:" + std::string(c.createdTag) +
                                                   " from 2:5020/2"}));
    }
  }
}

TEST(ScanE2eTest, DamagedMessagesInTheBoardDoNotStopTheScan) {
  ScanSystem system;
  system.config.areaTemplate = areaRecord("", BaseType::kPassthru, 0);
  system.writeWith({echoMessage("BEFORE.DAMAGE", kAllowed)});
  const auto put = [&](const char* name, const std::string& bytes) {
    Bytes b(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) b[i] = static_cast<std::byte>(bytes[i]);
    writeBytes(system.path(std::string("GECHO/BAD/") + name), b);
  };
  put("2.MSG", "");                     // empty
  put("3.MSG", std::string(100, 'h'));  // shorter than a header
  put("4.MSG", std::string(190, '\0') + "AREA:NO.END\rFROM: 2:5020/2\rno zero byte");
  put("5.MSG",
      std::string(190, '\0') + std::string(5000, 'x') + "\rAREA:AFTER.LONG.LINE\rFROM: 2:5020/2\r");
  writeMsgFiles(system.path("GECHO/BAD"), {echoMessage("AFTER.DAMAGE", kAllowed)});

  const ProcessResult r = runScan(system);
  EXPECT_EQ(r.exitCode, 1) << r.err;
  std::vector<std::string> tags;
  for (const StoredArea& a : readAreaFile(system)) tags.push_back(a.record.tag.str());
  EXPECT_EQ(tags, (std::vector<std::string>{"BADECHO", "BEFORE.DAMAGE", "NO.END", "AFTER.LONG.LINE",
                                            "AFTER.DAMAGE"}));
}

// An AREA: line is read whole however wide it is: a line over 79 columns
// (the longest tag an area record holds, behind blanks or before them)
// gives its whole tag, and the line after it its sender.
TEST(ScanE2eTest, AnAreaLineWiderThan79ColumnsGivesItsWholeTagAndTheSenderAfterIt) {
  const std::string tag = "A.TAG.OF.FIFTY.CHARACTERS." + std::string(24, 'X');
  ASSERT_EQ(tag.size(), 50u);
  const std::string blanks(30, ' ');
  struct Case {
    const char* name;
    bool jam;  // else *.MSG
    std::string areaText;
  };
  const Case cases[] = {
      {"*.MSG, blanks before the tag", false, blanks + tag},
      {"*.MSG, blanks after the tag", false, tag + blanks},
      {"JAM, blanks before the tag", true, blanks + tag},
      {"JAM, blanks after the tag", true, tag + blanks},
  };
  const NetAddress sender = address(2, 5020, 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_GT(std::string("AREA:").size() + c.areaText.size(), 79u);
    ScanSystem system;
    system.config.allowedNodes[1] = sender;
    system.config.areaTemplate = areaRecord("", BaseType::kPassthru, 0);
    const BoardMessage echo = echoMessage(c.areaText, sender);
    if (c.jam) {
      constexpr const char* kBoardPath = "C:\\GECHO\\BADJAM";
      system.areas[0].record = jam_e2e::jamBadEchoRecord(0, kBoardPath);
      system.write();
      RawJamBase board;
      board.add(jam_e2e::jamBoardMessage(echo));
      board.writeTo(jam_e2e::hostPath(system, kBoardPath));
    } else {
      system.writeWith({echo});
    }

    const ProcessResult r = runScan(system);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(logTextsStartingWith(system, "Processing AREA:"),
              (std::vector<std::string>{"Processing AREA:" + tag + " from 2:5020/3"}));
    const std::vector<StoredArea> stored = readAreaFile(system);
    std::vector<std::string> tags;
    for (const StoredArea& a : stored) tags.push_back(a.record.tag.str());
    EXPECT_EQ(tags, (std::vector<std::string>{"BADECHO", tag}));
    // The sender is the new area's first export entry.
    if (stored.size() == 2 && !stored[1].exports.empty()) {
      EXPECT_EQ(stored[1].exports[0].address, sender);
    }
  }
}

// A sender line without an address (other tossers put other lines there)
// is said in the log, and by a dry run, with the address that is taken for
// it; a line with an address, also a partial one, is said nowhere.
TEST(ScanE2eTest, ASenderLineWithoutAnAddressIsLoggedWithTheAddressTaken) {
  const std::string prefix = "the line after AREA: holds no sender address";
  const std::vector<BoardMessage> board = {
      BoardMessage{{"AREA:SHORT.SENDER", "FROM:"}},
      BoardMessage{{"AREA:BLANK.SENDER", "FROM:    "}},
      BoardMessage{{"AREA:OTHER.LINE", "Hello from a tosser that writes no sender line"}},
      BoardMessage{{"AREA:PARTIAL", "FROM: 5020/2"}},
      echoMessage("GOOD", kAllowed),
      BoardMessage{{"AREA:EVIL.LINE", "\x1B]0;owned\x07\x1B[2J"}},
      // A later message of a tag the run created says nothing more.
      BoardMessage{{"AREA:GOOD", "FROM:"}},
      BoardMessage{{"AREA:LAST.LINE"}},
  };
  const std::vector<std::string> expected = {
      "Area SHORT.SENDER: " + prefix + " (\"FROM:\"); 2:5020/1 (the main address) is taken",
      "Area BLANK.SENDER: " + prefix + " (\"FROM:    \"); 2:5020/1 (the main address) is taken",
      // No number where the node goes: node 0, zone and net of the main address.
      "Area OTHER.LINE: " + prefix + " (\"Hello from a tosser that writes no sende...\"); " +
          "2:5020/0 is taken",
      // Nothing of the sender's line may act on the terminal that shows it.
      "Area EVIL.LINE: " + prefix + " (\"?]0;owned??[2J\"); 2:5020/0 is taken",
      "Area LAST.LINE: " + prefix + "; 2:5020/1 (the main address) is taken",
  };
  ScanSystem system;
  system.config.areaTemplate = areaRecord("", BaseType::kPassthru, 0);
  system.writeWith(board);

  auto env = system.environment();
  const ProcessResult dry = runNorvask(system.workDir(), {"--dry-run", "SCAN"}, env);
  EXPECT_EQ(dry.exitCode, 1) << dry.err;
  for (const std::string& line : expected)
    EXPECT_NE(dry.out.find(line + "\n"), std::string::npos) << line;

  const ProcessResult r = runScan(system);
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_EQ(logTextsStartingWith(system, "Area "), expected);
  for (const LogEntry& e : logEntries(system)) {
    if (e.text.starts_with("Area ")) {
      EXPECT_EQ(e.mark, '?') << e.text;
    }
  }
}

}  // namespace
}  // namespace norvask::testing
