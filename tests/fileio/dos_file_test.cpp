/*
 * Tests file access by DOS name on the fixture's drive C:, comparing the results with the bytes on
 * the host side. A DosFile is first bound to a name, then opened or created with a record size,
 * and from then on its counts and positions are in records of that size. Calls such as readFile,
 * writeFileAt and extendFile need no DosFile and take the path directly. Most calls return a DOS
 * error number, with 0 for success, while seekTo answers true or false. The retry settings live in
 * the Env, and tests change them before the call they matter to.
 */
#include "fileio/dos_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>

#include "fileio/file_helpers.h"
#include "fileio_fixture.h"
#include "support/test_env.h"

using norvask::testing::testEnv;

namespace norvask {
namespace {

using DosFileTest = DriveCTest;

TEST_F(DosFileTest, RetrySettingsStartAsDos) {
  // The fixture's Env is fresh.
  EXPECT_EQ(testEnv().retries().tries, 150);
  // Together with the 150 tries, a wait of 100 ms after each makes 15 seconds before a lock is
  // given up.
  EXPECT_EQ(testEnv().retries().lockWaitMs, 100);
}

TEST_F(DosFileTest, OpenFailuresAndTheRetryRule) {
  DosFile f;
  ASSERT_EQ(bindFile(f, "C:\\NONE.DAT"), 0);
  EXPECT_EQ(openRetry(testEnv(), f, kOpenReadDenyNone, 1), 2);  // not retried
  ASSERT_EQ(bindFile(f, "C:\\NODIR\\NONE.DAT"), 0);
  EXPECT_EQ(openRetry(testEnv(), f, kOpenReadDenyNone, 1), 3);
  // A directory is access denied, retried the Env's tries times, still 5.
  c_.makeDir("SUB");
  ASSERT_EQ(bindFile(f, "C:\\sub"), 0);
  testEnv().retries().tries = 3;
  EXPECT_EQ(openRetry(testEnv(), f, kOpenReadDenyNone, 1), 5);
  testEnv().retries().tries = 0;  // nothing tried: the error stays 5
  c_.writeFile("A.DAT", "x");
  ASSERT_EQ(bindFile(f, "C:\\A.DAT"), 0);
  // A.DAT exists and can be read, so the 5 can only come from the loop that never ran.
  EXPECT_EQ(openRetry(testEnv(), f, kOpenReadDenyNone, 1), 5);
}

TEST_F(DosFileTest, LongNamesAreRefusedNotCut) {
  DosFile f;
  // The drive and backslash take 3 characters and the name 77. The limit lies between 79, which is
  // bound below, and 80, which is refused and leaves the name empty.
  Text longName = Text("C:\\") + Text(std::string(77, 'A'));  // 80 characters
  EXPECT_EQ(bindFile(f, longName), 3);
  EXPECT_TRUE(f.name().empty());
  EXPECT_EQ(bindFile(f, longName.substr(0, 79)), 0);
}

TEST_F(DosFileTest, RecordsCountReadsWritesAndPositions) {
  c_.writeFile("IDX.BBS", "abcdefghij");  // 3 whole records of 3 and one byte
  DosFile f;
  ASSERT_EQ(bindFile(f, "C:\\idx.bbs"), 0);
  ASSERT_EQ(openRetry(testEnv(), f, kOpenReadWriteDenyNone, 3), 0);
  EXPECT_EQ(f.recordSize(), 3);
  int32_t records = 0;
  EXPECT_EQ(fileLength(f, records), 0);
  EXPECT_EQ(records, 3);
  char buf[16] = {};
  uint16_t got = 0;
  ASSERT_TRUE(seekTo(f, 1));
  // Record 1 starts at byte 3, so 7 of the 15 bytes asked for exist. That makes 2 whole records,
  // and the position moves on by those 2, from 1 to 3, not to the end of the file.
  EXPECT_EQ(readRetry(f, buf, 5, got), 0);  // a short read is no error
  EXPECT_EQ(got, 2);
  EXPECT_EQ(std::string(buf, 6), "defghi");
  int32_t pos = 0;
  EXPECT_EQ(filePosition(f, pos), 0);
  EXPECT_EQ(pos, 3);
  // Past the end: the gap fills with zero bytes.
  ASSERT_TRUE(seekTo(f, 5));
  // Record 5 starts at byte 15 and the file ends at 10: bytes 10 to 14 become zero and XYZ takes
  // 15 to 17, 18 bytes in all.
  ASSERT_EQ(writeRetry(f, "XYZ", 1), 0);
  EXPECT_EQ(c_.readFile("IDX.BBS"), std::string("abcdefghij\0\0\0\0\0XYZ", 18));
  ASSERT_TRUE(seekTo(f, 2));
  // Cuts at the current position: record 2 is byte 6, so "abcdef" stays.
  EXPECT_EQ(truncateFile(f), 0);
  EXPECT_EQ(c_.readFile("IDX.BBS"), "abcdef");
  EXPECT_EQ(seekFile(f, -1), 25);
  EXPECT_EQ(closeFile(f), 0);
  // A closed file answers 103 everywhere.
  EXPECT_EQ(closeFile(f), kErrNotOpen);
  EXPECT_EQ(readRetry(f, buf, 1, got), kErrNotOpen);
  EXPECT_EQ(writeRetry(f, buf, 1), kErrNotOpen);
  EXPECT_FALSE(seekTo(f, 0));
  EXPECT_EQ(fileLength(f, records), kErrNotOpen);
}

TEST_F(DosFileTest, ShortWriteIs101AndReadOnlyOpenRefusesWrites) {
  {
    // V:\full becomes /dev/full, the Linux device that can be opened but refuses every write for
    // lack of space.
    norvask::testing::ScopedDriveMap dev({{'V', "/dev"}});
    DosFile f;
    ASSERT_EQ(bindFile(f, "V:\\full"), 0);
    ASSERT_EQ(openRetry(testEnv(), f, kOpenReadWriteDenyNone, 1), 0);
    EXPECT_EQ(writeRetry(f, "abc", 3), kErrShortWrite);
  }

  c_.writeFile("RO.DAT", "ro");
  DosFile r;
  ASSERT_EQ(bindFile(r, "C:\\RO.DAT"), 0);
  ASSERT_EQ(openRetry(testEnv(), r, kOpenReadDenyNone, 1), 0);
  testEnv().retries().tries = 2;
  EXPECT_EQ(writeRetry(r, "x", 1), 5);
  EXPECT_EQ(c_.readFile("RO.DAT"), "ro");
}

TEST_F(DosFileTest, CreatedFilesAreReadWriteAndUpperCased) {
  DosFile f;
  ASSERT_EQ(bindFile(f, "C:\\new.jhr"), 0);
  ASSERT_EQ(createFile(testEnv(), f, 1), 0);
  ASSERT_EQ(writeRetry(f, "JAM", 3), 0);
  ASSERT_TRUE(seekTo(f, 0));
  char buf[3];
  uint16_t got = 0;
  ASSERT_EQ(readRetry(f, buf, 3, got), 0);
  EXPECT_EQ(std::string(buf, got), "JAM");
  EXPECT_TRUE(c_.exists("NEW.JHR"));
  // While open, other programs see the size in the directory entry.
  commitFile(f);
  EXPECT_EQ(fileSizeOf(testEnv(), "C:\\NEW.JHR"), 3);
  // Creating again empties it.
  ASSERT_EQ(createFile(testEnv(), f, 1), 0);
  // f was not closed in between: createFile also takes a DosFile that is still open.
  EXPECT_EQ(fileSizeOf(testEnv(), "C:\\NEW.JHR"), 0);
}

TEST_F(DosFileTest, ReadFileAtCases) {
  char buf[8];
  // The dots show which bytes a read left alone. Reading 8 bytes from offset 1 of a 4-byte file
  // still returns 0, so a caller cannot tell from the code that less came.
  std::memset(buf, '.', sizeof buf);
  EXPECT_EQ(readFileAt(testEnv(), "C:\\NONE", buf, 8, 0), kErrNoSuchFile);
  c_.writeFile("LASTREAD", "0123");
  EXPECT_EQ(readFileAt(testEnv(), "C:\\LastRead", buf, 8, 1), 0);
  EXPECT_EQ(std::string(buf, 8), "123.....");  // only what exists is filled
  EXPECT_EQ(readFile(testEnv(), "C:\\LASTREAD", buf, 2), 0);
  EXPECT_EQ(std::string(buf, 2), "01");
}

TEST_F(DosFileTest, WriteFileAtCases) {
  EXPECT_EQ(writeFile(testEnv(), "C:\\EMPTY.DAT", nullptr, 0), 0);
  EXPECT_TRUE(c_.exists("EMPTY.DAT"));
  EXPECT_EQ(c_.readFile("EMPTY.DAT"), "");
  c_.writeFile("DATA", "abc");
  // With a count of 0 the offset is not used to grow the file, unlike the next write, where 5 + 2
  // gives 7 bytes.
  EXPECT_EQ(writeFileAt(testEnv(), "C:\\data", nullptr, 0, 10), 0);  // nothing changes
  EXPECT_EQ(c_.readFile("DATA"), "abc");
  EXPECT_EQ(writeFileAt(testEnv(), "C:\\DATA", "XY", 2, 5), 0);  // grows to offset + count
  EXPECT_EQ(c_.readFile("DATA"), std::string("abc\0\0XY", 7));
  EXPECT_EQ(writeFile(testEnv(), "C:\\NODIR\\X", "x", 1), 3);
}

TEST_F(DosFileTest, ExtendFileCases) {
  struct Case {
    int64_t before;  // -1: missing
    int32_t size;
    int64_t after;
  };
  // The size is a target, not an amount to add: 100 bytes with 8100 end at 8100, and 30000 with
  // 20001 stay as they are. A negative size changes nothing and is no error.
  const Case cases[] = {
      {-1, 20001, 20001}, {30000, 20001, 30000}, {0, 8000, 8000}, {100, 8100, 8100}, {-1, 0, 0},
      {5, -7, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    std::filesystem::remove(c_.path() / "HUDSON.DAT");
    if (c.before >= 0) c_.writeFile("HUDSON.DAT", std::string(static_cast<size_t>(c.before), 'h'));
    EXPECT_EQ(extendFile(testEnv(), "C:\\hudson.dat", c.size), 0);
    std::string content = c_.readFile("HUDSON.DAT");
    EXPECT_EQ(static_cast<int64_t>(content.size()), c.after);
    size_t kept = static_cast<size_t>(std::max<int64_t>(c.before, 0));
    // In a file that grew, the first byte other than h must sit right where the old content ended,
    // at 100 for the fourth case. If nothing was added there is no such byte.
    EXPECT_EQ(content.find_first_not_of('h'), kept < content.size() ? kept : std::string::npos);
    if (kept < content.size()) {
      EXPECT_EQ(content.find_first_not_of('\0', kept), std::string::npos);
    }
  }
}

TEST_F(DosFileTest, RenameAndDeleteByDosName) {
  c_.writeFile("MAIL/AB12CD34", "msg");
  EXPECT_EQ(renameFile(testEnv(), "C:\\MAIL\\AB12CD34", "C:\\mail\\5.Msg"), 0);
  EXPECT_TRUE(fileExists(testEnv(), "C:\\MAIL\\5.MSG"));
  EXPECT_EQ(c_.readFile("MAIL/5.MSG"), "msg");
  EXPECT_EQ(deleteFile(testEnv(), "C:\\MAIL\\5.msg"), 0);
  EXPECT_FALSE(fileExists(testEnv(), "C:\\MAIL\\5.MSG"));
  EXPECT_EQ(deleteFile(testEnv(), "C:\\MAIL\\5.msg"), 2);
}

TEST_F(DosFileTest, PauseSleepsForTheTimeThroughTheSeam) {
  // The time is the seam's own, so the test compares exact values: 30 ms are 30,000,000 ns.
  const int64_t start = faults_.fakeNanoseconds();
  pauseAndYield(testEnv(), 30);
  EXPECT_EQ(faults_.sleptMilliseconds(), 30u);
  EXPECT_EQ(faults_.fakeNanoseconds() - start, 30'000'000);
}

}  // namespace
}  // namespace norvask
