// SCAN against the built executable: new areas of every template type from a
// *.MSG bad-echo board, as AREAFILE.GE and AREAFILE.GEX hold them afterwards;
// the names, boards and numbers they get; the tags that create nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "autocreate/scan_fixture.h"

namespace norvask::testing {
namespace {

namespace fs = std::filesystem;

// Log texts are matched as exact bytes; 0xC0 and 0xC4 are line-drawing characters in code page
// 437. The leading blank of this one counts, because creationLog matches it from the start of the
// line, and the tests add the number and type after the '#'.
constexpr const char* kCreatedMark = " \xC0 Created area number: #";
constexpr const char* kRefusal = "\xC0\xC4 Don`t allowed auto-creation from this node";
constexpr const char* kInvalid = "\xC0\xC4 Invalid area tag, not created";

std::string text(const Text& t) { return t.str(); }

// The log lines area creation writes, in order, with their level marks.
std::vector<std::string> creationLog(const GeSystem& system) {
  std::vector<std::string> out;
  for (const LogEntry& e : logEntries(system)) {
    // Keeps the line that opens an area and the line that gives its outcome: refusals and invalid
    // tags both begin with C0 C4, creations with kCreatedMark. Other lines of the run drop out, so
    // a test can compare the whole list for equality.
    if (e.text.starts_with("Processing AREA:") || e.text.starts_with("\xC0\xC4") ||
        e.text.starts_with(kCreatedMark)) {
      // The mark goes in front so that a wrong level fails the comparison too: the tests expect
      // '~' on opening and created lines and '?' on refusals and invalid tags.
      out.push_back(std::string(1, e.mark) + " " + e.text);
    }
  }
  return out;
}

// The records the run appended after the `before` records it started with.
std::vector<StoredArea> appended(const GeSystem& system, std::size_t before) {
  std::vector<StoredArea> all = readAreaFile(system);
  // Equal sizes mean that nothing was added. A file that became shorter ends here as well, since
  // begin() + before would then lie past end().
  if (all.size() <= before) return {};
  return std::vector<StoredArea>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
}

// Tags in file order, which is the order of creation because new records go to the end.
std::vector<std::string> appendedTags(const GeSystem& system, std::size_t before) {
  std::vector<std::string> tags;
  for (const StoredArea& a : appended(system, before)) tags.push_back(text(a.record.tag));
  return tags;
}

// Gives the fields that creation must carry over, the reserved bytes among them, recognisable
// values, so that a whole-record comparison shows when one gets lost. The tag stays empty because
// each new area brings its own.
AreaRecord richTemplate(BaseType type, std::uint16_t areaNumber, std::string_view path) {
  AreaRecord t = areaRecord("", type, areaNumber, path);
  t.description = "New area";
  t.origin = "Own origin line";
  t.group = 'C';
  t.originIndex = 0;
  t.akaIndex = 1;
  t.reserved228 = 0x28;
  t.reserved231 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  t.reserved243 = 0x43;
  return t;
}

// Sends one new tag through each of the four template types and checks the places where the result
// shows: the record, its export list, the index entry, the log and the directory tree. The areas
// that were there before must come out unchanged.
TEST(AreaCreationE2eTest, EveryTemplateTypeAppendsTheTemplateRecordItsExportListAndItsIndexEntry) {
  struct Case {
    const char* name;
    BaseType type;
    std::uint16_t templateNumber;
    const char* expectedPath;
    std::uint16_t expectedNumber;
    const char* createdLine;
    const char* madeDirectory;  // under the root, "" for none
  };
  // The name is FIDO.DEV-NEWS without the dot, cut to 8 characters: FIDODEV-. *.MSG uses it as a
  // directory and JAM as a base name, while pass-through and Hudson keep the template's path and
  // make no directory. The template's number 7 survives for Hudson alone, where it is a free
  // board; JAM starts at 201 and the other two get 0.
  const Case cases[] = {
      {"pass-through", BaseType::kPassthru, 7, "C:\\ECHO\\", 0, "0(Passthru)", ""},
      {"*.MSG", BaseType::kFido, 7, "C:\\ECHO\\FIDODEV-\\", 0, "0(Opus)", "ECHO/FIDODEV-"},
      {"Hudson", BaseType::kHudson, 7, "C:\\ECHO\\", 7, "7(Hudson)", ""},
      {"JAM", BaseType::kJam, 7, "C:\\ECHO\\FIDODEV-", 201, "201(JAM)", "ECHO"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScanSystem system;
    system.config.areaTemplate = richTemplate(c.type, c.templateNumber, "C:\\ECHO\\");
    system.config.exportList[0] = ExportEntry{address(9, 9, 9), 0};  // replaced by the sender
    system.config.exportList[1] = ExportEntry{address(2, 5020, 3), 0};
    system.config.exportList[2] = ExportEntry{address(2, 5020, 4, 1), 3};
    system.config.exportList[3] = ExportEntry{address(2, 5020, 5), 1};
    system.config.exportList[4] = ExportEntry{address(2, 5020, 6), 1};  // beyond exportCount 4
    system.addArea(areaRecord("FIDO.SYSOP", BaseType::kFido, 0, "C:\\FIDO\\SYSOP\\"));
    // The blanks around the tag and its mixed case are deliberate: the record, the log line and
    // the index CRC are all expected to use the trimmed, upper-case FIDO.DEV-NEWS.
    system.writeWith({echoMessage("  fido.Dev-News  ", kAllowed)});
    const std::vector<StoredArea> before = readAreaFile(system);
    // Read after the system is written and before the run, so that the old index can be compared
    // with the start of the new one.
    const Bytes indexBefore = readBytes(system.areaIndexFile());

    const ProcessResult r = runScan(system);
    // 1 is the code of a run that completed and created areas; the run in
    // ATagStoredInAnotherCaseIsTheSameArea, which creates none, ends with 0.
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.err, "");

    const std::vector<StoredArea> all = readAreaFile(system);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].record, before[0].record);
    EXPECT_EQ(all[1].record, before[1].record);

    const StoredArea& made = all[2];
    // Starts from the template and changes the three fields that creation sets, so that the full
    // comparison below covers everything else in the record. The single-field checks before it
    // only make a failure easier to read.
    AreaRecord expected = system.config.areaTemplate;
    expected.tag = "FIDO.DEV-NEWS";
    expected.path = c.expectedPath;
    expected.areaNumber = c.expectedNumber;
    EXPECT_EQ(text(made.record.tag), "FIDO.DEV-NEWS");
    EXPECT_EQ(text(made.record.path), c.expectedPath);
    EXPECT_EQ(made.record.areaNumber, c.expectedNumber);
    EXPECT_EQ(made.record, expected);

    ASSERT_EQ(made.exports.size(), 4u);
    EXPECT_EQ(made.exports[0].address, kAllowed);
    // The sender replaces the template's entry 0, 9:9/9, and carries the flag value 8. Entries 1
    // to 3 must keep the template's addresses and flags, here 0, 3 and 1.
    EXPECT_EQ(made.exports[0].flags, 8);
    EXPECT_EQ(made.exports[1].address, address(2, 5020, 3));
    EXPECT_EQ(made.exports[1].flags, 0);
    EXPECT_EQ(made.exports[2].address, address(2, 5020, 4, 1));
    EXPECT_EQ(made.exports[2].flags, 3);
    EXPECT_EQ(made.exports[3].address, address(2, 5020, 5));
    EXPECT_EQ(made.exports[3].flags, 1);

    const Bytes index = readBytes(system.areaIndexFile());
    // Must hold before the next check: std::equal with three iterators reads as many bytes from
    // index as indexBefore has, without looking at where index ends.
    ASSERT_EQ(index.size(), indexBefore.size() + AreaIndexEntry::kEncodedSize);
    EXPECT_TRUE(std::equal(indexBefore.begin(), indexBefore.end(), index.begin()));
    const std::vector<AreaIndexEntry> entries = readAreaIndex(system);
    const AreaIndexEntry& entry = entries.back();
    EXPECT_EQ(entry.crc, indexCrc("FIDO.DEV-NEWS"));
    EXPECT_EQ(entry.areaNumber, c.expectedNumber);
    EXPECT_EQ(entry.recordOffset, made.offset);
    // The new record lies behind the 6-byte file header and two records of 244 bytes with 4 export
    // entries of 9 bytes each: 6 + 2 * 280 = 566.
    EXPECT_EQ(made.offset, 6u + 2u * (244u + 4u * 9u));

    EXPECT_EQ(creationLog(system),
              (std::vector<std::string>{"~ Processing AREA:FIDO.DEV-NEWS from 2:5020/2",
                                        std::string("~ ") + kCreatedMark + c.createdLine}));
    if (*c.madeDirectory != '\0') {
      EXPECT_TRUE(fs::is_directory(system.path(c.madeDirectory))) << c.madeDirectory;
    } else {
      EXPECT_FALSE(fs::exists(system.path("ECHO")));
    }
  }
}

// Varies the sizes in the file header and leaves the template type alone, because the place of
// each record and the length of its export list follow from that header.
TEST(AreaCreationE2eTest, TheExportListFollowsTheFileHeaderAndTheRecordIsPaddedToItsRecordSize) {
  struct Case {
    std::uint16_t recordSize;
    std::uint16_t exportCount;
  };
  // For {250, 3} the stride is 250 + 27 = 277, so the file has 6 + 554 = 560 bytes, the new record
  // starts at 283 and its padding is bytes 527 to 532. {244, 0} has no export list at all, and
  // {244, 351} reads one entry beyond index 349, the last one filled here.
  const Case cases[] = {{244, 0}, {244, 2}, {250, 3}, {244, 351}};
  for (const Case& c : cases) {
    SCOPED_TRACE("recordSize " + std::to_string(c.recordSize) + ", exportCount " +
                 std::to_string(c.exportCount));
    ScanSystem system;
    system.areaHeader = AreaFileHeader{6, c.recordSize, c.exportCount};
    system.config.exportList[1] = ExportEntry{address(2, 5020, 3), 0};
    system.config.exportList[349] = ExportEntry{address(2, 5020, 349), 4};
    system.writeWith({echoMessage("NEW.AREA", kAllowed)});

    const ProcessResult r = runScan(system);
    EXPECT_EQ(r.exitCode, 1) << r.err;

    const std::size_t stride = c.recordSize + 9u * c.exportCount;
    const Bytes file = readBytes(system.areaFile());
    ASSERT_EQ(file.size(), 6u + 2u * stride);
    const std::size_t at = 6u + stride;
    // The bytes between the 244-byte record and recordSize must be zero. With a recordSize of 244
    // there are none and the loop does not run.
    for (std::size_t i = 244; i < c.recordSize; ++i)
      EXPECT_EQ(file[at + i], std::byte{0}) << "byte " << i;

    const std::vector<StoredArea> all = readAreaFile(system);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(text(all[1].record.tag), "NEW.AREA");
    const std::vector<ExportEntry>& ex = all[1].exports;
    ASSERT_EQ(ex.size(), c.exportCount);
    for (std::size_t i = 0; i < ex.size(); ++i) {
      SCOPED_TRACE("entry " + std::to_string(i + 1));
      // Entries the template leaves unset are expected empty with flags 0, index 350 of the
      // longest list included. The entry at index 349 can be seen with exportCount 351 alone, as
      // the shorter lists end long before it.
      ExportEntry want{};
      if (i == 0) want = ExportEntry{kAllowed, 8};
      if (i == 1) want = ExportEntry{address(2, 5020, 3), 0};
      if (i == 349) want = ExportEntry{address(2, 5020, 349), 4};
      EXPECT_EQ(ex[i].address, want.address);
      EXPECT_EQ(ex[i].flags, want.flags);
    }
    EXPECT_EQ(readAreaIndex(system).back().recordOffset, at);
  }
}

// Runs each case on a fresh system with one message, so that the files already on disk and the tag
// alone decide the name. An empty expectedPath stands for a name that cannot be predicted, and
// then its form is checked.
TEST(AreaCreationE2eTest, BaseNamesComeFromTheTagAndJamNamesSkipOnPastTakenBases) {
  struct Case {
    const char* name;
    BaseType type;
    const char* templatePath;
    std::vector<std::string> existingFiles;  // under the root
    const char* tag;
    const char* expectedPath;  // "" for a system-made name
    const char* directory;     // under the root, made by the run
  };
  // Dots, digits and '+' are dropped from the tag: A.1+B!C$D(E) leaves AB!C$D(E), cut to AB!C$D(E.
  // When a JAM name is taken, the 8-character window moves on by one: FIDODEV-, then IDODEV-N,
  // then DODEV-NE. AB allows two tries, AB and B. A name counts as taken for a file with a base
  // extension in either case, but not for IDODEV-N without an extension.
  const Case cases[] = {
      {"JAM: the first 8 allowed characters",
       BaseType::kJam,
       "C:\\JAM\\",
       {},
       "FIDO.DEV-NEWS",
       "C:\\JAM\\FIDODEV-",
       "JAM"},
      {"JAM: first name taken",
       BaseType::kJam,
       "C:\\JAM\\",
       {"JAM/FIDODEV-.JDT"},
       "FIDO.DEV-NEWS",
       "C:\\JAM\\IDODEV-N",
       "JAM"},
      {"JAM: first name taken in lower case",
       BaseType::kJam,
       "C:\\JAM\\",
       {"JAM/fidodev-.jdt"},
       "FIDO.DEV-NEWS",
       "C:\\JAM\\IDODEV-N",
       "JAM"},
      {"JAM: two names taken",
       BaseType::kJam,
       "C:\\JAM\\",
       {"JAM/FIDODEV-.JDT", "JAM/IDODEV-N.JDT"},
       "FIDO.DEV-NEWS",
       "C:\\JAM\\DODEV-NE",
       "JAM"},
      {"JAM: any file of a base takes its name",
       BaseType::kJam,
       "C:\\JAM\\",
       {"JAM/FIDODEV-.JHR", "JAM/IDODEV-N"},
       "FIDO.DEV-NEWS",
       "C:\\JAM\\IDODEV-N",
       "JAM"},
      {"JAM: every try taken",
       BaseType::kJam,
       "C:\\JAM\\",
       {"JAM/AB.JDT", "JAM/B.JDT"},
       "AB",
       "",
       "JAM"},
      {"JAM: allowed punctuation kept",
       BaseType::kJam,
       "C:\\JAM\\",
       {},
       "A.1+B!C$D(E)",
       "C:\\JAM\\AB!C$D(E",
       "JAM"},
      // No name from the tag: the system makes one at once (a base named
      // only by its directory would be "C:\JAM\.JHR").
      {"JAM: digits only", BaseType::kJam, "C:\\JAM\\", {}, "12345", "", "JAM"},
      {"JAM: directories made",
       BaseType::kJam,
       "C:\\BASES\\JAM\\",
       {},
       "NET.TALK",
       "C:\\BASES\\JAM\\NETTALK",
       "BASES/JAM"},
      {"*.MSG: a directory of 8 characters",
       BaseType::kFido,
       "C:\\MSG\\",
       {},
       "FIDO.DEV-NEWS",
       "C:\\MSG\\FIDODEV-\\",
       "MSG/FIDODEV-"},
      {"*.MSG: the directory may exist",
       BaseType::kFido,
       "C:\\MSG\\",
       {"MSG/FIDODEV-/1.MSG"},
       "FIDO.DEV-NEWS",
       "C:\\MSG\\FIDODEV-\\",
       "MSG/FIDODEV-"},
      // A directory of its own, never the template's directory itself.
      {"*.MSG: digits only", BaseType::kFido, "C:\\MSG\\", {}, "12345", "", "MSG"},
      {"*.MSG: parents made",
       BaseType::kFido,
       "C:\\ECHO\\NEW\\",
       {},
       "SHORT",
       "C:\\ECHO\\NEW\\SHORT\\",
       "ECHO/NEW/SHORT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScanSystem system;
    system.config.areaTemplate = areaRecord("", c.type, 0, c.templatePath);
    system.writeWith({echoMessage(c.tag, kAllowed)});
    for (const std::string& f : c.existingFiles) {
      fs::create_directories(system.path(f).parent_path());
      writeBytes(system.path(f), Bytes(1, std::byte{'x'}));
    }

    const ProcessResult r = runScan(system);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const std::vector<StoredArea> made = appended(system, 1);
    // The record before it is the bad-echo board the system starts with. The check stops the test
    // when nothing was created, because made[0] is read next.
    ASSERT_EQ(made.size(), 1u);
    const std::string path = text(made[0].record.path);
    if (*c.expectedPath != '\0') {
      EXPECT_EQ(path, c.expectedPath);
    } else {
      if (c.type == BaseType::kFido) {
        // ASSERT, not EXPECT: the next line cuts 8 characters out of the path after the 7 of
        // "C:\MSG\", which makes sense only when the path has this form.
        ASSERT_TRUE(std::regex_match(path, std::regex(R"(C:\\MSG\\[0-9A-F]{8}\\)"))) << path;
        EXPECT_TRUE(fs::is_directory(system.path("MSG/" + path.substr(7, 8)))) << path;
      } else {
        // Reached by both JAM cases without an expected path: all names from the tag taken, and a
        // tag of digits that leaves no name. At least one character is required, so the bare
        // directory does not match.
        EXPECT_TRUE(std::regex_match(path, std::regex(R"(C:\\JAM\\[0-9A-Z_]{1,8})"))) << path;
        // The file that reserved the name is gone again.
        EXPECT_FALSE(fs::exists(system.path("JAM/" + path.substr(7)))) << path;
      }
    }
    // For a *.MSG area with a system-made name this is the parent directory; the area's own one
    // was checked above.
    EXPECT_TRUE(fs::is_directory(system.path(c.directory))) << c.directory;
  }
}

// The first of two new tags hits a directory that cannot be made. The run must end there, so
// neither tag gets a record or an index entry, and THIRD does not get its turn although nothing
// blocks it in the first case.
TEST(AreaCreationE2eTest, ADirectoryThatCannotBeMadeEndsTheRunWith204AfterTheAreasBeforeIt) {
  struct Case {
    const char* name;
    BaseType type;
    const char* templatePath;
    const char* blockingFile;  // under the root, "" for none
    const char* mentioned;
  };
  // A plain file stands where a directory is needed: in the first case at the area's own
  // directory, in the second at the directory that would hold the base. The third needs no such
  // file because drive Q: leads nowhere.
  const Case cases[] = {
      {"*.MSG: a file where the directory goes", BaseType::kFido, "C:\\MSG\\", "MSG/SECOND",
       "C:\\MSG\\SECOND\\"},
      {"JAM: a file where the base directory goes", BaseType::kJam, "C:\\JAM\\DEEP\\", "JAM/DEEP",
       "C:\\JAM\\DEEP\\"},
      {"*.MSG: a drive that is not mapped", BaseType::kFido, "Q:\\MSG\\", "", "Q:\\MSG\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScanSystem system;
    system.config.areaTemplate = areaRecord("", c.type, 0, c.templatePath);
    system.config.allowedNodes[1] = kStranger;
    // The first message makes the blocking file's directory only for the
    // cases whose first area may succeed.
    system.writeWith({echoMessage("SECOND", kAllowed), echoMessage("THIRD", kAllowed)});
    if (*c.blockingFile != '\0') writeBytes(system.path(c.blockingFile), Bytes(1, std::byte{'x'}));

    const ProcessResult r = runScan(system);
    EXPECT_EQ(r.exitCode, 204) << r.err;
    EXPECT_NE(r.err.find(c.mentioned), std::string::npos) << r.err;
    // The message has to name the area as well as the directory, so that the sysop can tell which
    // tag ended the run.
    EXPECT_NE(r.err.find("SECOND"), std::string::npos) << r.err;
    EXPECT_TRUE(appended(system, 1).empty());
    // One entry, the bad-echo board's: a failed creation must not leave an index entry without a
    // record.
    EXPECT_EQ(readAreaIndex(system).size(), 1u);
    EXPECT_EQ(logTextsStartingWith(system, "Fatal error ("),
              (std::vector<std::string>{"Fatal error (204)"}));
    EXPECT_EQ(logTextsStartingWith(system, "Created new areas: "),
              (std::vector<std::string>{"Created new areas: 0"}));
    // The run ends before a report is written, so the netmail directory holds no message.
    EXPECT_TRUE(msgFilesIn(system.path("GECHO/NETMAIL")).empty());
  }
}

// Same failure as above, but with an area that succeeds before it. FIRST must keep its record and
// index entry and be counted, as the failure does not undo earlier work.
TEST(AreaCreationE2eTest, AreasCreatedBeforeAFailingOneStayAndAreCounted) {
  ScanSystem system;
  system.config.areaTemplate = areaRecord("", BaseType::kFido, 0, "C:\\MSG\\");
  // Set so that the empty file checked at the end means something: FIRST was created, yet its
  // AreaDef line is not written when the run ends early.
  system.useAreaDefFile();
  system.writeWith({echoMessage("FIRST", kAllowed), echoMessage("SECOND", kAllowed)});
  writeBytes(system.path("MSG/SECOND"), Bytes(1, std::byte{'x'}));

  const ProcessResult r = runScan(system);
  EXPECT_EQ(r.exitCode, 204) << r.err;
  EXPECT_EQ(appendedTags(system, 1), (std::vector<std::string>{"FIRST"}));
  // Two entries: the bad-echo board and FIRST.
  EXPECT_EQ(readAreaIndex(system).size(), 2u);
  EXPECT_EQ(logTextsStartingWith(system, "Created new areas: "),
            (std::vector<std::string>{"Created new areas: 1"}));
  // The scan ended before the AreaDef lines and the report.
  EXPECT_EQ(readText(system.areaDefFile()), "");
  EXPECT_TRUE(msgFilesIn(system.path("GECHO/NETMAIL")).empty());
}

// The search for a board starts at the template's board, or at 1 when that is 0, and ends at 200.
// It passes over boards that are excluded or used by a Hudson area, and it does not go back to
// lower ones.
TEST(AreaCreationE2eTest, HudsonAreasTakeTheFirstFreeBoardFromTheTemplatesBoardOn) {
  struct Case {
    const char* name;
    std::uint16_t templateBoard;
    std::vector<std::uint8_t> excluded;   // SETUP.NV's excludedBoards
    std::vector<std::uint16_t> existing;  // Hudson areas of AREAFILE.GE
    int tags;                             // new tags in the board
    std::vector<std::uint16_t> boards;    // boards the created areas got
    int exitCode;
  };
  // Boards 1 to 199, which leaves 200 as the one free board. The counter is an int and is narrowed
  // for each entry.
  std::vector<std::uint8_t> allBut200;
  for (int b = 1; b < 200; ++b) allBut200.push_back(static_cast<std::uint8_t>(b));
  // With template board 3 and boards 3 and 4 taken, the area gets 5. With 199 excluded and 200 in
  // use a search from 199 finds nothing and the run ends with 202, even though the lower boards
  // are free. In the allBut200 case the first tag takes 200 and the second one ends the run.
  const Case cases[] = {
      {"the template's board", 3, {}, {}, 1, {3}, 1},
      {"excluded boards skipped", 3, {3, 4}, {}, 1, {5}, 1},
      {"boards of existing Hudson areas skipped", 3, {}, {3, 4}, 1, {5}, 1},
      {"boards below the template's are not used", 3, {}, {}, 2, {3, 4}, 1},
      {"board 0 starts at 1", 0, {}, {}, 1, {1}, 1},
      {"board 0 starts at 1, 1 taken", 0, {1}, {}, 1, {2}, 1},
      {"board 200 is the last; the next area ends the run", 1, allBut200, {}, 2, {200}, 202},
      {"nothing free from the template's board on", 199, {199}, {200}, 1, {}, 202},
      {"a template board above 200", 201, {}, {}, 1, {}, 202},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScanSystem system;
    system.config.areaTemplate = areaRecord("", BaseType::kHudson, c.templateBoard);
    for (std::uint8_t b : c.excluded) system.config.excludeBoard(b);
    for (std::uint16_t b : c.existing) {
      system.addArea(areaRecord("HUDSON." + std::to_string(b), BaseType::kHudson, b));
    }
    std::vector<BoardMessage> board;
    for (int i = 0; i < c.tags; ++i)
      board.push_back(echoMessage("NEW.AREA" + std::to_string(i + 1), kAllowed));
    system.writeWith(board);
    const std::size_t before = system.areas.size();

    const ProcessResult r = runScan(system);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    // The tags are numbered from 1, so the one that found no board is one above the number of
    // areas made: NEW.AREA2 after one area on board 200, NEW.AREA1 when there was none.
    if (c.exitCode == 202) {
      EXPECT_NE(r.err.find("NEW.AREA" + std::to_string(c.boards.size() + 1)), std::string::npos)
          << r.err;
    }
    std::vector<std::uint16_t> boards;
    for (const StoredArea& a : appended(system, before)) {
      boards.push_back(a.record.areaNumber);
      // Index entries stand in the order of the records. The board was just pushed, so before +
      // boards.size() - 1 is this area's place: with one area before the run, the first new one is
      // entry 1.
      EXPECT_EQ(readAreaIndex(system)[before + boards.size() - 1].areaNumber, a.record.areaNumber);
    }
    EXPECT_EQ(boards, c.boards);
  }
}

// Two areas are created in each case, so that the second search also has to see the number the
// first one took within the same run.
TEST(AreaCreationE2eTest, JamAreasTakeTheLowestFreeNumberFrom201) {
  struct Case {
    const char* name;
    std::vector<std::uint16_t> existing;  // JAM areas of AREAFILE.GE
    bool otherTypes;                      // Hudson 201 and *.MSG 202 beside them
    std::vector<std::uint16_t> numbers;   // numbers of two new areas
  };
  // The existing numbers 204, 201, 202 are out of order on purpose, so the result cannot depend on
  // the order of the records: the gap 203 goes first, then 205 because 204 is taken. Hudson 201
  // and *.MSG 202 do not block the same numbers for JAM.
  const Case cases[] = {
      {"no JAM area yet", {}, false, {201, 202}},
      {"gaps filled first", {204, 201, 202}, false, {203, 205}},
      {"numbers of other types do not count", {}, true, {201, 202}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScanSystem system;
    for (std::uint16_t n : c.existing) {
      system.addArea(areaRecord("JAM." + std::to_string(n), BaseType::kJam, n,
                                "C:\\JAM\\J" + std::to_string(n)));
    }
    if (c.otherTypes) {
      system.addArea(areaRecord("HUDSON.201", BaseType::kHudson, 201));
      system.addArea(areaRecord("MSG.202", BaseType::kFido, 202, "C:\\MSG\\202\\"));
    }
    system.writeWith({echoMessage("FIRST.NEW", kAllowed), echoMessage("SECOND.NEW", kAllowed)});
    const std::size_t before = system.areas.size();

    const ProcessResult r = runScan(system);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    std::vector<std::uint16_t> numbers;
    for (const StoredArea& a : appended(system, before)) numbers.push_back(a.record.areaNumber);
    EXPECT_EQ(numbers, c.numbers);
    const std::vector<AreaIndexEntry> index = readAreaIndex(system);
    ASSERT_EQ(index.size(), before + 2);
    EXPECT_EQ(index[before].areaNumber, c.numbers[0]);
    EXPECT_EQ(index[before + 1].areaNumber, c.numbers[1]);
  }
}

// One board holds all kinds of tags, and the log is compared line by line. A known tag leaves no
// line, a refused or invalid one leaves two and no area, and none of them keeps the messages after
// it from being handled.
TEST(AreaCreationE2eTest, KnownRepeatedRefusedAndInvalidTagsCreateNothing) {
  // The record's tag field takes 50 characters: this one fits exactly, the next is one too long.
  const std::string fifty(50, 'L');
  const std::string fiftyOne(51, 'M');
  // The second NEW.ONE is silent because the area exists by then, while SPAM is logged twice
  // because a refusal is not remembered. POINT.SENDER is refused although its node 2:5020/2 is
  // allowed. An AREA line counts only in upper case and at the start of its line, and the first
  // one wins, so FIRST.TAG is created and SECOND.TAG is not. A sender without an address becomes
  // the main address 2:5020/1; one without a zone takes zone 2.
  const std::vector<BoardMessage> board = {
      echoMessage("FIDO.SYSOP", kAllowed),  // known
      echoMessage("fido.sysop", kAllowed),  // known, other case
      echoMessage("NEW.ONE", kAllowed),     // created
      echoMessage("new.one  ", kAllowed),   // created by now
      echoMessage("SPAM", kStranger),       // refused
      echoMessage("SPAM", kStranger),       // refused again, logged again
      echoMessage("POINT.SENDER", address(2, 5020, 2, 1)),
      echoMessage("", kAllowed),           // empty tag
      echoMessage("   ", kAllowed),        // blanks only
      echoMessage(fiftyOne, kAllowed),     // does not fit the record
      echoMessage("TWO WORDS", kAllowed),  // a blank inside
      echoMessage("TAB\tTAG", kAllowed),   // a byte below 32
      echoMessage(fifty, kAllowed),        // fits exactly
      BoardMessage{{"No area line here.", "FROM: 2:5020/2", "Just text."}},
      BoardMessage{{" AREA:LEADING.BLANK", "FROM: 2:5020/2", "area:lower.case", "FROM: 2:5020/2"}},
      BoardMessage{{"\x01MSGID: 2:5020/2 12345678", "AREA:FIRST.TAG", "FROM: 2:5020/2",
                    "AREA:SECOND.TAG", "FROM: 2:5020/2"}},
      BoardMessage{{"AREA:SHORT.SENDER", "FROM:"}},    // main address: not allowed
      BoardMessage{{"AREA:NO.ZONE", "FROM: 5020/2"}},  // zone of the main address
      BoardMessage{{"AREA:LAST.LINE"}},                // sender from an empty text
  };
  ScanSystem system;
  system.config.areaTemplate = areaRecord("", BaseType::kFido, 0, "C:\\MSG\\");
  system.addArea(areaRecord("FIDO.SYSOP", BaseType::kFido, 0, "C:\\FIDO\\SYSOP\\"));
  system.writeWith(board);

  const ProcessResult r = runScan(system);
  EXPECT_EQ(r.exitCode, 1) << r.err;
  // Refused and invalid tags belong in the log; they are not errors of the run and leave stderr
  // empty.
  EXPECT_EQ(r.err, "");

  const std::string created = std::string("~ ") + kCreatedMark + "0(Opus)";
  const std::string refused = std::string("? ") + kRefusal;
  const std::string invalid = std::string("? ") + kInvalid;
  EXPECT_EQ(creationLog(system), (std::vector<std::string>{
                                     "~ Processing AREA:NEW.ONE from 2:5020/2",
                                     created,
                                     "~ Processing AREA:SPAM from 2:5020/66",
                                     refused,
                                     "~ Processing AREA:SPAM from 2:5020/66",
                                     refused,
                                     "~ Processing AREA:POINT.SENDER from 2:5020/2.1",
                                     refused,
                                     "~ Processing AREA: from 2:5020/2",
                                     invalid,
                                     "~ Processing AREA: from 2:5020/2",
                                     invalid,
                                     "~ Processing AREA:" + fiftyOne + " from 2:5020/2",
                                     invalid,
                                     "~ Processing AREA:TWO WORDS from 2:5020/2",
                                     invalid,
                                     "~ Processing AREA:TAB\tTAG from 2:5020/2",
                                     invalid,
                                     "~ Processing AREA:" + fifty + " from 2:5020/2",
                                     created,
                                     "~ Processing AREA:FIRST.TAG from 2:5020/2",
                                     created,
                                     "~ Processing AREA:SHORT.SENDER from 2:5020/1",
                                     refused,
                                     "~ Processing AREA:NO.ZONE from 2:5020/2",
                                     created,
                                     "~ Processing AREA:LAST.LINE from 2:5020/1",
                                     refused,
                                 }));
  // The two records before the run are the bad-echo board and FIDO.SYSOP. With the four new ones
  // the index below comes to 6 entries.
  EXPECT_EQ(appendedTags(system, 2),
            (std::vector<std::string>{"NEW.ONE", fifty, "FIRST.TAG", "NO.ZONE"}));
  EXPECT_EQ(readAreaIndex(system).size(), 6u);
  EXPECT_EQ(logTextsStartingWith(system, "Created new areas: "),
            (std::vector<std::string>{"Created new areas: 4"}));
}

// The limit counts active areas and not records: the file starts with 6500 records of which 6499
// are active, so LIMIT.FIRST still fits as number 6500 and LIMIT.SECOND does not.
TEST(AreaCreationE2eTest, The6500thActiveAreaIsCreatedAndTheNextEndsTheRunWith202) {
  ScanSystem system;
  system.config.areaTemplate = areaRecord("", BaseType::kPassthru, 0);
  // An export count of 0 keeps each of the thousands of records at 244 bytes.
  system.areaHeader = AreaFileHeader{6, 244, 0};
  AreaRecord unused = areaRecord("UNUSED.AREA", BaseType::kPassthru, 0);
  unused.flags = AreaRecord::kFlagUnused;
  system.addArea(unused);  // not active: does not count
  // The bad-echo board and the unused area are in the list already, so this adds AREA2 to
  // AREA6499. The current size serves as a suffix that does not repeat.
  while (system.areas.size() < 6500) {
    system.addArea(
        areaRecord("AREA" + std::to_string(system.areas.size()), BaseType::kPassthru, 0));
  }
  // 6499 active areas: the bad-echo board and 6498 others.
  system.writeWith({echoMessage("LIMIT.FIRST", kAllowed), echoMessage("LIMIT.SECOND", kAllowed),
                    echoMessage("LIMIT.THIRD", kAllowed)});

  const ProcessResult r = runScan(system);
  EXPECT_EQ(r.exitCode, 202) << r.err;
  EXPECT_NE(r.err.find("LIMIT.SECOND"), std::string::npos) << r.err;
  EXPECT_EQ(appendedTags(system, 6500), (std::vector<std::string>{"LIMIT.FIRST"}));
  // All 6500 records, the unused one included, have an index entry, and LIMIT.FIRST adds one more.
  EXPECT_EQ(readAreaIndex(system).size(), 6501u);
  // LIMIT.THIRD is not even looked at, because the run ends at LIMIT.SECOND.
  EXPECT_EQ(logTextsStartingWith(system, "Processing AREA:LIMIT.THIRD").size(), 0u);
  EXPECT_EQ(logTextsStartingWith(system, "Fatal error ("),
            (std::vector<std::string>{"Fatal error (202)"}));
  EXPECT_EQ(logTextsStartingWith(system, "Created new areas: "),
            (std::vector<std::string>{"Created new areas: 1"}));
}

}  // namespace
}  // namespace norvask::testing

namespace norvask::testing {
namespace {

// Here the stored tag is the one with lower-case letters, so it is not enough to upper-case the
// incoming tag: the tag from the file must be compared without regard to case too.
TEST(AreaCreationE2eTest, ATagStoredInAnotherCaseIsTheSameArea) {
  ScanSystem system;
  system.config.areaTemplate = areaRecord("", BaseType::kFido, 0, "C:\\MSG\\");
  system.addArea(areaRecord("Fido.Lower", BaseType::kFido, 0, "C:\\FIDO\\LOWER\\"));
  system.writeWith({echoMessage("FIDO.LOWER", kAllowed), echoMessage("fido.lower", kAllowed)});

  const ProcessResult r = runScan(system);
  // 0 because the run completed without creating an area.
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(appended(system, 2).empty());
  EXPECT_TRUE(creationLog(system).empty());
}

// The length is checked before the disk is touched, so neither a record nor a directory may
// remain. The run ends at the first tag, and AB does not get an area although its short name would
// fit.
TEST(AreaCreationE2eTest, APathLongerThanTheRecordHoldsEndsWith200BeforeAnythingIsMade) {
  struct Case {
    BaseType type;
    const char* templatePath;  // 45 characters: with an 8-character name past 50
  };
  // The template path has 43 bytes and LONGNAMES gives the 8-character name LONGNAME. That makes
  // 51 for the JAM base, and 52 for *.MSG with its closing backslash, against the 50 the record
  // holds. AB would come to 45 or 46.
  const Case cases[] = {
      {BaseType::kFido, "C:\\ECHOMAIL\\AREAS\\MADE\\BY\\THE\\TOOL\\OF\\THIS\\"},
      {BaseType::kJam, "C:\\ECHOMAIL\\AREAS\\MADE\\BY\\THE\\TOOL\\OF\\THIS\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    ScanSystem system;
    system.config.areaTemplate = areaRecord("", c.type, 0, c.templatePath);
    system.writeWith({echoMessage("LONGNAMES", kAllowed), echoMessage("AB", kAllowed)});

    const ProcessResult r = runScan(system);
    EXPECT_EQ(r.exitCode, 200) << r.err;
    EXPECT_NE(r.err.find("LONGNAMES"), std::string::npos) << r.err;
    EXPECT_TRUE(appended(system, 1).empty());
    EXPECT_FALSE(fs::exists(system.path("ECHOMAIL/AREAS/MADE/BY/THE/TOOL/OF/THIS/LONGNAME")));
  }
}

}  // namespace
}  // namespace norvask::testing
