// norvask-setup check and pending against the built executable on the
// sample system: what they say, their exit codes, and that they write
// nothing at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "support/child_process.h"
#include "support/ge_system.h"
#include "support/temp_dir.h"

namespace norvask::testing {
namespace {
namespace fs = std::filesystem;

// The drive map is a parameter of its own, apart from root, so that a test can hand the tool a
// broken map while the rest of the call still points at the sample. GE and PATH are passed empty,
// so the result cannot hang on their values.
ProcessResult setupTool(const fs::path& root, const std::vector<std::string>& args,
                        const std::string& drives) {
  return runProcess(NORVASK_SETUP_EXE, args, {"NORVASK_DRIVES=" + drives, "GE=", "PATH="}, {},
                    60000, (root / "NORVASK").string());
}

// Gives the SCAN the same three variables and the same last argument as setupTool gives check, so
// that the two exit codes can be compared.
ProcessResult scanOf(const fs::path& root) {
  return runProcess(NORVASK_EXE, {"SCAN"}, {"NORVASK_DRIVES=C=" + root.string(), "GE=", "PATH="},
                    {}, 60000, (root / "NORVASK").string());
}

TEST(SystemCheckE2eTest, CheckAndPendingOnTheSampleSayWhatAScanWouldDoAndWriteNothing) {
  ScopedTempDir dir("check");
  ASSERT_EQ(runProcess(NORVASK_SETUP_EXE, {"sample", dir.str()}).exitCode, 0);
  const std::string drives = "C=" + dir.str();
  // Taken after the sample is made and before the first check. The comparison further down
  // therefore covers check and pending together, and has to come before the SCAN, which does make
  // directories.
  const auto before = treeSnapshot(dir.path());

  const ProcessResult check = setupTool(dir.path(), {"check"}, drives);
  EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
  EXPECT_NE(
      check.out.find("SETUP.NV C:\\NORVASK\\SETUP.NV (host " + dir.str() + "/NORVASK/SETUP.NV)"),
      std::string::npos)
      << check.out;
  EXPECT_NE(check.out.find("Bad-echo board Opus C:\\FIDO\\BADECHO\\, 7 messages"),
            std::string::npos)
      << check.out;
  // The text looked for runs over a line break and the indent after it, so it also holds the
  // EchoList line to its place directly below the NORVASK.CFG line.
  EXPECT_NE(check.out.find("NORVASK.CFG C:\\NORVASK\\NORVASK.CFG (host " + dir.str() +
                           "/NORVASK/NORVASK.CFG)\n         EchoList C:\\NORVASK\\ECHOLIST.NA"),
            std::string::npos)
      << check.out;
  EXPECT_NE(check.out.find("A SCAN would start."), std::string::npos) << check.out;

  const ProcessResult pending = setupTool(dir.path(), {"pending"}, drives);
  // Exit code 1 is no failure here: it goes with areas that would be created, and the SCAN below
  // ends with the same 1 once it has made them.
  EXPECT_EQ(pending.exitCode, 1) << pending.out << pending.err;
  // The directory in the two create lines is the area name without its dot, at eight letters:
  // RETRO.COMPUTING gives RETROCOM. The text after "Created " is left open. Only two of the three
  // new areas are looked for by name; the third is held by the count alone.
  for (const char* line :
       {"FIDO.NEWS from 2:450/1: create Opus area number 0 at C:\\FIDO\\ECHO\\FIDONEWS\\, "
        "description \"The weekly news of the net\" from C:\\NORVASK\\ECHOLIST.NA\n",
        "RETRO.COMPUTING from 2:450/1: create Opus area number 0 at C:\\FIDO\\ECHO\\RETROCOM\\, "
        "description \"Created ",
        "FREE.WAREZ from 2:450/1: refused by NORVASK.CFG (Refuse *.WAREZ), not created",
        "SPAM.ZONE from 2:451/66: sender not allowed, not created",
        "FIDO.SYSOP from 2:450/1: known (GEcho has the area)", "3 areas would be created."}) {
    EXPECT_NE(pending.out.find(line), std::string::npos) << line << "\n" << pending.out;
  }
  EXPECT_EQ(treeSnapshot(dir.path()), before);

  // The SCAN then does what pending said.
  const ProcessResult scan =
      runProcess(NORVASK_EXE, {"SCAN"}, {"NORVASK_DRIVES=" + drives, "GE=", "PATH="}, {}, 60000,
                 (dir.path() / "NORVASK").string());
  EXPECT_EQ(scan.exitCode, 1) << scan.err;
  EXPECT_TRUE(fs::is_directory(dir.path() / "FIDO/ECHO/FIDONEWS"));
}

TEST(SystemCheckE2eTest, HostPathsWithLettersBeyondAsciiAreShownAsTheyAre) {
  ScopedTempDir dir("check");
  // The escape \xB6 ends where it should because r is no hexadecimal digit; a letter from a to f
  // in its place would be read as part of the escape.
  const fs::path root = dir.path() / "j\xC3\xB6rg";  // "jörg" in UTF-8
  fs::create_directories(root);
  ASSERT_EQ(runProcess(NORVASK_SETUP_EXE, {"sample", root.string()}).exitCode, 0);
  const ProcessResult check = setupTool(root, {"check"}, "C=" + root.string());
  EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
  EXPECT_NE(check.out.find("C: is " + root.string() + "\n"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("(host " + root.string() + "/GECHO/SETUP.GE)"), std::string::npos)
      << check.out;
  // The ö is the bytes C3 B6. Were the path taken for code page 437 and converted once more, C3
  // would come out as a box character, whose UTF-8 begins with E2 94.
  EXPECT_EQ(check.out.find("j\xE2\x94"), std::string::npos) << check.out;  // no "j├"
}

// All cases share one sample, so each must put back what it took away before the next one starts.
TEST(SystemCheckE2eTest, CheckNamesWhatIsMissingAndEndsWithTheScansCode) {
  ScopedTempDir dir("check");
  ASSERT_EQ(runProcess(NORVASK_SETUP_EXE, {"sample", dir.str()}).exitCode, 0);
  struct Case {
    const char* name;
    const char* drives;  // "" for the sample's
    const char* removed;
    int code;
    const char* said;
  };
  // The first entry fails because it has a colon where the map wants "C=". A missing SETUP.GE
  // gives 200, a missing board directory 201.
  const Case cases[] = {
      {"bad drive entry", "C:/x", "", 200, "NORVASK_DRIVES entry \"C:/x\" cannot be read"},
      {"no SETUP.GE", "", "GECHO/SETUP.GE", 200, "PROBLEM  SETUP.GE: cannot find SETUP.GE"},
      {"no board", "", "FIDO/BADECHO", 201, "PROBLEM  bad-echo board"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Renamed, not deleted, so that the end of the loop can bring it back with its content. The
    // checks in between are EXPECT and not ASSERT: a failed one still reaches the rename back.
    if (*c.removed != '\0')
      fs::rename(dir.path() / c.removed, dir.path() / (std::string(c.removed) + ".away"));
    const ProcessResult r =
        setupTool(dir.path(), {"check"}, *c.drives ? c.drives : "C=" + dir.str());
    EXPECT_EQ(r.exitCode, c.code) << r.out;
    EXPECT_NE(r.out.find(c.said), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("A SCAN would end with exit code " + std::to_string(c.code)),
              std::string::npos)
        << r.out;
    if (*c.removed != '\0')
      fs::rename(dir.path() / (std::string(c.removed) + ".away"), dir.path() / c.removed);
  }
}

// What stands in the way of a SCAN in the sample, and where.
enum class Change { kAway, kFileThere, kDirectoryThere };
// A case lists its obstacles in the order they are applied, and may name one path twice: kAway and
// then kDirectoryThere leaves an empty directory.
struct Obstacle {
  const char* path;  // below the sample's root
  Change change;
};

void put(const fs::path& root, const Obstacle& o) {
  const fs::path at = root / o.path;
  // A directory that is already there keeps its content, as create_directories then does nothing.
  // That is why the board is emptied in two steps, with kAway first.
  if (o.change == Change::kDirectoryThere) {
    fs::create_directories(at);
    return;
  }
  // Serves both other changes: kAway ends here, and kFileThere needs the path free, since a
  // directory such as FIDO/ECHO cannot be overwritten by a file. A path that does not exist is no
  // error.
  fs::remove_all(at);
  if (o.change == Change::kFileThere) writeBytes(at, {std::byte{'x'}});
}

// check opens what a SCAN opens and makes, writing nothing, and ends with
// the code the SCAN then ends with; a SCAN refused before its first area
// leaves every file as it was (it only made its log and AreaDef file).
TEST(SystemCheckE2eTest, CheckPredictsTheScansEndAtEveryTargetAndWritesNothing) {
  constexpr const char* kLog = "NORVASK/NORVASK.LOG";
  constexpr const char* kAreaDefs = "GOLDED/AREADEF.CFG";
  // The two codes are kept apart because they differ in good cases too: with nothing in the way
  // check ends with 0, but the SCAN with 1 as it makes areas.
  struct Case {
    const char* name;
    std::vector<Obstacle> obstacles;
    int checkCode;
    int scanCode;
    std::vector<std::string> said;
  };
  // With two obstacles check names both, but the code is that of the one a SCAN meets first: a
  // blocked AreaDef file (200) wins over the announce area (201), and the report directory (201)
  // over the template (204).
  const Case cases[] = {
      {"announce area missing",
       {{"FIDO/ANNOUNCE", Change::kAway}},
       201,
       201,
       {"PROBLEM  announce area SAMPLE.ANNOUNCE at C:\\FIDO\\ANNOUNCE\\ (host ",
        "a SCAN ends with 201 before it makes the first new area"}},
      {"report directory missing",
       {{"FIDO/NETMAIL", Change::kAway}},
       201,
       201,
       {"PROBLEM  report directory C:\\FIDO\\NETMAIL\\ (host ",
        "(not opened: a SCAN stops at the report directory before it)"}},
      {"template directory blocked by a file",
       {{"FIDO/ECHO", Change::kFileThere}},
       204,
       204,
       {"PROBLEM  template Opus C:\\FIDO\\ECHO\\ (host ", "a file of that name is in the way",
        "a SCAN ends with 204"}},
      {"AreaDef file not writable",
       {{kAreaDefs, Change::kDirectoryThere}},
       200,
       200,
       {"PROBLEM  AreaDef file C:\\GOLDED\\AREADEF.CFG (host ",
        "a directory of that name is in the way", "ends with 200"}},
      {"AreaDef before the announce area, as a SCAN meets them",
       {{kAreaDefs, Change::kDirectoryThere}, {"FIDO/ANNOUNCE", Change::kAway}},
       200,
       200,
       {"PROBLEM  AreaDef file", "PROBLEM  announce area"}},
      {"the report directory before the template, as a SCAN meets them",
       {{"FIDO/NETMAIL", Change::kAway}, {"FIDO/ECHO", Change::kFileThere}},
       201,
       201,
       {"PROBLEM  report directory", "PROBLEM  template", "A SCAN would end with exit code 201."}},
      {"report directory missing, but today's board makes no area",
       {{"FIDO/NETMAIL", Change::kAway},
        {"FIDO/BADECHO", Change::kAway},
        {"FIDO/BADECHO", Change::kDirectoryThere}},
       201,
       0,
       {"PROBLEM  report directory", "Plan     no area would be created",
        "A SCAN of today's board would end with 0, as it makes no area; one that makes an area "
        "ends with exit code 201."}},
      {"the record of pending work cannot be made",
       {{"NORVASK/NORVASK.PND", Change::kDirectoryThere}},
       204,
       204,
       {"PROBLEM  record of pending work C:\\NORVASK\\NORVASK.PND (host ",
        "ends with 204 at the first new area"}},
      {"log not writable: the SCAN goes on without it",
       {{kLog, Change::kDirectoryThere}},
       0,
       1,
       {"PROBLEM  log C:\\NORVASK\\NORVASK.LOG (host ",
        "a SCAN runs without its log and says so on standard error", "A SCAN would start."}},
      {"all well",
       {},
       0,
       1,
       {"Template Opus C:\\FIDO\\ECHO\\ (host ", "Report   C:\\FIDO\\NETMAIL\\ (host ",
        "Announce area number 1 SAMPLE.ANNOUNCE (Opus) at C:\\FIDO\\ANNOUNCE\\ (host ",
        "Log      C:\\NORVASK\\NORVASK.LOG (host ", "(does not exist yet: the next SCAN makes it)",
        "Plan     3 areas would be created", "A SCAN would start."}},
  };
  // Each case gets a sample of its own, because the SCAN at its end may change the tree.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir dir("check");
    ASSERT_EQ(runProcess(NORVASK_SETUP_EXE, {"sample", dir.str()}).exitCode, 0);
    // Applied before the snapshot, so that the obstacles count as the starting state and not as
    // something check wrote.
    for (const Obstacle& o : c.obstacles) put(dir.path(), o);
    const auto before = treeSnapshot(dir.path());

    const ProcessResult check = setupTool(dir.path(), {"check"}, "C=" + dir.str());
    EXPECT_EQ(check.exitCode, c.checkCode) << check.out << check.err;
    for (const std::string& line : c.said)
      EXPECT_NE(check.out.find(line), std::string::npos) << line << "\n" << check.out;
    // Ties the word PROBLEM to the obstacles in both directions: it must appear in each case that
    // has one, even where check ends with 0 as for the log, and must be absent when all is well.
    EXPECT_EQ(check.out.find("PROBLEM") == std::string::npos, c.obstacles.empty()) << check.out;
    // An ASSERT, as the SCAN below is only a fair comparison on the tree that check saw. A failure
    // ends the whole test, not just this case.
    ASSERT_EQ(snapshotChanges(before, treeSnapshot(dir.path())), std::vector<std::string>{})
        << "check wrote";

    const ProcessResult scan = scanOf(dir.path());
    EXPECT_EQ(scan.exitCode, c.scanCode) << scan.out << scan.err;
    // Only an end with 201 is compared file by file; the cases ending with 0, 1, 200 or 204 are
    // held to their exit code alone.
    if (c.scanCode == 201) {
      // It made its log, and the AreaDef file it opens at start-up, empty.
      auto after = treeSnapshot(dir.path());
      after.erase((dir.path() / kLog).string());
      const std::string areaDefs = (dir.path() / kAreaDefs).string();
      // The AreaDef file is forgiven only if it is new and empty. One that was there before, or
      // has content, stays in the map and shows as a change. If there is none, after[areaDefs]
      // adds an empty entry, which the erase takes out again.
      if (!before.contains(areaDefs) && after[areaDefs].empty()) after.erase(areaDefs);
      EXPECT_EQ(snapshotChanges(before, after), std::vector<std::string>{})
          << "a SCAN that ended with " << c.scanCode << " changed files";
    }
  }
}

}  // namespace
}  // namespace norvask::testing
