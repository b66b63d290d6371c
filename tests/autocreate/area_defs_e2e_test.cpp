// SCAN against the built executable: the AreaDef lines GoldEd reads for the
// areas a run created, and when the AreaDef file is touched at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "autocreate/scan_fixture.h"

namespace norvask::testing {
namespace {

namespace fs = std::filesystem;

// Tests here write a host system to disk with messages on its bad-echo board, run the scan on it
// and compare the AreaDef file with lines spelled out in full. The table tests build a fresh
// system for each case, so boards, files and log entries never carry over; the two-run test keeps
// one system on purpose. Hudson boards go out in message order while lines are sorted by tag, so
// expected board numbers can look shuffled. Exit code 1 goes with created areas, 0 with none.
// Expected columns are filled with blanks on the right, and a text already as wide as its column
// stays whole.
std::string padded(std::string s, std::size_t width) {
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

// Three new tags; sorted, the longest (17 characters) comes first.
std::vector<BoardMessage> threeNewTags() {
  // With a Hudson template starting at board 7, message order gives SHORT 7, A.MUCH.LONGER.TAG 8
  // and MID.TAG 9, which the sorted lines then show as 8, 9, 7.
  return {echoMessage("SHORT", kAllowed), echoMessage("a.much.longer.tag", kAllowed),
          echoMessage("MID.TAG", kAllowed)};
}

TEST(AreaDefE2eTest, OneLinePerCreatedAreaAlignedToTheLongestTagWithGroupLocationAkaAndOrigin) {
  struct Case {
    const char* name;
    BaseType type;
    const char* templatePath;
    std::uint8_t major;
    std::uint8_t revision;
    // A letter is shown as it is; a small number is shown as # and the number plus one, so '\x02'
    // gives #3.
    char group;
    // 0 gives the main address 2:5020/1. An index past the addresses that the GEcho version keeps
    // falls back to the same address, as 40 does here and 11 does under 1.02.
    std::uint8_t akaIndex;
    // 0 takes the area's own origin; other values count the setup's origin lines from 1, so 2
    // picks origins[1].
    std::uint8_t originIndex;
    const char* ownOrigin;
    // Expected pieces.
    const char* groupText;
    const char* typeName;
    // Paths are filled to 51 characters and Hudson boards to 3. The directory or base name is the
    // tag without its dots, cut to eight characters: A.MUCH.LONGER.TAG becomes AMUCHLON.
    std::vector<std::string> locations;  // in the sorted order of the tags
    const char* aka;
    // Empty when the chosen origin is empty: the line then ends at (Loc), without a pair of empty
    // quotes.
    const char* originTail;  // after " (Loc)"
  };
  const std::string msg = "C:\\MSG\\";
  const Case cases[] = {
      {"*.MSG, GEcho 1.03: group letter, aka 2, own origin",
       BaseType::kFido,
       "C:\\MSG\\",
       1,
       3,
       'C',
       2,
       0,
       "Own origin line",
       "C",
       "Opus",
       {padded(msg + "AMUCHLON\\", 51), padded(msg + "MIDTAG\\", 51), padded(msg + "SHORT\\", 51)},
       "2:5020/1.7",
       " \"Own origin line\""},
      {"JAM, GEcho 1.20: numeric group, aka beyond the table, origin line 2",
       BaseType::kJam,
       "C:\\JAM\\",
       1,
       20,
       '\x02',
       40,
       2,
       "Own origin line",
       "#3",
       "JAM",
       {padded("C:\\JAM\\AMUCHLON", 51), padded("C:\\JAM\\MIDTAG", 51),
        padded("C:\\JAM\\SHORT", 51)},
       "2:5020/1",
       " \"Second origin line\""},
      {"Hudson, GEcho 1.19: group letter, own origin empty",
       BaseType::kHudson,
       "",
       1,
       19,
       'A',
       0,
       0,
       "",
       "A",
       "Hudson",
       {"8  ", "9  ", "7  "},
       "2:5020/1",
       ""},
      {"*.MSG, GEcho 2.00: group 0 is #1",
       BaseType::kFido,
       "C:\\MSG\\",
       2,
       0,
       '\x00',
       1,
       0,
       "",
       "#1",
       "Opus",
       {padded(msg + "AMUCHLON\\", 51), padded(msg + "MIDTAG\\", 51), padded(msg + "SHORT\\", 51)},
       "3:333/3",
       ""},
      {"GEcho 1.02 keeps 11 addresses: aka 11 is beyond them",
       BaseType::kHudson,
       "",
       1,
       2,
       'B',
       11,
       0,
       "",
       "B",
       "Hudson",
       {"8  ", "9  ", "7  "},
       "2:5020/1",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScanSystem system;
    system.setup = defaultHostSetup(c.revision);
    system.setup.majorVersion = c.major;
    // These entries differ from the main address, so the line shows which one was used. If the
    // 1.02 case did not check its index against the kept addresses, 4:444/4 would appear.
    system.setup.akas[1] = address(3, 333, 3);
    system.setup.akas[2] = address(2, 5020, 1, 7);
    system.setup.akas[11] = address(4, 444, 4);  // kept only with the extension block
    system.setup.origins[1] = "Second origin line";
    AreaRecord& t = system.config.areaTemplate;
    // This replaces the whole template, so the single fields must be set after it.
    t = areaRecord("", c.type, 7, c.templatePath);
    t.description = "Made by %V";
    t.group = c.group;
    t.akaIndex = c.akaIndex;
    t.originIndex = c.originIndex;
    t.origin = c.ownOrigin;
    system.useAreaDefFile();
    system.writeWith(threeNewTags());

    const ProcessResult r = runScan(system);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const CrLfLines file = readCrLfLines(system.areaDefFile());
    EXPECT_FALSE(file.unterminated);
    const char* tags[] = {"A.MUCH.LONGER.TAG", "MID.TAG", "SHORT"};
    std::vector<std::string> expected;
    for (int i = 0; i < 3; ++i) {
      // The template's %V comes out as the program's name and version. The version is literal
      // here, so a new one needs this text changed too.
      expected.push_back("AreaDef " + padded(tags[i], 17) + " \"Made by Norvask 1.06\" " +
                         c.groupText + " Echo " + c.typeName + " " + c.locations[i] + " " + c.aka +
                         " (Loc)" + c.originTail);
    }
    EXPECT_EQ(file.lines, expected);
    // One log entry covers the run, not one for each of its three lines.
    EXPECT_EQ(logTextsStartingWith(system, "GoldEd AreaDef files is updated").size(), 1u);
  }
}

TEST(AreaDefE2eTest, TheFileIsAppendedToAndOnlyWrittenWhenAreasOfABaseTypeWereCreated) {
  struct Case {
    const char* name;
    bool configured;
    const char* existing;  // nullptr: no file before the run
    BaseType type;
    std::vector<BoardMessage> board;
    const char* expected;  // nullptr: no file after the run
    // True when a run with the file configured created an area, even a pass-through one that adds
    // no line.
    bool logged;
    int exitCode;
  };
  // Neither message makes an area: the first tag is already in the area file and the second comes
  // from a sender who is not allowed.
  const std::vector<BoardMessage> known = {echoMessage("FIDO.SYSOP", kAllowed),
                                           echoMessage("NEW.TAG", kStranger)};
  const Case cases[] = {
      {"not configured",
       false,
       nullptr,
       BaseType::kHudson,
       {echoMessage("NEW.TAG", kAllowed)},
       nullptr,
       false,
       1},
      {"nothing created: made empty at start-up", true, nullptr, BaseType::kHudson, known, "",
       false, 0},
      {"nothing created: kept as it was", true, "; areas\r\n", BaseType::kHudson, known,
       "; areas\r\n", false, 0},
      {"pass-through areas have no line",
       true,
       nullptr,
       BaseType::kPassthru,
       {echoMessage("NEW.TAG", kAllowed)},
       "",
       true,
       1},
      {"appended after what is there",
       true,
       "; areas\r\nAreaDef OLD\r\n",
       BaseType::kHudson,
       {echoMessage("NEW.TAG", kAllowed)},
       "; areas\r\nAreaDef OLD\r\nAreaDef NEW.TAG \"\" A Echo Hudson 1   2:5020/1 (Loc)\r\n",
       true,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScanSystem system;
    // This makes FIDO.SYSOP a known tag. As a *.MSG area it uses no Hudson board, so board 1 stays
    // free for NEW.TAG.
    system.addArea(areaRecord("FIDO.SYSOP", BaseType::kFido, 0, "C:\\FIDO\\SYSOP\\"));
    system.config.areaTemplate = areaRecord("", c.type, 1, "");
    if (c.configured) system.useAreaDefFile();
    system.writeWith(c.board);
    // The text goes in as raw bytes without its terminating zero, so the file ends exactly at the
    // last CR LF and the appended line must start right there.
    if (c.existing != nullptr)
      writeBytes(system.areaDefFile(), Bytes(reinterpret_cast<const std::byte*>(c.existing),
                                             reinterpret_cast<const std::byte*>(c.existing) +
                                                 std::char_traits<char>::length(c.existing)));

    const ProcessResult r = runScan(system);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    // A missing file and an empty one are different results: a configured file is made even when
    // no area is.
    if (c.expected == nullptr) {
      EXPECT_FALSE(fs::exists(system.areaDefFile()));
    } else {
      EXPECT_EQ(readText(system.areaDefFile()), c.expected);
    }
    EXPECT_EQ(logTextsStartingWith(system, "GoldEd AreaDef files is updated").size(),
              c.logged ? 1u : 0u);
  }
}

// The longest tag has 20 characters in the first run and 8 in the second. The later lines must use
// 8, and the earlier ones must stay as they were written.
TEST(AreaDefE2eTest, EachRunAlignsItsOwnLines) {
  ScanSystem system;
  system.config.areaTemplate = areaRecord("", BaseType::kHudson, 1, "");
  system.useAreaDefFile();
  system.writeWith({echoMessage("A.LONG.FIRST.RUN.TAG", kAllowed), echoMessage("B", kAllowed)});
  ASSERT_EQ(runScan(system).exitCode, 1);
  // The first run's areas stay in place, so boards 1 and 2 are taken and the new areas get 3 and
  // 4.
  writeBadEchoBoard(system, {echoMessage("C.SECOND", kAllowed), echoMessage("D", kAllowed)});
  ASSERT_EQ(runScan(system).exitCode, 1);

  const std::string tail = " \"\" A Echo Hudson ";
  EXPECT_EQ(readCrLfLines(system.areaDefFile()).lines,
            (std::vector<std::string>{"AreaDef A.LONG.FIRST.RUN.TAG" + tail + "1   2:5020/1 (Loc)",
                                      "AreaDef " + padded("B", 20) + tail + "2   2:5020/1 (Loc)",
                                      "AreaDef C.SECOND" + tail + "3   2:5020/1 (Loc)",
                                      "AreaDef " + padded("D", 8) + tail + "4   2:5020/1 (Loc)"}));
}

// A tag one longer than the longest before it widens the column all the
// lines of the run share.
TEST(AreaDefE2eTest, ATagOneLongerThanTheLongestSoFarWidensEveryLineOfTheRun) {
  struct Made {
    const char* tag;
    int board;  // Hudson boards are taken in the order of the bad-echo board
  };
  struct Case {
    const char* name;
    std::vector<const char*> board;  // the tags, in the bad-echo board's order
    std::size_t width;
    std::vector<Made> lines;  // sorted by tag
  };
  // In the second case X comes between the long tags. LONG.TAGS must therefore be measured against
  // the longest so far, 8, and not against the last tag, 1, to end at width 9.
  const Case cases[] = {
      {"right after it", {"MID.TAG", "MID.TAGS"}, 8, {{"MID.TAG", 1}, {"MID.TAGS", 2}}},
      {"after a shorter one",
       {"LONG.TAG", "X", "LONG.TAGS"},
       9,
       {{"LONG.TAG", 1}, {"LONG.TAGS", 3}, {"X", 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScanSystem system;
    system.config.areaTemplate = areaRecord("", BaseType::kHudson, 1, "");
    system.useAreaDefFile();
    std::vector<BoardMessage> board;
    for (const char* tag : c.board) board.push_back(echoMessage(tag, kAllowed));
    system.writeWith(board);
    const ProcessResult r = runScan(system);
    EXPECT_EQ(r.exitCode, 1) << r.err;

    std::vector<std::string> expected;
    for (const Made& m : c.lines) {
      // The board number fills three characters and one more blank follows, so a one-digit board
      // stands three blanks before the address.
      expected.push_back("AreaDef " + padded(m.tag, c.width) + " \"\" A Echo Hudson " +
                         padded(std::to_string(m.board), 3) + " 2:5020/1 (Loc)");
    }
    EXPECT_EQ(readCrLfLines(system.areaDefFile()).lines, expected);
  }
}

}  // namespace
}  // namespace norvask::testing
