// Loading and appending GEcho's area file, on real files of a GEcho system
// in a temporary directory, in this process.
#include "host/area_file.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "driver/program.h"
#include "host/host_setup.h"
#include "platform/console.h"
#include "run/exit_code.h"
#include "run/run_context.h"
#include "support/ge_system.h"
#include "support/temp_dir_drives.h"
#include "support/test_env.h"
#include "util/crc32.h"

namespace norvask::testing {
namespace {

// The tests build a GEcho system in system_, write it to disk, run the start-up stages on it and
// check ctx_ or the bytes of the files. load() does both the writing and the loading. To start
// from a damaged file, a test calls system_.write(), changes the file and then calls
// loadWritten(), as load() would write the damage away. The stages go from setup to area file to
// index, and appendArea works on the files they leave open. Repeated loads share one ctx_, so
// tests that check areaCount again set it to 0 first.
class AreaFileTest : public ::testing::Test {
 protected:
  AreaFileTest()
      : out_(std::tmpfile()), console_(out_, false), ctx_(testEnv(), console_, {"OTHER"}) {}
  ~AreaFileTest() override { std::fclose(out_); }

  // Writes the system and runs the start-up stages of the host files.
  void load() {
    system_.write();
    loadWritten();
  }

  // Runs the start-up stages on the files as they are on disk.
  void loadWritten() {
    // The files are looked for from the current directory, so it must be the system's work
    // directory while the stages run.
    ScopedWorkingDir here(system_.workDir());
    // A fresh copy undoes what earlier loads changed in the config, such as boards marked as
    // excluded or a replaced announcement area.
    ctx_.config = system_.config;
    loadHostSetupStage(ctx_);
    loadAreaFileStage(ctx_);
    openAreaIndexStage(ctx_);
  }

  // The tags our own reader finds when it loads the area file again.
  SortedTextList reloadedTags() {
    ctx_.areaCount = 0;
    ScopedWorkingDir here(system_.workDir());
    loadAreaFileStage(ctx_);
    closeFile(ctx_.areaFile);
    return ctx_.knownTags;
  }

  int32_t position(DosFile& file) {
    // Starts at a value that equals no file size, so a position never filled in fails the
    // comparison.
    int32_t at = -1;
    filePosition(file, at);
    return at;
  }

  // Members are built in this order and need it: the console takes out_, the drive map takes the
  // root of system_, and ctx_ takes the console.
  std::FILE* out_;
  platform::Console console_;
  GeSystem system_;
  ScopedDriveMap drives_{{'C', system_.root().string()}};
  RunContext ctx_;
};

TEST_F(AreaFileTest, LoadCollectsTagsBoardsAndNumbersAndSkipsUnusedRecords) {
  system_.addArea(areaRecord("HUDSON.FIVE", BaseType::kHudson, 5));
  system_.addArea(areaRecord("JAM.FIRST", BaseType::kJam, 201));
  system_.addArea(areaRecord("JAM.LAST", BaseType::kJam, 6700));
  system_.addArea(areaRecord("JAM.ABOVE", BaseType::kJam, 6701));  // no bit
  system_.addArea(areaRecord("JAM.BELOW", BaseType::kJam, 150));   // no bit
  system_.addArea(areaRecord("FIDO.AREA", BaseType::kFido, 0));
  system_.addArea(areaRecord("FIDO.AREA", BaseType::kFido, 0));  // the same tag twice
  AreaRecord unusedJam = areaRecord("GONE.JAM", BaseType::kJam, 202);
  // A second flag bit is set too, so the record must count as unused by that one bit and not by
  // comparing the whole value.
  unusedJam.flags = AreaRecord::kFlagUnused | 0x01;
  system_.addArea(unusedJam);
  AreaRecord unusedHudson = areaRecord("GONE.HUDSON", BaseType::kHudson, 6);
  unusedHudson.flags = AreaRecord::kFlagUnused;
  system_.addArea(unusedHudson);
  load();

  // Seven of the nine records are in use; the tag list has six because FIDO.AREA occurs twice.
  EXPECT_EQ(ctx_.areaCount, 7);
  const SortedTextList expected{"FIDO.AREA", "HUDSON.FIVE", "JAM.ABOVE",
                                "JAM.BELOW", "JAM.FIRST",   "JAM.LAST"};
  EXPECT_EQ(ctx_.knownTags, expected);
  EXPECT_TRUE(ctx_.config.boardExcluded(5));
  // Board 6 belongs to the unused Hudson record, which must not reserve it.
  EXPECT_FALSE(ctx_.config.boardExcluded(6));
  EXPECT_TRUE(ctx_.jamNumbersInUse.contains(201));
  EXPECT_TRUE(ctx_.jamNumbersInUse.contains(6700));
  EXPECT_FALSE(ctx_.jamNumbersInUse.contains(202));
  // The set's last number is 6700, held; 6701 takes none.
  EXPECT_EQ(ctx_.jamNumbersInUse.kLast, 6700);
  EXPECT_FALSE(ctx_.jamNumbersInUse.contains(6701));

  // Both files stand at their ends.
  EXPECT_EQ(position(ctx_.areaFile), static_cast<int32_t>(system_.areaFileBytes().size()));
  EXPECT_EQ(position(ctx_.areaIndexFile), static_cast<int32_t>(system_.areaIndexBytes().size()));
}

TEST_F(AreaFileTest, LaterOfTwoBadEchoRecordsWinsAndUnusedOnesCountNot) {
  system_.setup = defaultHostSetup(3, 300);  // a JAM number above 255
  AreaRecord first = areaRecord("BAD.FIRST", BaseType::kFido, 300, "C:\\BAD\\");
  first.areaKind = AreaRecord::kKindBadEcho;
  AreaRecord second = areaRecord("BAD.SECOND", BaseType::kJam, 300, "C:\\JAM\\BAD");
  second.areaKind = AreaRecord::kKindBadEcho;
  AreaRecord unused = areaRecord("BAD.UNUSED", BaseType::kHudson, 300);
  unused.areaKind = AreaRecord::kKindBadEcho;
  unused.flags = AreaRecord::kFlagUnused;
  AreaRecord otherBoard = areaRecord("BAD.OTHER", BaseType::kHudson, 44);  // board 300 & 0xFF
  otherBoard.areaKind = AreaRecord::kKindBadEcho;
  system_.addArea(first);
  system_.addArea(second);
  // Added after BAD.SECOND, these two would win if the unused flag or the high byte of the number
  // were overlooked: 300 & 0xFF is 44.
  system_.addArea(unused);
  system_.addArea(otherBoard);
  load();

  EXPECT_EQ(ctx_.badBoardNumber, 300);
  EXPECT_EQ(ctx_.badEchoKind, 3);
  EXPECT_EQ(ctx_.badEchoArea.tag, Text("BAD.SECOND"));
  EXPECT_EQ(ctx_.badEchoArea.path, Text("C:\\JAM\\BAD"));
}

TEST_F(AreaFileTest, BadEchoKindWithoutARecordFollowsTheBoardNumber) {
  struct Case {
    uint8_t revision;
    uint16_t board;
    uint8_t kind;
  };
  // From a kind preset to 2, boards 17 and 200 must turn it to 1, while 201, the first past the
  // Hudson boards, and 0 end with 2.
  const Case cases[] = {{2, 17, 1}, {3, 200, 1}, {3, 201, 2}, {2, 0, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.board);
    system_.setup = defaultHostSetup(c.revision, c.board);
    ctx_.badEchoKind = 2;
    ctx_.areaCount = 0;
    load();
    EXPECT_EQ(ctx_.badBoardNumber, c.board);
    EXPECT_EQ(ctx_.badEchoKind, c.kind);
    EXPECT_EQ(ctx_.badEchoArea, AreaRecord());
  }
}

TEST_F(AreaFileTest, AnnouncementAreaIsReplacedByTheRecordOfItsNumber) {
  // The config's copy has the number but no tag; the record with the same number 210 fills it in,
  // and 211 must not touch it.
  system_.config.announceArea = areaRecord("", BaseType::kJam, 210);
  system_.addArea(areaRecord("ANNOUNCE", BaseType::kJam, 210, "C:\\JAM\\ANNOUNCE"));
  system_.addArea(areaRecord("OTHER", BaseType::kJam, 211));
  load();
  EXPECT_EQ(ctx_.config.announceArea.tag, Text("ANNOUNCE"));
  EXPECT_EQ(ctx_.config.announceArea.path, Text("C:\\JAM\\ANNOUNCE"));
}

TEST_F(AreaFileTest, WiderRecordsAreFoundAtTheirStride) {
  // The header is 20 bytes and the stride 250 + 3 * 9 = 277, so TWO starts at 20 + 277 = 297.
  system_.areaHeader = AreaFileHeader{20, 250, 3};
  system_.addArea(areaRecord("ONE", BaseType::kJam, 201), {ExportEntry{address(2, 5020, 9), 8}});
  system_.addArea(areaRecord("TWO", BaseType::kJam, 202));
  load();
  EXPECT_EQ(ctx_.knownTags, (SortedTextList{"ONE", "TWO"}));
  EXPECT_TRUE(ctx_.jamNumbersInUse.contains(202));
}

TEST_F(AreaFileTest, AppendWritesPaddedRecordExportListAndIndexEntry) {
  struct Case {
    uint16_t recordSize;
    uint16_t exportCount;
  };
  // The strides are 244 + 18 = 262, 250 with no export list, and 244 + 3600 = 3844.
  const Case cases[] = {{244, 2}, {250, 0}, {244, 400}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recordSize * 1000 + c.exportCount);
    system_.areas.clear();
    system_.areaHeader = AreaFileHeader{6, c.recordSize, c.exportCount};
    system_.addArea(areaRecord("OLD", BaseType::kJam, 201));
    for (std::size_t i = 0; i < ToolConfig::kExportCount; ++i) {
      // Nodes count from 1, so an entry copied from the list can be told from a zeroed slot and
      // shows its place.
      system_.config.exportList[i] = ExportEntry{address(2, 5020, static_cast<uint16_t>(i + 1)), 1};
    }
    load();
    const Bytes before = readBytes(system_.areaFile());
    const Bytes indexBefore = readBytes(system_.areaIndexFile());

    AreaRecord record = areaRecord("NEW.AREA", BaseType::kJam, 202, "C:\\JAM\\NEWAREA");
    endRunOnFailure(appendArea(ctx_, record, record.tag, ctx_.config.exportList));
    closeFile(ctx_.areaFile);
    closeFile(ctx_.areaIndexFile);

    const Bytes after = readBytes(system_.areaFile());
    const std::size_t stride = c.recordSize + 9u * c.exportCount;
    ASSERT_EQ(after.size(), before.size() + stride);
    const std::span<const std::byte> added = std::span(after).subspan(before.size());
    EXPECT_EQ(AreaRecord::decodeFrom(added), record);
    for (std::size_t i = AreaRecord::kEncodedSize; i < c.recordSize; ++i)
      EXPECT_EQ(added[i], std::byte{0});
    for (std::size_t e = 0; e < c.exportCount; ++e) {
      const ExportEntry entry = ExportEntry::decodeFrom(added.subspan(c.recordSize + 9 * e));
      // A slot past the end of the config's list must be blank, so its node is 0.
      const uint16_t node = e < ToolConfig::kExportCount ? static_cast<uint16_t>(e + 1) : 0;
      ASSERT_EQ(entry.address.node, node) << e;
    }

    const Bytes index = readBytes(system_.areaIndexFile());
    ASSERT_EQ(index.size(), indexBefore.size() + 10);
    const AreaIndexEntry entry =
        AreaIndexEntry::decodeFrom(std::span(index).subspan(indexBefore.size()));
    EXPECT_EQ(entry.crc, crc32Block("NEW.AREA"));
    EXPECT_EQ(entry.areaNumber, 202);
    // The entry points at the record's first byte, which is the old length of the area file.
    EXPECT_EQ(entry.recordOffset, before.size());

    // Our own reader finds the new area where GEcho would.
    EXPECT_EQ(reloadedTags(), (SortedTextList{"NEW.AREA", "OLD"}));
  }
}

TEST_F(AreaFileTest, SetupIsTakenFromTheCurrentDirectoryThenHostDirectoryThenPathThenGe) {
  // Leaves a setup with board 0 in the host directory, the second place searched.
  load();
  const auto writeSetupWithBoard = [&](const char* dir, uint16_t board) {
    HostSetup setup = defaultHostSetup(3, board);
    Bytes b(setup.encodedSize());
    setup.encodeTo(b);
    writeBytes(system_.path(std::string(dir) + "/SETUP.GE"), b);
  };
  writeSetupWithBoard("BIN", 2);
  writeSetupWithBoard("GEDIR", 3);
  ScopedEnv path("PATH", "C:\\BIN");
  ScopedEnv ge("GE", "C:\\GEDIR");
  ScopedWorkingDir here(system_.workDir());
  struct Step {
    const char* removed;  // the copy taken away before this step
    uint16_t board;
  };
  writeSetupWithBoard("NORVASK", 1);
  // Each step removes the copy the step before it found, so the next place in the search order
  // answers: 1 from NORVASK, 0 from GECHO, 2 from BIN by PATH, 3 from GEDIR by GE.
  const Step steps[] = {{nullptr, 1}, {"NORVASK", 0}, {"GECHO", 2}, {"BIN", 3}};
  for (const Step& step : steps) {
    if (step.removed != nullptr)
      std::filesystem::remove(system_.path(std::string(step.removed) + "/SETUP.GE"));
    loadHostSetupStage(ctx_);
    EXPECT_EQ(ctx_.hostSetup.badEchoBoardNumber(), step.board)
        << (step.removed ? step.removed : "all present");
  }
}

// The exit code a stage ends the run with, or -1 when it returns.
template <typename Stage>
int endOf(Stage stage) {
  // Other exception types pass through and fail the test.
  try {
    stage();
  } catch (const FatalError& e) {
    return toInt(e.code());
  }
  return -1;
}

TEST_F(AreaFileTest, AreaFileCutAtEveryLengthLoadsItsWholeRecordsOrEndsWith200) {
  system_.addArea(areaRecord("ONE", BaseType::kJam, 201));
  system_.addArea(areaRecord("TWO", BaseType::kHudson, 7));
  load();
  const Bytes whole = readBytes(system_.areaFile());
  const std::size_t stride = system_.areaHeader.stride();
  ScopedWorkingDir here(system_.workDir());
  for (std::size_t length = 0; length <= whole.size(); ++length) {
    writeBytes(system_.areaFile(),
               Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length)));
    ctx_.areaCount = 0;
    const int end = endOf([&] { loadAreaFileStage(ctx_); });
    if (length < AreaFileHeader::kEncodedSize) {
      EXPECT_EQ(end, 200) << length;
    } else {
      EXPECT_EQ(end, -1) << length;
      // The division drops a record cut short: one byte less than the whole file gives (2 * stride
      // - 1) / stride = 1 area.
      EXPECT_EQ(ctx_.areaCount, (length - 6) / stride) << length;
    }
  }
}

// The load reads the file in blocks of 64 KiB: records that straddle a
// block's end, a header longer than its 6 bytes, a stride longer than a
// block, and a torn tail behind them all come out as record by record.
TEST_F(AreaFileTest, BlockReadsLoadEveryRecordAcrossBlockEnds) {
  struct Case {
    uint16_t headerSize;
    uint16_t recordSize;
    uint16_t exportCount;
    int areas;
  };
  // The second file is 1000 + 500 * 300 = 151000 bytes without its tail, and the third stride is
  // 244 + 7300 * 9 = 65944, 408 more than a block of 65536 bytes.
  const Case cases[] = {
      {6, 244, 4, 700},     // stride 280: 2.6 blocks, records cut by block ends
      {1000, 300, 0, 500},  // a long header and record
      {6, 244, 7300, 3},    // stride 65944: one record a block
  };
  for (const Case& c : cases) {
    system_.areas.clear();
    system_.areaHeader = AreaFileHeader{c.headerSize, c.recordSize, c.exportCount};
    SortedTextList tags;
    for (int i = 0; i < c.areas; ++i) {
      const std::string tag = "AREA." + std::to_string(i);
      system_.addArea(areaRecord(tag, BaseType::kJam, static_cast<uint16_t>(201 + i)));
      tags.insert(Text(tag));
    }
    system_.write();
    Bytes bytes = readBytes(system_.areaFile());
    const std::size_t whole = bytes.size();
    // 200 bytes are fewer than the smallest stride here, 280, so the tail can never count as a
    // record.
    bytes.resize(whole + 200, std::byte{0x5A});  // a torn tail
    writeBytes(system_.areaFile(), bytes);
    ctx_.areaCount = 0;
    loadWritten();
    EXPECT_EQ(ctx_.knownTags, tags) << c.exportCount;
    EXPECT_EQ(ctx_.areaCount, c.areas) << c.exportCount;
    // Numbers run from 201 to 200 + areas: for 700 areas, 900 is taken and 901 is not.
    EXPECT_TRUE(ctx_.jamNumbersInUse.contains(static_cast<uint16_t>(200 + c.areas)));
    EXPECT_FALSE(ctx_.jamNumbersInUse.contains(static_cast<uint16_t>(201 + c.areas)));
    ASSERT_EQ(ctx_.activeRecords.size(), static_cast<std::size_t>(c.areas));
    // Offsets count from the start of the file, so the last record starts one stride before the
    // end of the whole records.
    EXPECT_EQ(ctx_.activeRecords.back().offset, whole - system_.areaHeader.stride());
    // The file stands behind the last whole record, not behind the tail, so that an append starts
    // on the stride.
    EXPECT_EQ(position(ctx_.areaFile), static_cast<int32_t>(whole)) << c.exportCount;
    closeFile(ctx_.areaFile);
    closeFile(ctx_.areaIndexFile);
  }
}

TEST_F(AreaFileTest, AppendAfterATornTailKeepsTheStride) {
  system_.addArea(areaRecord("ONE", BaseType::kJam, 201));
  system_.write();
  Bytes torn = readBytes(system_.areaFile());
  const std::size_t whole = torn.size();
  torn.resize(whole + 100, std::byte{0x5A});  // a record cut short by a crash
  writeBytes(system_.areaFile(), torn);
  Bytes tornIndex = system_.areaIndexBytes();
  const std::size_t wholeIndex = tornIndex.size();
  tornIndex.resize(wholeIndex + 4, std::byte{0x5A});
  writeBytes(system_.areaIndexFile(), tornIndex);
  loadWritten();

  AreaRecord record = areaRecord("NEW.AREA", BaseType::kJam, 202, "C:\\JAM\\NEWAREA");
  endRunOnFailure(appendArea(ctx_, record, record.tag, ctx_.config.exportList));
  closeFile(ctx_.areaFile);
  closeFile(ctx_.areaIndexFile);

  const Bytes after = readBytes(system_.areaFile());
  // The record starts at whole, over the 100 torn bytes; appending after them would shift it off
  // the stride and make the file 100 bytes longer.
  ASSERT_EQ(after.size(), whole + system_.areaHeader.stride());
  EXPECT_EQ(AreaRecord::decodeFrom(std::span(after).subspan(whole)), record);
  const Bytes index = readBytes(system_.areaIndexFile());
  ASSERT_EQ(index.size(), wholeIndex + 10);
  EXPECT_EQ(AreaIndexEntry::decodeFrom(std::span(index).subspan(wholeIndex)).recordOffset, whole);

  EXPECT_EQ(reloadedTags(), (SortedTextList{"NEW.AREA", "ONE"}));
}

TEST_F(AreaFileTest, SetupCutShortEndsWith200UntilItsExtensionIsWhole) {
  load();
  const Bytes whole = readBytes(system_.setupFile());
  ASSERT_EQ(whole.size(), HostSetup::kEncodedSize);
  ScopedWorkingDir here(system_.workDir());
  std::vector<std::size_t> lengths{0, 1, 2, 3861, 3862, 5066, 5067, 5068, 5604, 5605};
  for (std::size_t length = 5; length < whole.size(); length += 61) lengths.push_back(length);
  for (std::size_t length : lengths) {
    writeBytes(system_.setupFile(),
               Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length)));
    const int end = endOf([&] { loadHostSetupStage(ctx_); });
    // Of the lengths tried, the full encoded size alone would be accepted; any shorter file ends
    // the run with 200.
    ASSERT_EQ(end, length < whole.size() ? 200 : -1) << length;
  }
}

TEST_F(AreaFileTest, FailedWriteOfTheNewRecordEndsWith204) {
  system_.addArea(areaRecord("OLD", BaseType::kJam, 201));
  load();
  // The area file, opened again for reading only, refuses the write.
  const Text name = ctx_.areaFile.name();
  ASSERT_EQ(bindFile(ctx_.areaFile, name), 0);
  ASSERT_EQ(openRetry(testEnv(), ctx_.areaFile, kOpenReadDenyNone, 1), 0);
  const AreaRecord record = areaRecord("NEW", BaseType::kJam, 202);
  EXPECT_EQ(
      endOf([&] { endRunOnFailure(appendArea(ctx_, record, record.tag, ctx_.config.exportList)); }),
      204);
  closeFile(ctx_.areaFile);
  // Neither file has changed, so no index entry points at a record that was not written.
  EXPECT_EQ(readBytes(system_.areaFile()), system_.areaFileBytes());
  EXPECT_EQ(readBytes(system_.areaIndexFile()), system_.areaIndexBytes());
}

// --- The index limit -----------------------------------------------------------

// An index of `entries` entries that point at no record (a run stopped in
// the middle of many new areas leaves records without their entry, GEcho's
// own areas have theirs).
Bytes indexOf(std::size_t entries) {
  Bytes bytes(entries * AreaIndexEntry::kEncodedSize);
  for (std::size_t i = 0; i < entries; ++i) {
    AreaIndexEntry entry;
    entry.crc = static_cast<uint32_t>(i);
    entry.areaNumber = 0;
    // Offset 1 lies inside the file header, where no record can begin.
    entry.recordOffset = 1;
    entry.encodeTo(std::span(bytes).subspan(i * AreaIndexEntry::kEncodedSize));
  }
  return bytes;
}

TEST_F(AreaFileTest, TheRepairIndexesOnlyWhatFitsUnder6500AndLogsTheRest) {
  struct Case {
    std::size_t entries;
    std::vector<Text> added;
    std::vector<Text> left;
  };
  // The limit is 6500: 6497 + 3 reaches it exactly, 6498 leaves room for two, and 6500 for none.
  // The areas are taken in file order, so A.THREE is the one left out when two fit.
  const std::vector<Case> cases = {
      {0, {"A.ONE", "A.TWO", "A.THREE"}, {}},
      {6497, {"A.ONE", "A.TWO", "A.THREE"}, {}},
      {6498, {"A.ONE", "A.TWO"}, {"A.THREE"}},
      {6500, {}, {"A.ONE", "A.TWO", "A.THREE"}},
  };
  const Text logName("C:\\NORVASK\\INDEX.LOG");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries);
    system_.areas.clear();
    uint16_t number = 201;
    for (const char* tag : {"A.ONE", "A.TWO", "A.THREE"}) {
      system_.addArea(areaRecord(tag, BaseType::kJam, number++));
    }
    system_.write();
    // Comes after write(), so that this index is the one on disk when the stages run.
    writeBytes(system_.areaIndexFile(), indexOf(c.entries));
    // Each case reads its own log; a missing file is no error on the first round.
    std::filesystem::remove(system_.path("NORVASK/INDEX.LOG"));
    ctx_.areaCount = 0;
    ctx_.log.openLog(logName, "today");
    loadWritten();
    ctx_.log.closeLog();
    closeFile(ctx_.areaFile);
    closeFile(ctx_.areaIndexFile);

    const std::size_t total = c.entries + c.added.size();
    EXPECT_EQ(ctx_.areaIndexEntries, total);
    EXPECT_LE(ctx_.areaIndexEntries, kMaxAreas);
    const Bytes index = readBytes(system_.areaIndexFile());
    ASSERT_EQ(index.size(), total * AreaIndexEntry::kEncodedSize);
    for (std::size_t i = 0; i < c.added.size(); ++i) {
      const auto at = (c.entries + i) * AreaIndexEntry::kEncodedSize;
      EXPECT_EQ(AreaIndexEntry::decodeFrom(std::span(index).subspan(at)).crc,
                crc32Block(c.added[i].view()));
    }
    const std::string log = readText(system_.path("NORVASK/INDEX.LOG"));
    for (const Text& tag : c.left) {
      // One line each, at level 1 ('?').
      const std::size_t at = log.find("AREAFILE.GEX entry of area " + tag.str() +
                                      ": the index is full (6500 entries)\r\n");
      // Stops here when the line is missing, as the searches below start from at.
      ASSERT_NE(at, std::string::npos) << log;
      // Finds the start of the log line; on the first line rfind gives npos, and npos + 1 wraps to
      // 0.
      const std::size_t line = log.rfind('\n', at) + 1;
      EXPECT_EQ(log.substr(line, 2), "? ") << log;
      EXPECT_NE(log.substr(line, at - line).find("Did not add the missing "), std::string::npos);
    }
    // The message must be there exactly when a tag was left out, so a case with room for all logs
    // none.
    EXPECT_EQ(log.find("Did not add") == std::string::npos, c.left.empty()) << log;

    // The next run takes the index and indexes nothing more.
    ctx_.areaCount = 0;
    // The total is unchanged even where areas were left out, as there is still no room for them.
    loadWritten();
    EXPECT_EQ(ctx_.areaIndexEntries, total);
    closeFile(ctx_.areaFile);
    closeFile(ctx_.areaIndexFile);
  }
}

TEST_F(AreaFileTest, AFullIndexTakesNoNewAreaAndADryRunCountsWhatItWouldAdd) {
  system_.addArea(areaRecord("OLD", BaseType::kJam, 201));  // without its entry
  system_.write();
  // One place is left under the limit of 6500, and the entry for OLD takes it.
  writeBytes(system_.areaIndexFile(), indexOf(6499));

  // A dry run writes nothing but counts the entry the repair would add.
  ctx_.readOnly = true;
  loadWritten();
  // The count includes the entry not written; the file itself still has 6499.
  EXPECT_EQ(ctx_.areaIndexEntries, 6500);
  closeFile(ctx_.areaFile);
  closeFile(ctx_.areaIndexFile);
  ASSERT_EQ(readBytes(system_.areaIndexFile()).size(), 6499u * AreaIndexEntry::kEncodedSize);

  ctx_.readOnly = false;
  ctx_.areaCount = 0;
  // Now the entry for OLD is written and the index is full.
  loadWritten();
  ASSERT_EQ(ctx_.areaIndexEntries, 6500);
  const Bytes areasBefore = readBytes(system_.areaFile());
  const Bytes indexBefore = readBytes(system_.areaIndexFile());
  const AreaRecord record = areaRecord("NEW", BaseType::kJam, 202);
  // The refusal must leave both files alone: a record written without room for its entry would be
  // in the area file but not in the index.
  EXPECT_EQ(
      endOf([&] { endRunOnFailure(appendArea(ctx_, record, record.tag, ctx_.config.exportList)); }),
      202);
  closeFile(ctx_.areaFile);
  closeFile(ctx_.areaIndexFile);
  EXPECT_EQ(readBytes(system_.areaFile()), areasBefore);
  EXPECT_EQ(readBytes(system_.areaIndexFile()), indexBefore);
}

TEST_F(AreaFileTest, EachEntryAddedIsCounted) {
  system_.addArea(areaRecord("OLD", BaseType::kJam, 201));
  load();
  EXPECT_EQ(ctx_.areaIndexEntries, 1);
  const AreaRecord record = areaRecord("NEW", BaseType::kJam, 202);
  // The count must follow the append, or it would no longer match the index on disk.
  endRunOnFailure(appendArea(ctx_, record, record.tag, ctx_.config.exportList));
  EXPECT_EQ(ctx_.areaIndexEntries, 2);
}
}  // namespace
}  // namespace norvask::testing
