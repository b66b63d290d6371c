// The record of pending work on its own: what a run notes survives it, a
// line cut by a stop is passed over, a damaged file is set aside without
// losing what reads, and the file goes once every area is done.
#include "run/pending_work.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/linux_system_calls.h"
#include "support/fault_system_calls.h"
#include "support/temp_dir.h"
#include "support/temp_dir_drives.h"
#include "support/test_env.h"

namespace norvask::testing {
namespace {

class PendingWorkTest : public ::testing::Test {
 protected:
  Text recordPath() const { return Text(dir_.sub(kPendingWorkName)); }

  PendingArea area(const char* tag, const char* location = "C:\\JAM\\X") const {
    PendingArea a;
    a.tag = tag;
    a.sender = "2:5020/2";
    a.baseType = 3;
    a.location = location;
    return a;
  }

  platform::LinuxSystemCalls real_;
  FaultSystemCalls faults_{real_};
  TestEnv files_{faults_};
  ScopedTempDir dir_{"pending"};
};

TEST_F(PendingWorkTest, WhatARunNotesIsReadBackByTheNextWithItsStages) {
  {
    PendingWork work(files_);
    EXPECT_TRUE(work.load(recordPath(), true).empty());
    EXPECT_FALSE(dir_.exists(kPendingWorkName));  // nothing noted, nothing made
    ASSERT_EQ(work.noteArea(area("ONE", "C:\\JAM\\ONE")), 0);
    ASSERT_EQ(work.noteArea(area("TWO", "C:\\JAM\\TWO")), 0);
    ASSERT_EQ(work.noteStage(PendingStage::kAreaDef, {Text("ONE"), Text("TWO")}), 0);
    ASSERT_EQ(work.noteStage(PendingStage::kReport, {Text("ONE")}), 0);
    work.aboutToMake(dir_.sub("1234ABCD"));
    EXPECT_EQ(work.removeWhenDone(), 0);
    EXPECT_TRUE(dir_.exists(kPendingWorkName));  // work is left
  }
  PendingWork next(files_);
  EXPECT_TRUE(next.load(recordPath(), true).empty());
  ASSERT_EQ(next.areas().size(), 2u);
  const PendingArea* one = next.find("ONE");
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->location, Text("C:\\JAM\\ONE"));
  EXPECT_EQ(one->sender, Text("2:5020/2"));
  EXPECT_EQ(one->baseType, 3);
  EXPECT_TRUE(one->fromStoppedRun);
  EXPECT_TRUE(one->stageDone(PendingStage::kAreaDef));
  EXPECT_TRUE(one->stageDone(PendingStage::kReport));
  EXPECT_FALSE(one->stageDone(PendingStage::kAnnounce));
  EXPECT_FALSE(next.find("TWO")->stageDone(PendingStage::kReport));
  EXPECT_EQ(next.tempFiles(), std::vector<std::string>{dir_.sub("1234ABCD")});

  ASSERT_EQ(next.noteStage(PendingStage::kReport, {Text("TWO")}), 0);
  ASSERT_EQ(next.noteStage(PendingStage::kAnnounce, {Text("ONE"), Text("TWO")}), 0);
  EXPECT_FALSE(next.anyUndone());
  EXPECT_EQ(next.removeWhenDone(), 0);
  EXPECT_FALSE(dir_.exists(kPendingWorkName));
}

TEST_F(PendingWorkTest, ALineCutByAStopIsPassedOverAndTheNextNoteReplacesIt) {
  {
    PendingWork work(files_);
    work.load(recordPath(), true);
    ASSERT_EQ(work.noteArea(area("WHOLE")), 0);
  }
  const std::string whole = dir_.readFile(kPendingWorkName);
  // A stop in the middle of the second line.
  dir_.writeFile(kPendingWorkName, whole + "AREA\tCUT\t2:5020/2\t3\tC:\\JA");
  {
    PendingWork work(files_);
    EXPECT_TRUE(work.load(recordPath(), true).empty());  // no damage: a stopped writer's
    EXPECT_EQ(work.areas().size(), 1u);
    ASSERT_EQ(work.noteArea(area("AFTER", "C:\\JAM\\AFTER")), 0);
  }
  EXPECT_EQ(dir_.readFile(kPendingWorkName).find("CUT"), std::string::npos);
  PendingWork next(files_);
  EXPECT_TRUE(next.load(recordPath(), true).empty());
  EXPECT_NE(next.find("WHOLE"), nullptr);
  EXPECT_NE(next.find("AFTER"), nullptr);
  EXPECT_EQ(next.find("CUT"), nullptr);
}

TEST_F(PendingWorkTest, ADamagedFileIsSetAsideAndWhatReadsIsKept) {
  {
    PendingWork work(files_);
    work.load(recordPath(), true);
    ASSERT_EQ(work.noteArea(area("KEPT")), 0);
  }
  std::string bytes = dir_.readFile(kPendingWorkName);
  const std::string damaged = bytes + "AREA\tBROKEN\t2:5020/2\t3\tC:\\JAM\\B\t00000000\r\n";
  dir_.writeFile(kPendingWorkName, damaged);
  {
    PendingWork work(files_);
    const std::vector<std::string> problems = work.load(recordPath(), true);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("set aside as"), std::string::npos) << problems[0];
    EXPECT_NE(work.find("KEPT"), nullptr);
    EXPECT_EQ(work.find("BROKEN"), nullptr);
  }
  EXPECT_EQ(dir_.readFile(kPendingWorkSetAsideName), damaged);
  EXPECT_EQ(dir_.readFile(kPendingWorkName), bytes);
  // A look that changes nothing leaves the damaged file where it is.
  dir_.writeFile(kPendingWorkName, damaged);
  PendingWork look(files_);
  EXPECT_EQ(look.load(recordPath(), false).size(), 1u);
  EXPECT_EQ(dir_.readFile(kPendingWorkName), damaged);
}

TEST_F(PendingWorkTest, OnlyTheNotedTemporaryFilesGo) {
  // Run from a mapped drive, as a SCAN is: a host path must not be taken
  // as a path on that drive.
  ScopedDriveMap drives{{'C', dir_.str()}};
  ScopedWorkingDir here(dir_.path());
  const Text onDrive = Text("C:\\") + kPendingWorkName;
  dir_.writeFile("40DE0001", "a stopped run's");
  dir_.writeFile("07E10001", "another program's");
  dir_.writeFile("SETUP.NV", "configuration");
  {
    PendingWork work(files_);
    work.load(onDrive, true);
    work.aboutToMake(dir_.sub("40DE0001"));
    work.aboutToMake(dir_.sub("60E00001"));  // renamed into place, say
    // Not a name of the program's temporary form: never removed.
    work.aboutToMake(dir_.sub("SETUP.NV"));
  }
  PendingWork next(files_);
  next.load(onDrive, true);
  EXPECT_EQ(next.removeTempFiles(), 1);
  EXPECT_FALSE(dir_.exists("40DE0001"));
  EXPECT_TRUE(dir_.exists("07E10001"));
  EXPECT_TRUE(dir_.exists("SETUP.NV"));
  EXPECT_EQ(next.removeWhenDone(), 0);
  EXPECT_FALSE(dir_.exists(kPendingWorkName));
}

// What a stopped run noted is not known while its record cannot be read: a
// run that finishes its own work leaves the record for a later one.
TEST_F(PendingWorkTest, ARecordThatCannotBeReadIsKept) {
  {
    PendingWork stopped(files_);
    stopped.load(recordPath(), true);
    ASSERT_EQ(stopped.noteArea(area("STOPPED")), 0);
  }
  PendingWork work(files_);
  faults_.failPath(kPendingWorkName, EIO, Call::kPread);
  EXPECT_EQ(work.load(recordPath(), true).size(), 1u);
  faults_.clearFaults();
  EXPECT_FALSE(work.anyUndone());
  EXPECT_EQ(work.removeWhenDone(), 0);
  ASSERT_TRUE(dir_.exists(kPendingWorkName));
  PendingWork next(files_);
  EXPECT_TRUE(next.load(recordPath(), true).empty());
  EXPECT_NE(next.find("STOPPED"), nullptr);
}

TEST_F(PendingWorkTest, ANoteThatCannotBeWrittenSaysSo) {
  PendingWork work(files_);
  work.load(recordPath(), true);
  faults_.failPath(kPendingWorkName, ENOSPC, Call::kPwrite);
  EXPECT_NE(work.noteArea(area("FULL")), 0);
  EXPECT_EQ(work.find("FULL"), nullptr);
  work.aboutToMake(dir_.sub("ABCD1234"));
  EXPECT_NE(work.noteError(), 0);
}

}  // namespace
}  // namespace norvask::testing
