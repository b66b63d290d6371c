// openForReading on a seam that counts system calls: a board's message is
// opened by its name in the directory held open and read in one go, no
// open creates or writes, and whatever stands under a listed name that is
// not a regular file is refused without waiting.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/dos_error.h"
#include "platform/dos_fs.h"
#include "platform/linux_system_calls.h"
#include "support/fault_system_calls.h"
#include "support/temp_dir.h"
#include "support/temp_dir_drives.h"
#include "support/test_env.h"

using norvask::testing::testEnv;

namespace norvask::platform {
namespace {

using norvask::testing::Call;

class OpenForReadingTest : public ::testing::Test {
 protected:
  OpenForReadingTest() {
    c_.writeFile("Bad/1.MSG", "one");
    c_.writeFile("Bad/2.MSG", "second");
    c_.writeFile("Bad/3.MSG", std::string(5000, 'x'));
  }

  // Opens and reads up to 4000 bytes; the error, the bytes in `text`.
  uint16_t load(const std::string& dosPath, HostFile& f, std::string& text) {
    size_t got = 0;
    const uint16_t error = openForReading(testEnv(), dosPath, f, buffer_, sizeof buffer_, got);
    text.assign(buffer_, got);
    return error;
  }

  LinuxSystemCalls real_;
  norvask::testing::FaultSystemCalls faults_{real_};
  norvask::testing::TestEnv files_{faults_};
  norvask::testing::ScopedTempDir c_{"open-for-reading"};
  norvask::testing::ScopedDriveMap drives_{{'C', c_.str()}};
  char buffer_[4000];
};

TEST_F(OpenForReadingTest, AMessageThatFitsTheReadCostsOpenatOneReadAndTheClose) {
  HostFile f;
  std::string text;
  ASSERT_EQ(load("C:\\BAD\\1.MSG", f, text), 0);  // lists the board, remembers it
  EXPECT_EQ(text, "one");
  faults_.resetCounts();
  ASSERT_EQ(load("C:\\BAD\\1.MSG", f, text), 0);  // holds it open
  EXPECT_EQ(faults_.count(Call::kOpenDirectory), 1u);
  ASSERT_EQ(closeHostFile(f), 0);
  faults_.resetCounts();
  ASSERT_EQ(load("C:\\BAD\\2.MSG", f, text), 0);
  EXPECT_EQ(text, "second");
  EXPECT_EQ(f.sizeAtOpen(), 6);  // told by the short read
  EXPECT_FALSE(f.writable());
  ASSERT_EQ(closeHostFile(f), 0);
  EXPECT_EQ(faults_.count(Call::kOpenAt), 1u);
  EXPECT_EQ(faults_.count(Call::kPread), 1u);
  EXPECT_EQ(faults_.count(Call::kClose), 1u);
  EXPECT_EQ(faults_.total(), 3u);

  // A file that goes on past the read has its size asked.
  faults_.resetCounts();
  ASSERT_EQ(load("C:\\BAD\\3.MSG", f, text), 0);
  EXPECT_EQ(text.size(), 4000u);
  EXPECT_EQ(f.sizeAtOpen(), 5000);
  EXPECT_EQ(faults_.count(Call::kFstat), 1u);
  EXPECT_EQ(faults_.total(), 3u);
  size_t got = 0;
  ASSERT_EQ(readAt(f, 4000, buffer_, sizeof buffer_, got), 0);
  EXPECT_EQ(got, 1000u);
  EXPECT_EQ(faults_.creatingOpens(), 0u);
}

TEST_F(OpenForReadingTest, NothingButARegularFileIsOpenedAndNothingIsCreated) {
  c_.makeDir("Bad/4.MSG");
  ASSERT_EQ(mkfifo(c_.sub("Bad/5.MSG").c_str(), 0600), 0);
  c_.writeFile("Bad/6.MSG", "six");
  c_.writeFile("Bad/7.MSG", "seven");
  c_.writeFile("Bad/8.MSG", "eight");
  HostFile f;
  std::string text;
  ASSERT_EQ(load("C:\\BAD\\1.MSG", f, text), 0);  // the board is listed now
  // Changed behind the listing's back: 6 becomes a FIFO, 7 a directory, 8
  // is removed.
  std::filesystem::remove(c_.path() / "Bad" / "6.MSG");
  ASSERT_EQ(mkfifo(c_.sub("Bad/6.MSG").c_str(), 0600), 0);
  std::filesystem::remove(c_.path() / "Bad" / "7.MSG");
  c_.makeDir("Bad/7.MSG");
  std::filesystem::remove(c_.path() / "Bad" / "8.MSG");
  struct Case {
    const char* path;
    uint16_t error;
  };
  const Case cases[] = {
      {"C:\\BAD\\4.MSG", kDosAccessDenied},   // listed as a directory
      {"C:\\BAD\\5.MSG", kDosAccessDenied},   // listed as a FIFO
      {"C:\\BAD\\6.MSG", kDosAccessDenied},   // listed as a file, now a FIFO
      {"C:\\BAD\\7.MSG", kDosAccessDenied},   // listed as a file, now a directory
      {"C:\\BAD\\8.MSG", kDosFileNotFound},   // listed, but gone
      {"C:\\BAD\\9.MSG", kDosFileNotFound},   // never there
      {"C:\\NONE\\1.MSG", kDosPathNotFound},  // no such directory
  };
  faults_.resetCounts();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(load(c.path, f, text), c.error);
    EXPECT_FALSE(f.isOpen());
  }
  EXPECT_EQ(faults_.creatingOpens(), 0u);
  EXPECT_FALSE(std::filesystem::exists(c_.path() / "Bad" / "8.MSG"));
  EXPECT_FALSE(std::filesystem::exists(c_.path() / "Bad" / "9.MSG"));
  EXPECT_EQ(faults_.count(Call::kOpen) + faults_.count(Call::kOpenAt),
            faults_.count(Call::kClose));  // every descriptor opened was closed
}

TEST_F(OpenForReadingTest, ABoardRemovedAndMadeAgainIsReadByItsPath) {
  HostFile f;
  std::string text;
  ASSERT_EQ(load("C:\\BAD\\1.MSG", f, text), 0);
  ASSERT_EQ(load("C:\\BAD\\1.MSG", f, text), 0);  // the board is held open now
  ASSERT_EQ(closeHostFile(f), 0);
  // The directory held open is gone; a new one of the same name holds 2.
  std::filesystem::remove_all(c_.path() / "Bad");
  c_.writeFile("Bad/2.MSG", "new second");
  ASSERT_EQ(load("C:\\BAD\\2.MSG", f, text), 0);
  EXPECT_EQ(text, "new second");
  ASSERT_EQ(closeHostFile(f), 0);
  // The new directory is held from then on.
  c_.writeFile("Bad/1.MSG", "new one");
  ASSERT_EQ(load("C:\\BAD\\2.MSG", f, text), 0);
  faults_.resetCounts();
  ASSERT_EQ(load("C:\\BAD\\2.MSG", f, text), 0);
  EXPECT_EQ(text, "new second");
  EXPECT_EQ(faults_.count(Call::kOpenAt), 1u);
  EXPECT_EQ(faults_.count(Call::kOpen), 0u);
}

TEST_F(OpenForReadingTest, FailingCallsGiveAnErrorAndLeaveNoDescriptor) {
  HostFile f;
  std::string text;
  ASSERT_EQ(load("C:\\BAD\\1.MSG", f, text), 0);
  ASSERT_EQ(closeHostFile(f), 0);
  struct Case {
    Call call;
    int err;
    uint16_t error;
  };
  const Case cases[] = {
      {Call::kOpenAt, EACCES, kDosAccessDenied},
      {Call::kPread, EIO, dosErrorFromErrno(EIO, ErrnoContext::kRead)},
      {Call::kFstat, EIO, kDosAccessDenied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.call));
    faults_.resetCounts();
    faults_.failNth(c.call, 1, c.err);
    EXPECT_EQ(load("C:\\BAD\\3.MSG", f, text), c.error);
    EXPECT_FALSE(f.isOpen());
    EXPECT_EQ(faults_.count(Call::kOpenAt) - (c.call == Call::kOpenAt ? 1 : 0),
              faults_.count(Call::kClose));
    faults_.clearFaults();
  }
  // EINTR is repeated.
  faults_.failNext(Call::kOpenAt, 2, EINTR);
  ASSERT_EQ(load("C:\\BAD\\2.MSG", f, text), 0);
  EXPECT_EQ(text, "second");
}

}  // namespace
}  // namespace norvask::platform
