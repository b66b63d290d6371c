// Byte-range locks between two processes, and the DOS handle semantics of
// open-file-description locks inside one process.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "fileio/dos_file.h"
#include "support/child_process.h"
#include "support/lock_helper.h"
#include "support/temp_dir.h"
#include "support/temp_dir_drives.h"
#include "support/test_env.h"

using norvask::testing::testEnv;

namespace norvask {
namespace {

using norvask::testing::ChildProcess;
using Clock = std::chrono::steady_clock;

class LockTest : public ::testing::Test {
 protected:
  LockTest() : drives_({{'C', dir_.str()}}) {
    dir_.writeFile("MSGINFO.BBS", std::string(512, 'x'));
    savedRetries_ = testEnv().retries().tries;
    savedWait_ = testEnv().retries().lockWaitMs;
  }
  ~LockTest() override {
    testEnv().retries().tries = savedRetries_;
    testEnv().retries().lockWaitMs = savedWait_;
  }

  std::string hostFile() const { return dir_.sub("MSGINFO.BBS"); }

  // Starts a holder of [offset, offset + length) and waits for its word.
  std::unique_ptr<ChildProcess> holder(uint32_t offset, uint32_t length, const char* kind,
                                       int releaseAfterMs = -1) {
    std::vector<std::string> args{norvask::testing::kLockHolderSwitch, hostFile(),
                                  std::to_string(offset), std::to_string(length), kind};
    if (releaseAfterMs >= 0) args.push_back(std::to_string(releaseAfterMs));
    auto child = std::make_unique<ChildProcess>(norvask::testing::selfExecutable(), args);
    std::string line;
    EXPECT_TRUE(child->readLine(line, 10000));
    EXPECT_EQ(line, "locked");
    return child;
  }

  std::string probe(uint32_t offset, uint32_t length) {
    auto result =
        norvask::testing::runProcess(norvask::testing::selfExecutable(),
                                     {norvask::testing::kLockHolderSwitch, hostFile(),
                                      std::to_string(offset), std::to_string(length), "probe"},
                                     {}, {}, 10000);
    return result.out.substr(0, result.out.find('\n'));
  }

  void openShared(DosFile& f, uint8_t mode = kOpenReadWriteDenyNone) {
    ASSERT_EQ(bindFile(f, "C:\\msginfo.bbs"), 0);
    ASSERT_EQ(openRetry(testEnv(), f, mode, 1), 0);
  }

  norvask::testing::ScopedTempDir dir_{"locks"};
  norvask::testing::ScopedDriveMap drives_;
  uint16_t savedRetries_;
  uint16_t savedWait_;
};

TEST_F(LockTest, RangeHeldByAnotherProcessGivesLockViolationAfterAllRetries) {
  auto child = holder(406, 1, "ofd");
  DosFile f;
  openShared(f);
  testEnv().retries().tries = 5;
  testEnv().retries().lockWaitMs = 20;
  auto start = Clock::now();
  EXPECT_EQ(lockRegion(f, 406, 1), 33);
  // Five tries, each followed by its pause (the last one too).
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(5 * 20 - 5));
  // Ranges beside the held byte are free.
  EXPECT_EQ(lockOnce(f, 405, 1), 0);
  EXPECT_EQ(lockOnce(f, 407, 10), 0);
}

TEST_F(LockTest, RangeReleasedDuringTheRetriesIsGranted) {
  auto child = holder(0, 1, "ofd", 150);
  DosFile f;
  openShared(f);
  testEnv().retries().tries = 200;
  testEnv().retries().lockWaitMs = 10;
  auto start = Clock::now();
  EXPECT_EQ(lockRegion(f, 0, 1), 0);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
  std::string line;
  EXPECT_TRUE(child->readLine(line, 10000));
  EXPECT_EQ(line, "released");
  // Now ours: the other side's probe sees it held.
  EXPECT_EQ(probe(0, 1), "held");
  EXPECT_EQ(unlockRegion(f, 0, 1), 0);
  EXPECT_EQ(probe(0, 1), "free");
}

TEST_F(LockTest, ClassicPosixLockOfAnotherProgramConflicts) {
  auto child = holder(100, 50, "posix");
  DosFile f;
  openShared(f);
  EXPECT_EQ(lockOnce(f, 120, 1), 33);
  EXPECT_EQ(lockOnce(f, 150, 1), 0);
  child->writeLine("release");
  std::string line;
  ASSERT_TRUE(child->readLine(line, 10000));
  EXPECT_EQ(lockOnce(f, 120, 1), 0);
}

TEST_F(LockTest, ReadOnlyHandleStillKeepsOthersOut) {
  auto child = holder(10, 1, "ofd");
  DosFile f;
  openShared(f, kOpenReadDenyNone);
  EXPECT_EQ(lockOnce(f, 10, 1), 33);
  EXPECT_EQ(lockOnce(f, 11, 1), 0);
  child.reset();
  EXPECT_EQ(probe(11, 1), "held");
}

// As under DOS, a lock belongs to the handle: a second handle of the same
// process is refused, and closing that second handle leaves the first
// handle's lock in place (a classic POSIX lock would be dropped by it).
TEST_F(LockTest, LockBelongsToTheHandleNotTheProcess) {
  DosFile a, b;
  openShared(a);
  openShared(b);
  ASSERT_EQ(lockOnce(a, 406, 1), 0);
  EXPECT_EQ(lockOnce(b, 406, 1), 33);
  EXPECT_EQ(closeFile(b), 0);
  EXPECT_EQ(probe(406, 1), "held");
  EXPECT_EQ(closeFile(a), 0);  // closing the handle releases its locks
  EXPECT_EQ(probe(406, 1), "free");
}

TEST_F(LockTest, RangeLockGuardUnlocksOnLeavingItsScope) {
  DosFile a, b;
  openShared(a);
  openShared(b);
  testEnv().retries().tries = 2;
  testEnv().retries().lockWaitMs = 1;
  {
    RangeLock lock(a, 0, 1);
    ASSERT_TRUE(lock.locked());
    RangeLock refused(b, 0, 1);
    EXPECT_FALSE(refused.locked());
    EXPECT_EQ(refused.status(), 33);
  }
  EXPECT_EQ(lockOnce(b, 0, 1), 0);
}

TEST_F(LockTest, EdgeCasesOfTheLockCalls) {
  DosFile f;
  EXPECT_EQ(lockRegion(f, 0, 1), kErrNotOpen);  // closed: no retries, no pause
  openShared(f);
  // A length of 0 locks nothing: another process may still take the file.
  EXPECT_EQ(lockOnce(f, 0, 0), 0);
  EXPECT_EQ(probe(0, 1000), "free");
  // Unlocking a range that is not held is harmless.
  EXPECT_EQ(unlockRegion(f, 50, 5), 0);
  // Offsets beyond 2 GiB are valid DOS offsets.
  EXPECT_EQ(lockOnce(f, 0xFFFFFFF0u, 1), 0);
  EXPECT_EQ(unlockRegion(f, 0xFFFFFFF0u, 1), 0);
}

}  // namespace
}  // namespace norvask
