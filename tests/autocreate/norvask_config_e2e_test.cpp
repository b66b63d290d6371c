// SCAN against the built executable with a NORVASK.CFG beside SETUP.NV:
// the echo lists' descriptions in the records and the AreaDef lines,
// refused tags, the cap on new areas over several runs, the Origin line,
// and a file or list that ends the run before anything is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "autocreate/scan_fixture.h"

namespace norvask::testing {
namespace {

namespace fs = std::filesystem;

// The characters go to disk as the bytes they are, with no newline or character set conversion, so
// a test chooses CR LF or bare LF and UTF-8 itself.
void writeText(const fs::path& file, const std::string& text) {
  writeBytes(file, Bytes(reinterpret_cast<const std::byte*>(text.data()),
                         reinterpret_cast<const std::byte*>(text.data()) + text.size()));
}

// The description of each new record of AREAFILE.GE, by tag.
std::map<std::string, std::string> descriptions(const GeSystem& system) {
  // Known records and the bad-echo area go in as well. If a tag came twice, the later record's
  // description would win.
  std::map<std::string, std::string> out;
  for (const StoredArea& a : readAreaFile(system))
    out[a.record.tag.str()] = a.record.description.str();
  return out;
}

// The tags of the created records, in the file's order (the bad-echo area
// and the known ones left out).
std::vector<std::string> createdTags(const GeSystem& system, std::size_t before) {
  // `before` is the number of records in the area file ahead of the run. The scan appends, so
  // whatever stands at that index or later was created since. A file with no more than `before`
  // records gives an empty list.
  std::vector<std::string> tags;
  const std::vector<StoredArea> areas = readAreaFile(system);
  for (std::size_t i = before; i < areas.size(); ++i) tags.push_back(areas[i].record.tag.str());
  return tags;
}

TEST(NorvaskConfigE2eTest, ListedTagsGetTheFirstListsDescriptionInTheRecordAndTheAreaDefLine) {
  ScanSystem system;
  // UNLISTED is in neither list and falls back to this template text, in which %V becomes the
  // program name and version.
  system.config.areaTemplate.description = "Made by %V";
  system.useAreaDefFile();
  const fs::path lists = system.makeDir("LISTS");
  // The second list is named by its host path.
  writeText(system.path("NORVASK/norvask.cfg"), "EchoList C:\\NORVASK\\FIRST.NA\r\nEchoList " +
                                                    (lists / "second.na").string() + "\r\n");
  // The tag is matched whatever its case, a tab separates as well as spaces do, and the blanks
  // after the text are dropped. The 64 x's are longer than a description may be and come back as
  // 60.
  writeText(
      system.path("NORVASK/FIRST.NA"),
      "; first list\r\nFIDO.NEWS\tNews of the net  \r\nlong.desc " + std::string(64, 'x') + "\r\n");
  // This list has bare LF line ends and UTF-8 text. The two bytes C3 A9 must be stored as the
  // single DOS code page byte 82. Its FIDO.NEWS line must lose to the one in the list named first.
  writeText(lists / "second.na", "FIDO.NEWS  Not this one\nONLY.SECOND  Caf\xC3\xA9 talk\n");
  system.writeWith({echoMessage("fido.news", kAllowed), echoMessage("ONLY.SECOND", kAllowed),
                    echoMessage("LONG.DESC", kAllowed), echoMessage("UNLISTED", kAllowed)});

  const ProcessResult r = runScan(system);
  ASSERT_EQ(r.exitCode, 1) << r.err;
  EXPECT_EQ(r.err, "");
  const std::map<std::string, std::string> d = descriptions(system);
  EXPECT_EQ(d.at("FIDO.NEWS"), "News of the net");
  EXPECT_EQ(d.at("ONLY.SECOND"), "Caf\x82 talk");
  EXPECT_EQ(d.at("LONG.DESC"), std::string(60, 'x'));
  EXPECT_EQ(d.at("UNLISTED"), "Made by Norvask 1.06");

  // The AreaDef lines are sorted by tag, not by arrival: LONG.DESC comes before ONLY.SECOND
  // although its message came later. Tags are padded to the longest one, so the 9 characters of
  // FIDO.NEWS get three blanks to line up with the 11 of ONLY.SECOND and its one blank.
  const CrLfLines defs = readCrLfLines(system.areaDefFile());
  ASSERT_EQ(defs.lines.size(), 4u);
  EXPECT_TRUE(defs.lines[0].starts_with("AreaDef FIDO.NEWS   \"News of the net\" "))
      << defs.lines[0];
  EXPECT_TRUE(defs.lines[1].starts_with("AreaDef LONG.DESC   \"" + std::string(60, 'x') + "\" "))
      << defs.lines[1];
  EXPECT_TRUE(defs.lines[2].starts_with("AreaDef ONLY.SECOND \"Caf\x82 talk\" ")) << defs.lines[2];
  EXPECT_TRUE(defs.lines[3].starts_with("AreaDef UNLISTED    \"Made by Norvask 1.06\" "))
      << defs.lines[3];
}

TEST(NorvaskConfigE2eTest, RefusedTagsGetNothingAndTheScanGoesOn) {
  ScanSystem system;
  system.useAreaDefFile();
  writeText(system.path("NORVASK/NORVASK.CFG"), "Refuse *.test ; test areas\r\nRefuse ???\r\n");
  system.writeWith({echoMessage("FIDO.TEST", kAllowed), echoMessage("ABC", kAllowed),
                    echoMessage("KEPT.AREA", kAllowed), echoMessage("ABCD", kAllowed)});
  // Taken ahead of the run, while `system.areas` describes the file as the scan will find it.
  const std::size_t before = system.areas.size();

  const ProcessResult r = runScan(system);
  ASSERT_EQ(r.exitCode, 1) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(createdTags(system, before), (std::vector<std::string>{"KEPT.AREA", "ABCD"}));
  // The index has to grow in step with the area file: one entry for each of the two records made,
  // none for a refused tag.
  EXPECT_EQ(readAreaIndex(system).size(), before + 2);
  // A refused tag must not leave a message base behind either. The base name is the tag without
  // its dot.
  EXPECT_FALSE(fs::exists(system.path("JAM/FIDOTEST.JDT")));
  EXPECT_FALSE(fs::exists(system.path("JAM/ABC.JDT")));
  const CrLfLines defs = readCrLfLines(system.areaDefFile());
  ASSERT_EQ(defs.lines.size(), 2u);
  // ABCD was created second but sorts before KEPT.AREA in this file.
  EXPECT_TRUE(defs.lines[0].starts_with("AreaDef ABCD ")) << defs.lines[0];
  // The log shows the mask in upper case, however the file spelled it. The second expected text is
  // split and ends in \x3F because two question marks followed by a closing parenthesis form a
  // trigraph, which a compiler that honours trigraphs would replace.
  EXPECT_EQ(logTextsStartingWith(system, "\xC0\xC4 Area "),
            (std::vector<std::string>{
                "\xC0\xC4 Area FIDO.TEST refused by NORVASK.CFG (Refuse *.TEST), not created",
                "\xC0\xC4 Area ABC refused by NORVASK.CFG (Refuse ?"
                "?\x3F), not created"}));
  const std::vector<fs::path> netmail = msgFilesIn(system.path("GECHO/NETMAIL"));
  ASSERT_EQ(netmail.size(), 1u);
  const std::string report = readMsgFile(netmail[0])->text;
  EXPECT_NE(report.find("KEPT.AREA"), std::string::npos);
  EXPECT_EQ(report.find("FIDO.TEST"), std::string::npos);
  // The total in the report counts created areas, so two of the four tags on the board.
  EXPECT_NE(report.find("  2 area(s)"), std::string::npos);
}

TEST(NorvaskConfigE2eTest, MaxNewAreasMakesTheFirstNewTagsAndALaterRunTheNextOnes) {
  ScanSystem system;
  system.addArea(areaRecord("KNOWN.AREA", BaseType::kPassthru, 0));
  writeText(system.path("NORVASK/NORVASK.CFG"), "MaxNewAreas 2\r\nRefuse SPAM*\r\n");
  // Known, refused, not allowed and repeated tags do not count; a deferred
  // tag is logged once however many messages it has.
  system.writeWith({echoMessage("KNOWN.AREA", kAllowed), echoMessage("SPAM.ONE", kAllowed),
                    echoMessage("NEW.ONE", kAllowed), echoMessage("STRANGE", kStranger),
                    echoMessage("NEW.ONE", kAllowed), echoMessage("NEW.TWO", kAllowed),
                    echoMessage("NEW.THREE", kAllowed), echoMessage("NEW.FOUR", kAllowed),
                    echoMessage("NEW.FIVE", kAllowed), echoMessage("NEW.FOUR", kAllowed),
                    echoMessage("NEW.FIVE", kAllowed)});
  // Two records here, the bad-echo area and KNOWN.AREA, so `createdTags` starts at the third.
  const std::size_t before = system.areas.size();
  struct Run {
    int exitCode;
    std::vector<std::string> created;  // all of them so far
    std::vector<std::string> deferred;
  };
  // The board stays as it is between runs, so progress comes from tags that have become known.
  // Five new tags under a cap of 2 are made as 2, 2 and 1, and the fourth run finds nothing to
  // create and exits with 0.
  const Run runs[] = {
      {1, {"NEW.ONE", "NEW.TWO"}, {"NEW.THREE", "NEW.FOUR", "NEW.FIVE"}},
      {1, {"NEW.ONE", "NEW.TWO", "NEW.THREE", "NEW.FOUR"}, {"NEW.FIVE"}},
      {1, {"NEW.ONE", "NEW.TWO", "NEW.THREE", "NEW.FOUR", "NEW.FIVE"}, {}},
      {0, {"NEW.ONE", "NEW.TWO", "NEW.THREE", "NEW.FOUR", "NEW.FIVE"}, {}},
  };
  std::size_t logged = 0;
  for (std::size_t i = 0; i < std::size(runs); ++i) {
    SCOPED_TRACE("run " + std::to_string(i + 1));
    // Without this the log would still hold the lines of earlier runs, and the comparison below is
    // for one run. Removing a file that does not exist is no error here.
    fs::remove(system.logFile());
    const ProcessResult r = runScan(system);
    EXPECT_EQ(r.exitCode, runs[i].exitCode) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(createdTags(system, before), runs[i].created);
    // The refusal is logged again in every run, since a refused tag never becomes known. It stands
    // first because SPAM.ONE comes before the deferred tags on the board.
    std::vector<std::string> expected = {
        "\xC0\xC4 Area SPAM.ONE refused by NORVASK.CFG (Refuse SPAM*), not created"};
    for (const std::string& tag : runs[i].deferred) {
      expected.push_back("\xC0\xC4 Area " + tag +
                         " deferred: this run made the MaxNewAreas of NORVASK.CFG; a later SCAN "
                         "creates it");
    }
    EXPECT_EQ(logTextsStartingWith(system, "\xC0\xC4 Area "), expected);
    // The refusal line is taken off, which leaves the deferred ones: 3 + 1 + 0 + 0 = 4 over the
    // runs.
    logged += expected.size() - 1;
  }
  EXPECT_EQ(logged, 4u);
}

TEST(NorvaskConfigE2eTest, TheOriginTextReplacesTheFixedOneAndIsCutToAWholeLineOf79) {
  struct Case {
    std::string setting;
    std::string line;
  };
  // The blanks around the text and the comment after it are dropped. UTF-8 letters become one code
  // page byte each, so the cut works on the stored length. In the last case " * Origin: " and "
  // (2:5020/1)" take 11 characters each, which leaves 79 - 22 = 57 of the 100 o's; the address is
  // never what gets cut.
  const Case cases[] = {
      {"Origin   The Sample BBS, Somewhere   ; comment",
       " * Origin: The Sample BBS, Somewhere (2:5020/1)"},
      {"Origin M\xC3\xBCnchen \xE2\x96\x92", " * Origin: M\x81nchen \xB1 (2:5020/1)"},
      {"Origin " + std::string(100, 'o'),
       " * Origin: " + std::string(79 - 11 - 11, 'o') + " (2:5020/1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    ScanSystem system;
    writeText(system.path("NORVASK/NORVASK.CFG"), c.setting + "\r\n");
    system.writeWith({echoMessage("NEW.AREA", kAllowed)});
    const ProcessResult r = runScan(system);
    ASSERT_EQ(r.exitCode, 1) << r.err;
    const std::vector<fs::path> netmail = msgFilesIn(system.path("GECHO/NETMAIL"));
    ASSERT_EQ(netmail.size(), 1u);
    const std::vector<std::string> lines = readMsgFile(netmail[0])->lines();
    ASSERT_FALSE(lines.empty());
    // The Origin line has to be the very last line of the message.
    EXPECT_EQ(lines.back(), c.line);
    EXPECT_LE(lines.back().size(), 79u);
  }
}

TEST(NorvaskConfigE2eTest,
     AMistakeInTheFileOrAListThatCannotBeReadEndsTheRunBeforeAnythingIsWritten) {
  struct Case {
    const char* name;
    std::string file;
    std::string err;
  };
  const Case cases[] = {
      {"unknown keyword", "; mine\r\nRefuse A*\r\n\r\nRefuze SPAM*\r\n",
       "norvask: C:\\NORVASK\\NORVASK.CFG line 4: unknown keyword \"Refuze\"; the keywords are "
       "EchoList, Refuse, MaxNewAreas, Origin; run norvask-setup check"},
      {"missing value", "EchoList\r\n",
       "norvask: C:\\NORVASK\\NORVASK.CFG line 1: EchoList has no value; give the file of an echo "
       "list; run norvask-setup check"},
      {"bad number", "maxnewareas ten\r\n",
       "norvask: C:\\NORVASK\\NORVASK.CFG line 1: MaxNewAreas \"ten\" is not a number from 1 to "
       "6500; run norvask-setup check"},
      {"a list that is not there", "Refuse X*\r\nEchoList C:\\LISTS\\GONE.NA\r\n",
       "norvask: C:\\NORVASK\\NORVASK.CFG line 2: cannot read the echo list C:\\LISTS\\GONE.NA: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScanSystem system;
    system.useAreaDefFile();
    writeText(system.path("NORVASK/NORVASK.CFG"), c.file);
    system.writeWith({echoMessage("NEW.AREA", kAllowed)});
    // Copies from before the run, to prove byte for byte that a refused configuration changes
    // neither file.
    const Bytes areaFile = readBytes(system.areaFile());
    const Bytes index = readBytes(system.areaIndexFile());
    const ProcessResult r = runScan(system);
    EXPECT_EQ(r.exitCode, 200);
    EXPECT_TRUE(r.err.starts_with(c.err)) << r.err;
    // One newline means the whole complaint is a single line, with no second message after it.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(readBytes(system.areaFile()), areaFile);
    EXPECT_EQ(readBytes(system.areaIndexFile()), index);
    EXPECT_FALSE(fs::exists(system.areaDefFile()));
    EXPECT_FALSE(fs::exists(system.path("JAM")));
    EXPECT_TRUE(msgFilesIn(system.path("GECHO/NETMAIL")).empty());
    // The log says it too: a mailer's event throws standard error away.
    EXPECT_EQ(logTextsStartingWith(system, "Fatal error ("),
              std::vector<std::string>{"Fatal error (200)"});
    // The log text is the same message without the "norvask: " in front, so it starts with the
    // file's name.
    EXPECT_EQ(logTextsStartingWith(system, "C:\\NORVASK\\NORVASK.CFG line ").size(),
              c.err.find(" line ") != std::string::npos ? 1u : 0u);
  }
}

// A list is read through at the start and read again for its descriptions
// only when a new area asks: one another program takes away meanwhile ends
// the run before that area is made, instead of giving it the template's
// description.
TEST(NorvaskConfigE2eTest, AListTakenAwayBeforeItsDescriptionsAreReadEndsTheRunWith200) {
  ScanSystem system;
  system.useAreaDefFile();
  // A bare file name is looked for in the directory of NORVASK.CFG, where the next line puts the
  // list.
  writeText(system.path("NORVASK/NORVASK.CFG"), "EchoList LIST.NA\r\n");
  writeText(system.path("NORVASK/LIST.NA"), "NEW.AREA   From the list\r\n");
  system.writeWith({echoMessage("NEW.AREA", kAllowed)});
  const Bytes areas = readBytes(system.areaFile());
  // The hook runs just before the call it is told about. The first open of the list, the read at
  // the start, goes through; the second finds the file gone. The count moves only for opens of
  // this list, as the tests before it stop the condition early.
  int opens = 0;
  const InProcessScan scan = scanInProcess(system, [&](FaultSystemCalls& f) {
    f.beforeCall = [&](Call kind, const std::string& path) {
      if (kind == Call::kOpen && path.ends_with("LIST.NA") && ++opens == 2)
        fs::remove(system.path("NORVASK/LIST.NA"));
    };
  });
  // Exactly two opens also shows that the failed one is not tried again.
  EXPECT_EQ(opens, 2);
  EXPECT_EQ(scan.code, 200);
  EXPECT_EQ(readBytes(system.areaFile()), areas);
  EXPECT_EQ(logTextsStartingWith(system, "cannot read the echo list ").size(), 1u);
}

}  // namespace
}  // namespace norvask::testing
