// SCAN against the built executable over a JAM bad-echo board: the board
// GEcho's bad-echo record names by its base type and path, at any bad-echo
// board number; the messages the board no longer holds; damaged messages;
// a board the user may read but not write.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "autocreate/jam_e2e_fixture.h"

namespace norvask::testing {
namespace {

namespace fs = std::filesystem;
using namespace jam_e2e;

constexpr const char* kBoardPath = "C:\\GECHO\\BADJAM";

std::vector<std::string> processed(const GeSystem& system) {
  return logTextsStartingWith(system, "Processing AREA:");
}

std::vector<std::string> appendedTags(const GeSystem& system, std::size_t before) {
  std::vector<std::string> tags;
  const std::vector<StoredArea> all = readAreaFile(system);
  for (std::size_t i = before; i < all.size(); ++i) tags.push_back(all[i].record.tag.str());
  return tags;
}

// A system whose bad-echo board is the JAM base at kBoardPath, numbered
// `number` in SETUP.GE and in its record, holding `board`.
void prepareJamBoard(ScanSystem& system, std::uint16_t number, const RawJamBase& board) {
  system.setup = defaultHostSetup(3, number);
  system.areas[0].record = jamBadEchoRecord(number, kBoardPath);
  system.config.areaTemplate = areaRecord("", BaseType::kPassthru, 0);
  system.write();
  board.writeTo(hostPath(system, kBoardPath));
}

TEST(JamBoardE2eTest, AJamBadEchoRecordAtAnyBoardNumberIsScannedAsJamAndOnlyRead) {
  struct Case {
    const char* name;
    std::uint16_t number;
  };
  // 7 lies among the Hudson boards: the record's base type decides.
  const Case cases[] = {
      {"board 0", 0},     {"board 7", 7},         {"board 256", 256},
      {"board 300", 300}, {"board 65535", 65535},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScanSystem system;
    RawJamBase board;
    board.add(jamBoardMessage(echoMessage("FIDO.DEV-NEWS", kAllowed)));
    board.add(jamBoardMessage({{"No area line in this one.", "FROM: 2:5020/2"}}));
    board.add(jamBoardMessage(echoMessage("  net.talk  ", address(2, 5020, 3), "Body.")));
    board.add(jamBoardMessage(echoMessage("FIDO.DEV-NEWS", kAllowed)));
    system.config.allowedNodes[1] = address(2, 5020, 3);
    prepareJamBoard(system, c.number, board);
    const auto before = filesBelow(system.path("GECHO"));

    const ProcessResult r = runScan(system);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(processed(system),
              (std::vector<std::string>{"Processing AREA:FIDO.DEV-NEWS from 2:5020/2",
                                        "Processing AREA:NET.TALK from 2:5020/3"}));
    EXPECT_EQ(appendedTags(system, 1), (std::vector<std::string>{"FIDO.DEV-NEWS", "NET.TALK"}));
    // Nothing of the board changed: no header info, last-read record or
    // lock byte written back.
    const auto after = filesBelow(system.path("GECHO"));
    for (const char* ext : {".JHR", ".JDT", ".JDX", ".JLR"}) {
      const fs::path file = jamFile(hostPath(system, kBoardPath), ext);
      ASSERT_TRUE(after.contains(file)) << file;
      EXPECT_EQ(after.at(file), before.at(file)) << file;
    }
  }
}

TEST(JamBoardE2eTest, MessagesTheBoardNoLongerHoldsCreateNothingAndAnEmptyRecipientIsNoGap) {
  ScanSystem system;
  RawJamBase board(100);
  board.add(jamBoardMessage(echoMessage("FIRST.LIVE", kAllowed)));
  // Deleted by its header alone, as JAM programs delete: the index record
  // stays live.
  JamRawMessage deleted = jamBoardMessage(echoMessage("DELETED.BY.HEADER", kAllowed));
  deleted.attribute |= kJamAttrDeleted;
  board.add(deleted);
  // Deleted by its index record (both fields all ones).
  JamRawMessage removed = jamBoardMessage(echoMessage("REMOVED.FROM.INDEX", kAllowed));
  removed.removed = true;
  board.add(removed);
  // No recipient: its index CRC is all ones, its header offset real.
  JamRawMessage noRecipient = jamBoardMessage(echoMessage("NO.RECIPIENT", kAllowed));
  std::erase_if(noRecipient.subfields,
                [](const auto& s) { return s.first == kJamSubRecipientName; });
  board.add(noRecipient);
  board.add(jamBoardMessage(echoMessage("LAST.LIVE", kAllowed)));
  prepareJamBoard(system, 0, board);
  ASSERT_EQ(readLe32(readText(jamFile(hostPath(system, kBoardPath), ".JDX")), 3 * 8), 0xFFFFFFFFu);

  const ProcessResult r = runScan(system);
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_EQ(appendedTags(system, 1),
            (std::vector<std::string>{"FIRST.LIVE", "NO.RECIPIENT", "LAST.LIVE"}));
  EXPECT_EQ(processed(system).size(), 3u);
}

TEST(JamBoardE2eTest, DamagedMessagesInAJamBoardEndCleanlyAndTheScanGoesOn) {
  struct Damage {
    const char* name;
    void (*apply)(JamRawMessage&);
  };
  const Damage damages[] = {
      {"text far past the .JDT file", [](JamRawMessage& m) { m.textOffset = 0x7FFFFF00; }},
      {"text length near 2^32", [](JamRawMessage& m) { m.textLength = 0xFFFFFFF0; }},
      {"subfield length near 2^32", [](JamRawMessage& m) { m.subfieldLength = 0xFFFFFFF8; }},
      {"a last subfield claiming 2^32 - 1 bytes",
       [](JamRawMessage& m) { m.rawSubfieldBytes = le16(kJamSubKludge) + le16(0) + le32(~0u); }},
      {"header offset past the .JHR file", [](JamRawMessage& m) { m.indexOffset = 0x7FFFFFF0; }},
      {"header offset inside the header info", [](JamRawMessage& m) { m.indexOffset = 12; }},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    ScanSystem system;
    RawJamBase board;
    board.add(jamBoardMessage(echoMessage("BEFORE.DAMAGE", kAllowed)));
    JamRawMessage damaged = jamBoardMessage(echoMessage("DAMAGED", kAllowed));
    d.apply(damaged);
    board.add(damaged);
    board.add(jamBoardMessage(echoMessage("AFTER.DAMAGE", kAllowed)));
    prepareJamBoard(system, 0, board);
    const ProcessResult r = runScan(system);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const std::vector<std::string> tags = appendedTags(system, 1);
    ASSERT_GE(tags.size(), 2u);
    EXPECT_EQ(tags.front(), "BEFORE.DAMAGE");
    EXPECT_EQ(tags.back(), "AFTER.DAMAGE");
    EXPECT_LE(tags.size(), 3u);
  }
}

TEST(JamBoardE2eTest, AJamBoardTheUserMayReadButNotWriteIsScanned) {
  ScanSystem system;
  RawJamBase board;
  board.add(jamBoardMessage(echoMessage("READ.ONLY.BOARD", kAllowed)));
  prepareJamBoard(system, 300, board);
  for (const char* ext : {".JHR", ".JDT", ".JDX", ".JLR"}) {
    fs::permissions(jamFile(hostPath(system, kBoardPath), ext),
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  }
  // As root the kernel would open the files for writing all the same: the
  // fault layer refuses it as it refuses another user.
  const InProcessScan run =
      scanInProcess(system, [](FaultSystemCalls& f) { f.refuseWritableOpens("BADJAM", EACCES); });
  EXPECT_EQ(run.code, 1) << run.console;
  EXPECT_EQ(appendedTags(system, 1), (std::vector<std::string>{"READ.ONLY.BOARD"}));
}

TEST(JamBoardE2eTest, AMissingJamBoardEndsWith201NamingIt) {
  ScanSystem system;
  prepareJamBoard(system, 300, RawJamBase());
  for (const char* ext : {".JHR", ".JDT", ".JDX", ".JLR"})
    fs::remove(jamFile(hostPath(system, kBoardPath), ext));

  const ProcessResult r = runScan(system);
  EXPECT_EQ(r.exitCode, 201) << r.err;
  EXPECT_NE(r.err.find(kBoardPath), std::string::npos) << r.err;
  EXPECT_EQ(readAreaFile(system).size(), 1u);
  // A scan makes no base where the board should be.
  EXPECT_FALSE(fs::exists(jamFile(hostPath(system, kBoardPath), ".JHR")));
}

}  // namespace
}  // namespace norvask::testing
