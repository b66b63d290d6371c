// The record of pending work across runs: what a run that ended part-way
// left undone is finished by the next run, in the base it began, with no
// line or message twice; a log that cannot be written is said.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "autocreate/scan_fixture.h"
#include "run/pending_work.h"
#include "support/bad_echo_board.h"
#include "support/child_process.h"
#include "support/fault_system_calls.h"
#include "support/test_env.h"

namespace norvask::testing {
namespace {
namespace fs = std::filesystem;

int countOf(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

std::string allMessageText(const fs::path& dir) {
  std::string all;
  for (const fs::path& file : msgFilesIn(dir)) {
    if (const std::optional<MsgFile> m = readMsgFile(file)) all += m->text;
  }
  return all;
}

TEST(PendingWorkE2eTest, AreasWhoseAnnouncementWasNotStoredAreAnnouncedByTheNextRun) {
  ScanSystem system;
  system.useAreaDefFile();
  system.addArea(areaRecord("LOCAL.ANNOUNCE", BaseType::kFido, 5, "C:\\FIDO\\ANNOUNCE\\"));
  system.config.announceArea.areaNumber = 5;
  system.makeDir("FIDO/ANNOUNCE");
  system.writeWith({echoMessage("FIRST.NEW", kAllowed), echoMessage("SECOND.NEW", kAllowed)});

  // The announce area's disk is full: the areas, their AreaDef lines and the
  // report are stored, the announcement is not.
  const InProcessScan first = scanInProcess(
      system, [](FaultSystemCalls& f) { f.failPath("FIDO/ANNOUNCE", ENOSPC, Call::kPwrite); });
  ASSERT_EQ(first.code, 1);
  ASSERT_EQ(first.warnings.size(), 1u);
  EXPECT_NE(first.warnings[0].find("the announcement in area LOCAL.ANNOUNCE was not written"),
            std::string::npos)
      << first.warnings[0];
  EXPECT_TRUE(fs::exists(system.path("NORVASK/NORVASK.PND")));
  ASSERT_EQ(msgFilesIn(system.path("GECHO/NETMAIL")).size(), 1u);
  EXPECT_TRUE(msgFilesIn(system.path("FIDO/ANNOUNCE")).empty());

  // The check and the dry run show what is left, and change nothing.
  std::vector<std::string> env;
  for (const auto& [name, value] : system.environment()) env.push_back(name + "=" + value);
  const std::string record = readText(system.path("NORVASK/NORVASK.PND"));
  const ProcessResult check =
      runProcess(NORVASK_SETUP_EXE, {"check"}, env, {}, 60000, system.workDir().string());
  EXPECT_NE(check.out.find("Pending  "), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("FIRST.NEW from 2:5020/2 at C:\\JAM\\FIRSTNEW: still to do: "
                           "announcement"),
            std::string::npos)
      << check.out;
  const ProcessResult pending =
      runProcess(NORVASK_SETUP_EXE, {"pending"}, env, {}, 60000, system.workDir().string());
  EXPECT_NE(pending.out.find("SECOND.NEW from 2:5020/2: created by a stopped run; still to do: "
                             "announcement"),
            std::string::npos)
      << pending.out;
  EXPECT_EQ(readText(system.path("NORVASK/NORVASK.PND")), record);

  const ProcessResult second = runScan(system);
  EXPECT_EQ(second.exitCode, 1) << second.err;
  EXPECT_EQ(second.err, "");
  // Announced now, reported and listed in the AreaDef file once.
  const std::string announced = allMessageText(system.path("FIDO/ANNOUNCE"));
  EXPECT_EQ(countOf(announced, "FIRST.NEW"), 1);
  EXPECT_EQ(countOf(announced, "SECOND.NEW"), 1);
  EXPECT_EQ(msgFilesIn(system.path("GECHO/NETMAIL")).size(), 1u);
  const std::string defs = readText(system.areaDefFile());
  EXPECT_EQ(countOf(defs, "AreaDef FIRST.NEW "), 1) << defs;
  EXPECT_EQ(countOf(defs, "AreaDef SECOND.NEW "), 1) << defs;
  EXPECT_EQ(logTextsStartingWith(system, "Finishing area ").size(), 2u);
  EXPECT_FALSE(fs::exists(system.path("NORVASK/NORVASK.PND")));

  const ProcessResult third = runScan(system);
  EXPECT_EQ(third.exitCode, 0) << third.err;
  EXPECT_EQ(msgFilesIn(system.path("FIDO/ANNOUNCE")).size(), 1u);
  EXPECT_EQ(readText(system.areaDefFile()), defs);
}

// A run stopped while it made a JAM base leaves part of it; with the
// record naming the base as the run's own, the next run finishes that base
// instead of giving the area its second-choice name and leaving an orphan.
TEST(PendingWorkE2eTest, ABaseAStoppedRunBeganIsFinishedNotGivenASecondChoiceName) {
  struct Case {
    const char* name;
    bool recorded;
    const char* expectedPath;
  };
  const Case cases[] = {
      {"named in the record", true, "C:\\JAM\\LINUXGER"},
      {"another program's files", false, "C:\\JAM\\INUXGER"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScanSystem system;
    system.writeWith({echoMessage("LINUX.GER", kAllowed)});
    system.makeDir("JAM");
    writeBytes(system.path("JAM/LINUXGER.JDT"), Bytes());
    writeBytes(system.path("JAM/LINUXGER.JDX"), Bytes());
    if (c.recorded) {
      PendingWork work(testEnv());
      work.load(Text(system.path("NORVASK/NORVASK.PND").string()), true);
      PendingArea area;
      area.tag = "LINUX.GER";
      area.sender = "2:5020/2";
      area.baseType = baseTypeNumber(BaseType::kJam);
      area.location = "C:\\JAM\\LINUXGER";
      ASSERT_EQ(work.noteArea(area), 0);
    }

    const ProcessResult r = runScan(system);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const std::vector<StoredArea> areas = readAreaFile(system);
    ASSERT_EQ(areas.size(), 2u);
    EXPECT_EQ(areas[1].record.path.str(), c.expectedPath);
    const std::string jhr = std::string(c.expectedPath).substr(7) + ".JHR";
    EXPECT_GE(fs::file_size(system.path("JAM/" + jhr)), 1024u);
    EXPECT_FALSE(fs::exists(system.path("NORVASK/NORVASK.PND")));
  }
}

TEST(PendingWorkE2eTest, ALogThatCannotBeWrittenIsSaidOnStandardError) {
  ScanSystem system;
  system.writeWith({echoMessage("FULL.DISK", kAllowed)});
  fs::create_symlink("/dev/full", system.path("NORVASK/NORVASK.LOG"));
  const ProcessResult r = runScan(system);
  EXPECT_EQ(r.exitCode, 1);  // as the areas make it
  EXPECT_NE(r.err.find("norvask: the log C:\\NORVASK\\NORVASK.LOG could not be written"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(countOf(r.err, "\n"), 1) << r.err;
}

}  // namespace
}  // namespace norvask::testing
