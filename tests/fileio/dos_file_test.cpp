#include "fileio/dos_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>

#include "fileio/file_helpers.h"
#include "fileio_fixture.h"

namespace norvask {
namespace {

using DosFileTest = DriveCTest;

TEST_F(DosFileTest, ProcessWideSettingsStartAsDos) {
  // Other tests change them; the fixture puts them back.
  EXPECT_EQ(fileServices().fileRetries, 150);
  EXPECT_EQ(fileServices().lockWaitMs, 100);
  detectMultitasker();
  EXPECT_EQ(fileServices().multitaskerKind, 0);
}

TEST_F(DosFileTest, OpenFailuresAndTheRetryRule) {
  DosFile f;
  ASSERT_TRUE(bindFile(f, "C:\\NONE.DAT"));
  fileServices().openMode = kOpenReadDenyNone;
  EXPECT_FALSE(openRetry(f, 1));
  EXPECT_EQ(fileServices().lastFileError, 2);  // not retried
  ASSERT_TRUE(bindFile(f, "C:\\NODIR\\NONE.DAT"));
  EXPECT_FALSE(openRetry(f, 1));
  EXPECT_EQ(fileServices().lastFileError, 3);
  // A directory is access denied, retried fileRetries times, still 5.
  c_.makeDir("SUB");
  ASSERT_TRUE(bindFile(f, "C:\\sub"));
  fileServices().fileRetries = 3;
  EXPECT_FALSE(openRetry(f, 1));
  EXPECT_EQ(fileServices().lastFileError, 5);
  fileServices().fileRetries = 0;  // nothing tried: the error stays 5
  c_.writeFile("A.DAT", "x");
  ASSERT_TRUE(bindFile(f, "C:\\A.DAT"));
  EXPECT_FALSE(openRetry(f, 1));
  EXPECT_EQ(fileServices().lastFileError, 5);
}

TEST_F(DosFileTest, LongNamesAreRefusedNotCut) {
  DosFile f;
  Text longName = Text("C:\\") + Text(std::string(77, 'A'));  // 80 characters
  EXPECT_FALSE(bindFile(f, longName));
  EXPECT_EQ(fileServices().lastFileError, 3);
  EXPECT_TRUE(f.name().empty());
  EXPECT_TRUE(bindFile(f, longName.substr(0, 79)));
  EXPECT_EQ(fileServices().lastFileError, 0);
}

TEST_F(DosFileTest, RecordsCountReadsWritesAndPositions) {
  c_.writeFile("IDX.BBS", "abcdefghij");  // 3 whole records of 3 and one byte
  DosFile f;
  ASSERT_TRUE(bindFile(f, "C:\\idx.bbs"));
  fileServices().openMode = kOpenReadWriteDenyNone;
  ASSERT_TRUE(openRetry(f, 3));
  EXPECT_EQ(f.recordSize(), 3);
  int32_t records = 0;
  EXPECT_EQ(fileLength(f, records), 0);
  EXPECT_EQ(records, 3);
  char buf[16] = {};
  uint16_t got = 0;
  ASSERT_TRUE(seekTo(f, 1));
  EXPECT_TRUE(readRetry(f, buf, 5, got));  // a short read is no error
  EXPECT_EQ(got, 2);
  EXPECT_EQ(std::string(buf, 6), "defghi");
  int32_t pos = 0;
  EXPECT_EQ(filePosition(f, pos), 0);
  EXPECT_EQ(pos, 3);
  // Past the end: the gap fills with zero bytes.
  ASSERT_TRUE(seekTo(f, 5));
  ASSERT_TRUE(writeRetry(f, "XYZ", 1));
  EXPECT_EQ(c_.readFile("IDX.BBS"), std::string("abcdefghij\0\0\0\0\0XYZ", 18));
  ASSERT_TRUE(seekTo(f, 2));
  EXPECT_EQ(truncateFile(f), 0);
  EXPECT_EQ(c_.readFile("IDX.BBS"), "abcdef");
  EXPECT_EQ(seekFile(f, -1), 25);
  EXPECT_EQ(closeFile(f), 0);
  // A closed file answers 103 everywhere.
  EXPECT_EQ(closeFile(f), kErrNotOpen);
  EXPECT_FALSE(readRetry(f, buf, 1, got));
  EXPECT_EQ(fileServices().lastFileError, kErrNotOpen);
  EXPECT_FALSE(writeRetry(f, buf, 1));
  EXPECT_EQ(fileServices().lastFileError, kErrNotOpen);
  EXPECT_FALSE(seekTo(f, 0));
  EXPECT_EQ(fileLength(f, records), kErrNotOpen);
}

TEST_F(DosFileTest, ShortWriteIs101AndReadOnlyOpenRefusesWrites) {
  {
    norvask::testing::ScopedDriveMap dev({{'V', "/dev"}});
    DosFile f;
    ASSERT_TRUE(bindFile(f, "V:\\full"));
    fileServices().openMode = kOpenReadWriteDenyNone;
    ASSERT_TRUE(openRetry(f, 1));
    EXPECT_FALSE(writeRetry(f, "abc", 3));
    EXPECT_EQ(fileServices().lastFileError, kErrShortWrite);
  }

  c_.writeFile("RO.DAT", "ro");
  DosFile r;
  ASSERT_TRUE(bindFile(r, "C:\\RO.DAT"));
  fileServices().openMode = kOpenReadDenyNone;
  ASSERT_TRUE(openRetry(r, 1));
  fileServices().fileRetries = 2;
  EXPECT_FALSE(writeRetry(r, "x", 1));
  EXPECT_EQ(fileServices().lastFileError, 5);
  EXPECT_EQ(c_.readFile("RO.DAT"), "ro");
}

TEST_F(DosFileTest, CreatedFilesAreReadWriteAndUpperCased) {
  DosFile f;
  ASSERT_TRUE(bindFile(f, "C:\\new.jhr"));
  fileServices().openMode = kOpenReadDenyNone;  // not used by a creation
  ASSERT_EQ(createFile(f, 1), 0);
  ASSERT_TRUE(writeRetry(f, "JAM", 3));
  ASSERT_TRUE(seekTo(f, 0));
  char buf[3];
  uint16_t got = 0;
  ASSERT_TRUE(readRetry(f, buf, 3, got));
  EXPECT_EQ(std::string(buf, got), "JAM");
  EXPECT_TRUE(c_.exists("NEW.JHR"));
  // While open, other programs see the size in the directory entry.
  commitFile(f);
  EXPECT_EQ(fileSizeOf("C:\\NEW.JHR"), 3);
  // Creating again empties it.
  ASSERT_EQ(createFile(f, 1), 0);
  EXPECT_EQ(fileSizeOf("C:\\NEW.JHR"), 0);
}

TEST_F(DosFileTest, ReadFileAtCases) {
  char buf[8];
  std::memset(buf, '.', sizeof buf);
  EXPECT_EQ(readFileAt("C:\\NONE", buf, 8, 0), kErrNoSuchFile);
  c_.writeFile("LASTREAD", "0123");
  EXPECT_EQ(readFileAt("C:\\LastRead", buf, 8, 1), 0);
  EXPECT_EQ(std::string(buf, 8), "123.....");  // only what exists is filled
  EXPECT_EQ(fileServices().openMode, kOpenReadDenyNone);
  EXPECT_EQ(readFile("C:\\LASTREAD", buf, 2), 0);
  EXPECT_EQ(std::string(buf, 2), "01");
}

TEST_F(DosFileTest, WriteFileAtCases) {
  EXPECT_EQ(writeFile("C:\\EMPTY.DAT", nullptr, 0), 0);
  EXPECT_TRUE(c_.exists("EMPTY.DAT"));
  EXPECT_EQ(c_.readFile("EMPTY.DAT"), "");
  c_.writeFile("DATA", "abc");
  EXPECT_EQ(writeFileAt("C:\\data", nullptr, 0, 10), 0);  // nothing changes
  EXPECT_EQ(c_.readFile("DATA"), "abc");
  EXPECT_EQ(writeFileAt("C:\\DATA", "XY", 2, 5), 0);  // grows to offset + count
  EXPECT_EQ(c_.readFile("DATA"), std::string("abc\0\0XY", 7));
  EXPECT_EQ(fileServices().openMode, kOpenReadWriteDenyNone);
  EXPECT_EQ(writeFile("C:\\NODIR\\X", "x", 1), 3);
}

TEST_F(DosFileTest, ExtendFileCases) {
  struct Case {
    int64_t before;  // -1: missing
    int32_t size;
    int64_t after;
  };
  const Case cases[] = {
      {-1, 20001, 20001}, {30000, 20001, 30000}, {0, 8000, 8000}, {100, 8100, 8100}, {-1, 0, 0},
      {5, -7, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    std::filesystem::remove(c_.path() / "HUDSON.DAT");
    if (c.before >= 0) c_.writeFile("HUDSON.DAT", std::string(static_cast<size_t>(c.before), 'h'));
    EXPECT_EQ(extendFile("C:\\hudson.dat", c.size), 0);
    std::string content = c_.readFile("HUDSON.DAT");
    EXPECT_EQ(static_cast<int64_t>(content.size()), c.after);
    size_t kept = static_cast<size_t>(std::max<int64_t>(c.before, 0));
    EXPECT_EQ(content.find_first_not_of('h'), kept < content.size() ? kept : std::string::npos);
    if (kept < content.size()) {
      EXPECT_EQ(content.find_first_not_of('\0', kept), std::string::npos);
    }
  }
}

TEST_F(DosFileTest, RenameAndDeleteByDosName) {
  c_.writeFile("MAIL/AB12CD34", "msg");
  EXPECT_EQ(renameFile("C:\\MAIL\\AB12CD34", "C:\\mail\\5.Msg"), 0);
  EXPECT_TRUE(fileExists("C:\\MAIL\\5.MSG"));
  EXPECT_EQ(c_.readFile("MAIL/5.MSG"), "msg");
  EXPECT_EQ(deleteFile("C:\\MAIL\\5.msg"), 0);
  EXPECT_FALSE(fileExists("C:\\MAIL\\5.MSG"));
  EXPECT_EQ(deleteFile("C:\\MAIL\\5.msg"), 2);
}

TEST_F(DosFileTest, PauseSleepsForTheTimeThroughTheSeam) {
  const int64_t start = faults_.fakeNanoseconds();
  pauseAndYield(30);
  EXPECT_EQ(faults_.sleptMilliseconds(), 30u);
  EXPECT_EQ(faults_.fakeNanoseconds() - start, 30'000'000);
}

}  // namespace
}  // namespace norvask
