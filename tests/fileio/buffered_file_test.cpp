#include "fileio/buffered_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fileio/file_helpers.h"
#include "fileio_fixture.h"
#include "support/test_env.h"

using norvask::testing::testEnv;

namespace norvask {
namespace {

class BufferedFileTest : public DriveCTest {
 protected:
  std::string diskBytes() { return c_.readFile("1.MSG"); }

  std::string read(BufferedFile& f, uint16_t count, bool expectOk = true) {
    std::string out(count, '\0');
    uint16_t got = 0;
    EXPECT_EQ(f.readBlock(out.data(), count, got), expectOk);
    out.resize(got);
    return out;
  }
};

TEST_F(BufferedFileTest, MissingFileIsCreatedEmpty) {
  BufferedFile f(4000);
  ASSERT_TRUE(f.openFile(testEnv(), "C:\\1.msg", kOpenReadWriteDenyNone));
  EXPECT_TRUE(c_.exists("1.MSG"));
  char buf[10];
  uint16_t got = 99;
  EXPECT_TRUE(f.readBlock(buf, 10, got));
  EXPECT_EQ(got, 0);
  EXPECT_EQ(f.fileSize(), 0);
}

TEST_F(BufferedFileTest, OpeningAnExistingFileCreatesNothing) {
  BufferedFile f(4000);
  EXPECT_FALSE(f.openExistingFile(testEnv(), "C:\\1.MSG", kOpenReadWriteDenyNone));
  EXPECT_EQ(f.error(), 2);
  EXPECT_FALSE(f.isOpen());
  EXPECT_FALSE(c_.exists("1.MSG"));
  c_.writeFile("1.msg", "0123456789");
  ASSERT_TRUE(f.openExistingFile(testEnv(), "C:\\1.MSG", kOpenReadWriteDenyNone));
  EXPECT_EQ(f.endMark(), 10);
  EXPECT_EQ(read(f, 20), "0123456789");
  // A listed file that another program removed: openFile creates it anew.
  ASSERT_TRUE(f.closeFile());
  std::filesystem::remove(c_.path() / "1.msg");
  ASSERT_TRUE(f.openFile(testEnv(), "C:\\1.MSG", kOpenReadWriteDenyNone));
  EXPECT_EQ(f.endMark(), 0);
  EXPECT_TRUE(c_.exists("1.MSG"));
}

TEST_F(BufferedFileTest, PeekShowsTheWindowsBytesWithoutCopying) {
  std::string data;
  for (int i = 0; i < 9000; ++i) data.push_back(static_cast<char>('a' + i % 26));
  c_.writeFile("1.MSG", data);
  BufferedFile f(4000);
  ASSERT_TRUE(f.openFile(testEnv(), "C:\\1.MSG", kOpenReadDenyNone));
  struct Case {
    int32_t at;
    uint16_t count;
    bool shown;  // false: the bytes are not all in one window
  };
  const Case cases[] = {{0, 4000, true},  {3990, 11, false}, {3990, 10, true}, {100, 1, true},
                        {8990, 10, true}, {8995, 10, false}, {9000, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    const uint8_t* bytes = nullptr;
    ASSERT_EQ(f.peek(c.at, c.count, bytes), c.shown);
    EXPECT_EQ(f.getPos(), c.at);
    if (c.shown) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), c.count),
                data.substr(c.at, c.count));
    }
    // readBlock afterwards reads what the file holds there.
    ASSERT_TRUE(f.setPos(c.at));
    EXPECT_EQ(read(f, 5), data.substr(std::min<size_t>(c.at, data.size()), 5));
  }
}

TEST_F(BufferedFileTest, WrittenBytesAreReadBackFromTheWindowBeforeTheDisk) {
  BufferedFile f(4000);
  ASSERT_TRUE(f.openFile(testEnv(), "C:\\1.MSG", kOpenReadWriteDenyNone));
  ASSERT_TRUE(f.writeBlock("0123456789", 10));
  EXPECT_EQ(f.getPos(), 10);
  ASSERT_TRUE(f.setPos(0));
  EXPECT_EQ(read(f, 10), "0123456789");
  EXPECT_EQ(f.fileSize(), 0);
  EXPECT_EQ(diskBytes(), "");
  ASSERT_TRUE(f.closeFile());
  EXPECT_EQ(diskBytes(), "0123456789");
}

TEST_F(BufferedFileTest, WindowMovesAndFlushesAtItsEnd) {
  struct Case {
    uint16_t count;
    int32_t flushed;    // bytes on disk right after the write
    uint16_t inBuffer;  // valid bytes left in the window
  };
  // Position 3999 is the window's last byte, which never extends the valid
  // part: 3999 bytes move the window at once, like 4000.
  const Case cases[] = {
      {3998, 0, 3998}, {3999, 3999, 0}, {4000, 4000, 0}, {4001, 4000, 1}, {9000, 8000, 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    std::filesystem::remove(c_.path() / "1.MSG");
    std::string data(c.count, 'm');
    BufferedFile f(4000);
    ASSERT_TRUE(f.openFile(testEnv(), "C:\\1.MSG", kOpenReadWriteDenyNone));
    ASSERT_TRUE(f.writeBlock(data.data(), c.count));
    EXPECT_EQ(f.fileSize(), c.flushed);
    EXPECT_EQ(f.bufferValid(), c.inBuffer);
    EXPECT_EQ(f.getPos(), c.count);
    ASSERT_TRUE(f.closeFile());
    EXPECT_EQ(diskBytes(), data);
  }
}

TEST_F(BufferedFileTest, OverwriteInTheMiddleKeepsTheBytesAround) {
  std::string original;
  for (int i = 0; i < 10000; ++i) original += static_cast<char>('a' + i % 26);
  c_.writeFile("1.MSG", original);
  BufferedFile f(4000);
  ASSERT_TRUE(f.openFile(testEnv(), "C:\\1.MSG", kOpenReadWriteDenyNone));
  EXPECT_EQ(f.endMark(), 10000);
  ASSERT_TRUE(f.setPos(5000));
  ASSERT_TRUE(f.writeBlock("##", 2));
  EXPECT_EQ(diskBytes(), original);  // nothing written yet
  ASSERT_TRUE(f.setPos(0));          // the window moves away: flushed
  std::string expected = original;
  expected.replace(5000, 2, "##");
  EXPECT_EQ(diskBytes(), expected);
  EXPECT_EQ(read(f, 3), "abc");
  ASSERT_TRUE(f.setPos(9998));
  EXPECT_EQ(read(f, 10), original.substr(9998));  // the read stops at the end
  ASSERT_TRUE(f.closeFile());
  EXPECT_EQ(diskBytes(), expected);
}

TEST_F(BufferedFileTest, ReadsAcrossWindowsAndAppendsAtTheEnd) {
  std::string original(9500, 'x');
  for (size_t i = 0; i < original.size(); ++i) original[i] = static_cast<char>(i * 7);
  c_.writeFile("1.MSG", original);
  BufferedFile f(1000);
  ASSERT_TRUE(f.openFile(testEnv(), "C:\\1.MSG", kOpenReadWriteDenyNone));
  ASSERT_TRUE(f.setPos(800));
  EXPECT_EQ(read(f, 5000), original.substr(800, 5000));
  ASSERT_TRUE(f.setPos(9500));
  std::string tail(2500, 'T');
  ASSERT_TRUE(f.writeBlock(tail.data(), 2500));
  ASSERT_TRUE(f.setPos(9400));
  EXPECT_EQ(read(f, 200), original.substr(9400) + std::string(100, 'T'));
  ASSERT_TRUE(f.closeFile());
  EXPECT_EQ(diskBytes(), original + tail);
}

// A window moved inside the data and not yet loaded must not take the
// file's bytes from stale memory when a later position past the end grows
// its valid part.
TEST_F(BufferedFileTest, UnloadedFileBytesAreNeverTakenIntoTheWindow) {
  c_.writeFile("1.MSG", std::string(100, 'A'));
  BufferedFile f(4000);
  ASSERT_TRUE(f.openFile(testEnv(), "C:\\1.MSG", kOpenReadWriteDenyNone));
  ASSERT_TRUE(f.setPos(50));   // moves the window to 50, unloaded
  ASSERT_TRUE(f.setPos(200));  // inside the window, past the data
  ASSERT_TRUE(f.writeBlock("B", 1));
  ASSERT_TRUE(f.closeFile());
  EXPECT_EQ(diskBytes(), std::string(100, 'A') + std::string(100, '\0') + "B");
}

// Another program shortens the file under us: the refill brings nothing
// although the data should go on. Reads and writes end, reporting false.
TEST_F(BufferedFileTest, FileShortenedByAnotherProgramEndsReadsAndWrites) {
  c_.writeFile("1.MSG", std::string(10000, 'z'));
  BufferedFile f(100);
  ASSERT_TRUE(f.openFile(testEnv(), "C:\\1.MSG", kOpenReadWriteDenyNone));
  std::filesystem::resize_file(c_.path() / "1.MSG", 20);
  ASSERT_TRUE(f.setPos(5000));
  uint16_t got = 0;
  char buf[200];
  EXPECT_FALSE(f.readBlock(buf, 200, got));
  EXPECT_EQ(got, 0);
  ASSERT_TRUE(f.setPos(6000));
  EXPECT_FALSE(f.writeBlock("12345", 5));
}

TEST_F(BufferedFileTest, FailedFinalFlushLeavesTheFileOpen) {
  norvask::testing::ScopedDriveMap dev({{'V', "/dev"}});
  BufferedFile f(64);
  ASSERT_TRUE(f.openFile(testEnv(), "V:\\full", kOpenReadWriteDenyNone));
  ASSERT_TRUE(f.writeBlock("lost", 4));
  testEnv().retries().tries = 2;
  EXPECT_FALSE(f.closeFile());
  EXPECT_TRUE(f.isOpen());
  EXPECT_TRUE(f.dirty());
  EXPECT_EQ(f.error(), kErrShortWrite);
}

TEST_F(BufferedFileTest, ReopeningFlushesThePreviousFile) {
  BufferedFile f(4000);
  ASSERT_TRUE(f.openFile(testEnv(), "C:\\1.MSG", kOpenReadWriteDenyNone));
  ASSERT_TRUE(f.writeBlock("first", 5));
  ASSERT_TRUE(f.openFile(testEnv(), "C:\\2.MSG", kOpenReadWriteDenyNone));
  EXPECT_EQ(diskBytes(), "first");
  EXPECT_EQ(f.getPos(), 0);
  EXPECT_EQ(f.endMark(), 0);
  EXPECT_FALSE(f.dirty());
  // A name that cannot be created leaves the object closed and clean.
  EXPECT_FALSE(f.openFile(testEnv(), "C:\\NODIR\\3.MSG", kOpenReadWriteDenyNone));
  EXPECT_FALSE(f.isOpen());
  uint16_t got = 0;
  char buf[4];
  EXPECT_FALSE(f.readBlock(buf, 4, got));
  EXPECT_FALSE(f.writeBlock("x", 1));
  EXPECT_FALSE(f.setPos(0));
  EXPECT_EQ(f.fileSize(), 0);
}

TEST_F(BufferedFileTest, HostilePositionsFailWithoutHarm) {
  BufferedFile f(16);
  ASSERT_TRUE(f.openFile(testEnv(), "C:\\1.MSG", kOpenReadWriteDenyNone));
  EXPECT_FALSE(f.setPos(-1));
  ASSERT_TRUE(f.setPos(INT32_MAX - 2));
  EXPECT_FALSE(f.writeBlock("12345", 5));
  BufferedFile tiny(0);  // a zero size is taken as one byte
  ASSERT_TRUE(tiny.openFile(testEnv(), "C:\\2.MSG", kOpenReadWriteDenyNone));
  ASSERT_TRUE(tiny.writeBlock("abc", 3));
  ASSERT_TRUE(tiny.setPos(0));
  uint16_t got = 0;
  char buf[3];
  ASSERT_TRUE(tiny.readBlock(buf, 3, got));
  EXPECT_EQ(std::string(buf, got), "abc");
}

}  // namespace
}  // namespace norvask
