// The file services on a seam that counts and fails system calls: the retry
// rules, the listing cache against other programs' changes, the buffered
// file's dirty bytes, and descriptors that must never be a standard stream.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "fileio/buffered_file.h"
#include "fileio/dos_file.h"
#include "fileio/file_helpers.h"
#include "fileio_fixture.h"
#include "platform/clock.h"
#include "support/test_env.h"

using norvask::testing::testEnv;

namespace norvask {
namespace {

using norvask::testing::Call;

class FileFaultsTest : public DriveCTest {};

TEST_F(FileFaultsTest, AccessDeniedOpensAreTriedFileRetriesTimes) {
  c_.writeFile("BUSY.DAT", "x");
  struct Case {
    uint16_t retries;
    uint64_t refusals;  // opens refused with "access denied" before one passes
    bool opens;
    uint64_t tries;
  };
  const Case cases[] = {
      {150, 1000, false, 150}, {150, 149, true, 150}, {5, 3, true, 4}, {1, 1, false, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.retries) + "/" + std::to_string(c.refusals));
    testEnv().retries().tries = c.retries;
    faults_.resetCounts();
    faults_.failNext(Call::kOpen, c.refusals, EACCES);
    DosFile f;
    ASSERT_EQ(bindFile(f, "C:\\BUSY.DAT"), 0);
    EXPECT_EQ(openRetry(testEnv(), f, 2, 1), c.opens ? 0 : 5);
    EXPECT_EQ(faults_.count(Call::kOpen), c.tries);
    closeFile(f);
    faults_.clearFaults();
  }
}

TEST_F(FileFaultsTest, MissingFileIsNotRetried) {
  DosFile f;
  ASSERT_EQ(bindFile(f, "C:\\NONE.DAT"), 0);
  faults_.resetCounts();
  EXPECT_EQ(openRetry(testEnv(), f, 2, 1), 2);
  EXPECT_EQ(faults_.count(Call::kOpen), 0u);  // the listing knows it is not there
}

TEST_F(FileFaultsTest, LockRetriesWaitOnTheRunsClockOnly) {
  c_.writeFile("BASE.DAT", "0123456789");
  DosFile f;
  ASSERT_EQ(bindFile(f, "C:\\BASE.DAT"), 0);
  ASSERT_EQ(openRetry(testEnv(), f, 2, 1), 0);
  testEnv().retries().tries = 150;
  testEnv().retries().lockWaitMs = 100;
  faults_.failNext(Call::kLock, 1000, EAGAIN);
  const uint32_t before = platform::tickCount(testEnv());
  EXPECT_EQ(lockRegion(f, 0, 1), 33);
  // 150 tries with 100 ms after each: 15 s of the run's clock, no real wait.
  EXPECT_EQ(faults_.sleptMilliseconds(), 15000u);
  EXPECT_EQ(platform::ticksToSeconds(platform::tickCount(testEnv()) - before), 15u);
  faults_.failNext(Call::kLock, 2, EAGAIN);
  EXPECT_EQ(lockRegion(f, 0, 1), 0);
  EXPECT_EQ(faults_.sleptMilliseconds(), 15200u);
}

TEST_F(FileFaultsTest, AFileAnotherProgramAddsBeforeOurCreateStaysVisible) {
  c_.writeFile("MAIL/1.MSG", "one");
  ASSERT_TRUE(fileExists(testEnv(), "C:\\MAIL\\1.MSG"));  // the directory is listed now
  // Right after our lookup has found the listing current, another program
  // adds a message; the directory's time moves on.
  const std::string mail = c_.sub("MAIL");
  bool added = false;
  faults_.afterCall = [&](Call kind, const std::string& path) {
    if (added || kind != Call::kStat || path != mail) return;
    added = true;
    c_.writeFile("MAIL/2.MSG", "two");
    struct timespec later[2] = {{0, UTIME_OMIT}, {2000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, mail.c_str(), later, 0), 0);
  };
  DosFile mine;
  ASSERT_EQ(bindFile(mine, "C:\\MAIL\\3.MSG"), 0);
  ASSERT_EQ(createFile(testEnv(), mine, 1), 0);
  closeFile(mine);
  faults_.afterCall = nullptr;
  ASSERT_TRUE(added);
  EXPECT_TRUE(fileExists(testEnv(), "C:\\MAIL\\2.MSG"));
  EXPECT_TRUE(fileExists(testEnv(), "C:\\MAIL\\3.MSG"));
}

TEST_F(FileFaultsTest, DirtyBytesSurviveARefillOfTheWindow) {
  c_.writeFile("1.MSG", "abcdefgh");
  BufferedFile f(16);
  ASSERT_TRUE(f.openExistingFile(testEnv(), "C:\\1.MSG", kOpenReadWriteDenyNone));
  ASSERT_TRUE(f.writeBlock("XY", 2));
  ASSERT_TRUE(f.dirty());
  faults_.resetCounts();
  ASSERT_TRUE(f.fillBuffer());                  // the window is loaded again from the disk
  EXPECT_EQ(faults_.count(Call::kPwrite), 1u);  // after the dirty bytes went out
  ASSERT_TRUE(f.setPos(0));
  char back[8];
  uint16_t got = 0;
  ASSERT_TRUE(f.readBlock(back, 8, got));
  EXPECT_EQ(std::string(back, got), "XYcdefgh");
  ASSERT_TRUE(f.closeFile());
  EXPECT_EQ(c_.readFile("1.MSG"), "XYcdefgh");
}

TEST_F(FileFaultsTest, AStandardStreamsNumberIsNeverAFile) {
  c_.writeFile("DATA.DAT", "d");
  const int savedIn = ::dup(0);
  ASSERT_GE(savedIn, 0);
  ::close(0);  // the next descriptor the kernel hands out is 0
  DosFile f;
  const bool bound = bindFile(f, "C:\\DATA.DAT") == 0;
  const bool opened = bound && openRetry(testEnv(), f, 2, 1) == 0;
  const int fd = f.handle().descriptor();
  closeFile(f);
  ::dup2(savedIn, 0);
  ::close(savedIn);
  ASSERT_TRUE(opened);
  EXPECT_GT(fd, 2);
  EXPECT_EQ(faults_.count(Call::kDuplicate), 1u);
}

TEST_F(FileFaultsTest, InterruptedCallsAreRepeatedButCloseIsNot) {
  c_.writeFile("DATA.DAT", "data");
  faults_.failNext(Call::kOpen, 2, EINTR);
  DosFile f;
  ASSERT_EQ(bindFile(f, "C:\\DATA.DAT"), 0);
  ASSERT_EQ(openRetry(testEnv(), f, 2, 1), 0);
  faults_.failNext(Call::kPread, 3, EINTR);
  char buf[4];
  uint16_t got = 0;
  ASSERT_EQ(readRetry(f, buf, 4, got), 0);
  EXPECT_EQ(std::string(buf, got), "data");
  faults_.resetCounts();
  faults_.failNext(Call::kClose, 1, EINTR);
  EXPECT_EQ(closeFile(f), 0);
  EXPECT_EQ(faults_.count(Call::kClose), 1u);
}

TEST_F(FileFaultsTest, AReaderGoingForwardReadsEveryByteOnce) {
  std::string data;
  for (int i = 0; i < 9000; ++i) data.push_back(static_cast<char>('a' + i % 26));
  c_.writeFile("1.MSG", data);
  BufferedFile f(4000);
  faults_.resetCounts();
  ASSERT_TRUE(f.openForReading(testEnv(), "C:\\1.MSG"));
  EXPECT_EQ(f.bufferValid(), 4000);  // loaded by the open
  EXPECT_EQ(f.endMark(), 9000);
  EXPECT_FALSE(f.writable());
  // Looks of 255 bytes every 200 bytes, as a reader of lines makes them:
  // the window slides, and the 9000 bytes take three reads of 4000 at most.
  int32_t at = 0;
  for (; at + 255 <= 9000; at += 200) {
    SCOPED_TRACE(at);
    const uint8_t* bytes = nullptr;
    ASSERT_TRUE(f.peekForward(at, 255, bytes));
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(bytes), 255), data.substr(at, 255));
  }
  const uint8_t* bytes = nullptr;
  EXPECT_FALSE(f.peekForward(at, 255, bytes));  // past the end of the data
  EXPECT_EQ(faults_.count(Call::kPread), 3u);
  EXPECT_EQ(faults_.count(Call::kOpen) + faults_.count(Call::kOpenAt), 1u);
  EXPECT_EQ(faults_.creatingOpens(), 0u);
  ASSERT_TRUE(f.closeFile());
}

TEST_F(FileFaultsTest, AFileOpenedForReadingIsOpenedAgainToBeWritten) {
  c_.writeFile("1.MSG", "abcdefgh");
  {
    BufferedFile f(16);
    ASSERT_TRUE(f.openForReading(testEnv(), "C:\\1.MSG"));
    ASSERT_TRUE(f.reopenForWriting(kOpenReadWriteDenyNone));
    EXPECT_TRUE(f.writable());
    EXPECT_EQ(f.bufferValid(), 8);  // the window is kept
    ASSERT_TRUE(f.setPos(2));
    ASSERT_TRUE(f.writeBlock("XY", 2));
    ASSERT_TRUE(f.closeFile());
  }
  EXPECT_EQ(c_.readFile("1.MSG"), "abXYefgh");
  // A file the user may read but not write stays open for reading.
  faults_.refuseWritableOpens("1.MSG", EACCES);
  testEnv().retries().tries = 3;
  BufferedFile f(16);
  ASSERT_TRUE(f.openForReading(testEnv(), "C:\\1.MSG"));
  EXPECT_FALSE(f.reopenForWriting(kOpenReadWriteDenyNone));
  EXPECT_FALSE(f.writable());
  ASSERT_TRUE(f.setPos(0));
  char back[8];
  uint16_t got = 0;
  ASSERT_TRUE(f.readBlock(back, 8, got));
  EXPECT_EQ(std::string(back, got), "abXYefgh");
  ASSERT_TRUE(f.closeFile());
}

}  // namespace
}  // namespace norvask

namespace norvask {
namespace {

TEST_F(FileFaultsTest, MakingADirectoryAnotherProgramJustMadeSucceeds) {
  c_.makeDir("AREAS");
  ASSERT_FALSE(fileExists(testEnv(), "C:\\AREAS\\X"));  // the listing of C:\AREAS is taken now
  struct stat before {};
  ASSERT_EQ(::stat(c_.sub("AREAS").c_str(), &before), 0);
  // Another program makes the directory; the time of C:\AREAS is put back,
  // as it reads within one tick of the clock, so our listing does not see it.
  c_.makeDir("AREAS/NEW");
  struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, c_.sub("AREAS").c_str(), times, 0), 0);
  EXPECT_EQ(platform::makeDirectory(testEnv(), "C:\\AREAS\\NEW"), 0);
  EXPECT_TRUE(std::filesystem::is_directory(c_.sub("AREAS/NEW")));
  EXPECT_EQ(fileSizeOf(testEnv(), "C:\\AREAS\\NEW"), 0);  // the listing knows it now
}

}  // namespace
}  // namespace norvask

namespace norvask {
namespace {

TEST_F(FileFaultsTest, AWindowThatCouldNotBeWrittenMakesTheCloseFail) {
  // A full disk refuses the first window as it moves on; the later windows
  // go out. The file lacks bytes, and the close must say so.
  BufferedFile f(16);
  ASSERT_TRUE(f.openFile(testEnv(), "C:\\OUT.DAT", kOpenReadWriteDenyNone));
  faults_.failNext(Call::kPwrite, 1, ENOSPC);
  const std::string text(40, 'x');
  f.writeBlock(text.data(), static_cast<uint16_t>(text.size()));
  EXPECT_EQ(f.writeError(), kErrShortWrite);
  EXPECT_FALSE(f.closeFile());
  EXPECT_EQ(f.error(), kErrShortWrite);
  EXPECT_FALSE(f.isOpen());
  // A final flush that fails keeps the file open for another try, which
  // then succeeds: nothing was lost.
  BufferedFile g(64);
  ASSERT_TRUE(g.openFile(testEnv(), "C:\\OUT2.DAT", kOpenReadWriteDenyNone));
  g.writeBlock(text.data(), static_cast<uint16_t>(text.size()));
  faults_.failNext(Call::kPwrite, 1, ENOSPC);
  EXPECT_FALSE(g.closeFile());
  EXPECT_TRUE(g.isOpen());
  EXPECT_TRUE(g.closeFile());
  EXPECT_EQ(c_.readFile("OUT2.DAT"), text);
}

}  // namespace
}  // namespace norvask
