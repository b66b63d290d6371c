// SCAN against the built executable on what the network and crashes leave:
// tags that spell DOS devices, a narrow line width, a board GEcho's area
// file does not name, records an earlier run left without their index entry.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "autocreate/scan_fixture.h"

namespace norvask::testing {
namespace {
namespace fs = std::filesystem;

// Returns the records that follow the first one, in file order. Areas put in with addArea before
// the run would be counted as new too, so this fits only tests that add none. The area file must
// hold at least one record, because erasing begin() of an empty vector is undefined.
std::vector<StoredArea> newAreas(const ScanSystem& system) {
  std::vector<StoredArea> all = readAreaFile(system);
  all.erase(all.begin());  // the bad-echo board's own record
  return all;
}

TEST(HostileInputE2eTest, TagsThatSpellADeviceGetAnotherNameAndLaterAreasAreStillMade) {
  struct Case {
    BaseType type;
    const char* templatePath;
  };
  for (const Case c : {Case{BaseType::kFido, "C:\\MSG\\"}, Case{BaseType::kJam, "C:\\JAM\\"}}) {
    SCOPED_TRACE(static_cast<int>(c.type));
    ScanSystem system;
    system.config.areaTemplate = areaRecord("", c.type, 0, c.templatePath);
    std::vector<BoardMessage> board;
    // The device names come bare, in lower case, next to punctuation and before an extension. The
    // ordinary tag stands last, so its area shows that the run went on past all the others.
    const std::vector<std::string> tags{"NUL", "nul.two", "NUL;", "~NUL",   "NUL.2024",
                                        "CON", "AUX.X",   "PRN",  "CLOCK$", "AFTER.DEVICES"};
    for (const std::string& tag : tags) board.push_back(echoMessage(tag, kAllowed));
    system.writeWith(board);

    const ProcessResult r = runScan(system);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<StoredArea> made = newAreas(system);
    // No tag may be dropped or share an area with another. This must stop the test on a mismatch,
    // since made.back() below needs a record.
    ASSERT_EQ(made.size(), tags.size());
    for (const StoredArea& a : made) {
      const std::string path = a.record.path.str();
      std::string name = path.substr(std::string(c.templatePath).size());
      if (!name.empty() && name.back() == '\\') name.pop_back();
      SCOPED_TRACE(path);
      // regex_match compares the whole name, so a name that merely contains NUL passes and only
      // the bare device name fails, in either case.
      EXPECT_FALSE(
          std::regex_match(name, std::regex("(NUL|CON|AUX|PRN|CLOCK\\$)", std::regex::icase)));
      // An empty name would pass the device check, yet it would put the area in the template
      // directory itself.
      EXPECT_FALSE(name.empty());
    }
    EXPECT_EQ(made.back().record.tag.str(), "AFTER.DEVICES");
    if (c.type == BaseType::kFido) {
      // AFTER.DEVICES without its dot, cut to eight characters, is AFTERDEV. This looks at the
      // disk, where the checks above read only the record.
      EXPECT_TRUE(fs::is_directory(system.path("MSG/AFTERDEV")));
    }
  }
}

TEST(HostileInputE2eTest, ANarrowLineWidthStillReadsTheWholeTagAndItsSender) {
  ScanSystem system;
  system.config.lineWidth = 30;
  system.config.areaTemplate = areaRecord("", BaseType::kPassthru, 0);
  // The tag has 33 characters, 38 with AREA: in front, so it cannot fit in a line of 30.
  system.writeWith({echoMessage("FIDONET.A.VERY.LONG.TAG.NAME.HERE", kAllowed)});
  const ProcessResult r = runScan(system);
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_EQ(logTextsStartingWith(system, "Processing AREA:"),
            (std::vector<std::string>{
                "Processing AREA:FIDONET.A.VERY.LONG.TAG.NAME.HERE from 2:5020/2"}));
}

TEST(HostileInputE2eTest, NoBadEchoAreaInTheAreaFileEndsWith200NotWithAScanOfTheWorkingDirectory) {
  ScanSystem system;
  system.areas.clear();  // GEcho revision 3 and no bad-echo record
  system.config.areaTemplate = areaRecord("", BaseType::kPassthru, 0);
  system.write();
  // Messages in the working directory are no board.
  writeMsgFiles(system.workDir(), {echoMessage("FROM.WORKING.DIR", kAllowed)});
  const ProcessResult r = runScan(system);
  EXPECT_EQ(r.exitCode, 200) << r.err;
  EXPECT_NE(r.err.find("AREAFILE.GE holds no bad-echo area"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("C:\\GECHO\\AREAFILE.GE"), std::string::npos) << r.err;
  EXPECT_EQ(readAreaFile(system).size(), 0u);
}

TEST(HostileInputE2eTest, ARecordLeftWithoutItsIndexEntryGetsItOnTheNextRun) {
  ScanSystem system;
  system.addArea(areaRecord("KEPT.AREA", BaseType::kJam, 201, "C:\\JAM\\KEPTAREA"));
  system.addArea(areaRecord("LOST.ENTRY", BaseType::kJam, 202, "C:\\JAM\\LOSTENTR"));
  system.config.areaTemplate = areaRecord("", BaseType::kPassthru, 0);
  // With no messages on the board no area is made, so the exit code is 0 and a change to the index
  // can only be the mended entry.
  system.writeWith({});
  // A run killed after the record, before its entry: the last entry is gone.
  Bytes index = readBytes(system.areaIndexFile());
  index.resize(index.size() - AreaIndexEntry::kEncodedSize);
  writeBytes(system.areaIndexFile(), index);

  const ProcessResult r = runScan(system);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::vector<AreaIndexEntry> entries = readAreaIndex(system);
  const std::vector<StoredArea> records = readAreaFile(system);
  ASSERT_EQ(entries.size(), records.size());
  EXPECT_EQ(entries.back().recordOffset, records.back().offset);
  EXPECT_EQ(entries.back().areaNumber, 202);
  EXPECT_EQ(entries.back().crc, indexCrc("LOST.ENTRY"));
  EXPECT_EQ(logTextsStartingWith(system, "Added the missing"),
            (std::vector<std::string>{
                "Added the missing C:\\GECHO\\AREAFILE.GEX entry of area LOST.ENTRY"}));
  // Nothing more to mend on the run after.
  EXPECT_EQ(runScan(system).exitCode, 0);
  // An equal count shows that the second run did not add the entry again.
  EXPECT_EQ(readAreaIndex(system).size(), records.size());
}

}  // namespace
}  // namespace norvask::testing
