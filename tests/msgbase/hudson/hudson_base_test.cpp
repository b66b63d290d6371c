// The Hudson base as a whole: the path, checking, creating and opening, the
// board range, opening for reading only, the base lock between processes,
// the counters and the last-read file.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "hudson_fixture.h"
#include "msgbase/hudson/hudson_factory.h"
#include "msgbase/hudson/hudson_message_base.h"
#include "support/child_process.h"
#include "support/lock_helper.h"
#include "support/test_env.h"

namespace norvask {
namespace {

using testing::testEnv;

using testing::le16;
using testing::le16Bytes;
using testing::RawMessage;

// Tests run against the board files in HUDSON on drive M:. The lock is observed from a second
// process, because the process that holds a lock can't tell by trying it whether others are kept
// out.
class HudsonBaseTest : public testing::HudsonFixture {
 protected:
  // Asks another process whether byte 406 of MSGINFO.BBS is locked.
  std::string probeLock() {
    // The helper prints its answer as the first line. Without a line break find gives npos and
    // substr returns the whole output, so a helper that failed shows up in the comparison rather
    // than throwing.
    auto result = testing::runProcess(
        testing::selfExecutable(),
        {testing::kLockHolderSwitch, hostFile("MSGINFO.BBS"), "406", "1", "probe"}, {}, {}, 10000);
    return result.out.substr(0, result.out.find('\n'));
  }

  // The 406 bytes of MSGINFO.BBS for an empty base: the lowest number 1, then zeros for the
  // highest number, the total and the 200 board counters, which is 6 + 2 * 200 bytes.
  static std::string emptyInfo() { return le16Bytes(1) + std::string(404, '\0'); }
};

// The first three characters are always taken off as the board, even when they are no number:
// "ABCC:\X\" gives board 0 and directory C:\X\. A leading blank is accepted, a missing final
// backslash is added, and an empty directory stays empty instead of becoming a lone backslash.
TEST_F(HudsonBaseTest, SetPathTakesTheBoardFromThreeCharactersAndTheDirectoryAfterThem) {
  struct Case {
    const char* path;
    uint16_t board;
    const char* dir;
  };
  for (const Case& c :
       {Case{"007C:\\MSGBASE", 7, "C:\\MSGBASE\\"}, Case{" 12C:\\X\\", 12, "C:\\X\\"},
        Case{"ABCC:\\X\\", 0, "C:\\X\\"}, Case{"200", 200, ""}}) {
    SCOPED_TRACE(c.path);
    HudsonMessageBase base(testEnv());
    base.setPath(c.path);
    EXPECT_EQ(base.board(), c.board);
    EXPECT_EQ(base.baseDirectory(), Text(c.dir));
  }
}

// Neither NEW nor BASE exists beforehand, so open has to make both levels before the five files.
// Only MSGINFO.BBS gets content; the other four start at length 0, which checkFiles must accept as
// sound.
TEST_F(HudsonBaseTest, OpenCreatesAMissingBaseInAMissingDirectory) {
  auto base = std::make_unique<HudsonMessageBase>(testEnv());
  base->setPath("005M:\\NEW\\BASE");
  EXPECT_FALSE(base->exists());
  ASSERT_EQ(base->open(), 0);
  EXPECT_TRUE(base->exists());
  EXPECT_EQ(base->checkFiles(), HudsonMessageBase::FilesState::kSound);
  EXPECT_EQ(tmp_.readFile("NEW/BASE/MSGINFO.BBS"), emptyInfo());
  for (const char* name : {"MSGIDX.BBS", "MSGTOIDX.BBS", "MSGHDR.BBS", "MSGTXT.BBS"}) {
    EXPECT_TRUE(tmp_.exists(std::string("NEW/BASE/") + name)) << name;
    EXPECT_EQ(tmp_.readFile(std::string("NEW/BASE/") + name), "") << name;
  }
  EXPECT_EQ(base->highestMsgNumber(), 0);
  EXPECT_EQ(base->lowMessageNumber(), 1);
  EXPECT_EQ(base->totalMessages(), 0);
  EXPECT_EQ(base->close(), 0);
}

// Making the object touches no file and leaves it closed. Creating the files is a separate call,
// which answers kHudsonBaseExists once a base is there.
TEST_F(HudsonBaseTest, FactoryMakesBoardObjectsAndCreatesOnlyWhereNoBaseIs) {
  auto made = makeHudsonBase(testEnv(), 17, "M:\\HUDSON");
  auto* base = dynamic_cast<HudsonMessageBase*>(made.get());
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(base->board(), 17);
  EXPECT_EQ(base->baseDirectory(), Text("M:\\HUDSON\\"));
  EXPECT_FALSE(base->isOpen());
  // 1000 doesn't fit the three board digits of a path. It has to end as board 0, which open
  // refuses, and not as board 100 with a stray 0 before the directory.
  EXPECT_EQ(
      dynamic_cast<HudsonMessageBase&>(*makeHudsonBase(testEnv(), 1000, "M:\\HUDSON")).board(), 0);

  EXPECT_EQ(createEmptyHudsonBase(testEnv(), "M:\\HUDSON"), 0);
  EXPECT_EQ(fileBytes("MSGINFO.BBS"), emptyInfo());
  // A base in use is never emptied.
  writeBase({RawMessage{.number = 1, .board = 3, .body = "x"}});
  EXPECT_EQ(createEmptyHudsonBase(testEnv(), "M:\\HUDSON"), kHudsonBaseExists);
  // 187 bytes is one header record, so the stored message survived the refused creation.
  EXPECT_EQ(fileBytes("MSGHDR.BBS").size(), 187u);
}

// Each case starts from a sound base of two messages and spoils one file. The check must report
// damage, open must refuse, and the files compared afterwards must still hold the bytes they had
// after the spoiling.
TEST_F(HudsonBaseTest, DamagedBasesAreNeitherOpenedNorRepaired) {
  struct Case {
    const char* what;
    const char* file;
    std::string bytes;  // replaces the file; "-" removes it
  };
  const Case cases[] = {
      // One record more or less is the torn tail of a stopped writer; more
      // is damage.
      {"header file two records more", "MSGHDR.BBS", std::string(187 * 4, '\0')},
      {"name index two records less", "MSGTOIDX.BBS", ""},
      {"index two records less", "MSGIDX.BBS", ""},
      {"information record short", "MSGINFO.BBS", std::string(405, '\0')},
      {"information record long", "MSGINFO.BBS", std::string(407, '\0')},
      {"information file missing", "MSGINFO.BBS", "-"},
      {"text file missing", "MSGTXT.BBS", "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeBase({RawMessage{.number = 1, .board = 1, .body = "a"},
               RawMessage{.number = 2, .board = 1, .body = "b"}});
    if (c.bytes == "-") {
      std::filesystem::remove(hostFile(c.file));
      // The file was removed directly on the host, so the listing cache would go on showing it.
      // putFile does the same clearing for the other branch.
      platform::clearDirectoryCache(testEnv());
    } else {
      putFile(c.file, c.bytes);
    }
    const testing::RawBase before = readBase();
    auto base = makeBase(1, false);
    // A base with a file missing still counts as existing. Were it reported absent, a caller could
    // take it for a place to create a new one and lose the messages.
    EXPECT_TRUE(base->exists());
    EXPECT_EQ(base->checkFiles(), HudsonMessageBase::FilesState::kDamaged);
    EXPECT_EQ(base->open(), HudsonMessageBase::kDamaged);
    EXPECT_FALSE(base->isOpen());
    const testing::RawBase after = readBase();
    EXPECT_EQ(after.info, before.info);
    EXPECT_EQ(after.headers, before.headers);
    EXPECT_EQ(after.text, before.text);
  }
}

// 0 and 201 are the values just outside the range, and 999 is the largest three digits can give.
// Calls that return a status answer kBoardOutOfRange, while the counter and last-read queries
// answer 0.
TEST_F(HudsonBaseTest, BoardsOutsideOneToTwoHundredCannotBeOpened) {
  for (uint16_t board : {0, 201, 999}) {
    SCOPED_TRACE(board);
    auto base = makeBase(board, false);
    EXPECT_EQ(base->open(), HudsonMessageBase::kBoardOutOfRange);
    EXPECT_EQ(base->openReadOnly(), HudsonMessageBase::kBoardOutOfRange);
    EXPECT_FALSE(tmp_.exists("HUDSON/MSGINFO.BBS"));  // nothing was created either
    EXPECT_EQ(base->writeMessage(), HudsonMessageBase::kBoardOutOfRange);
    EXPECT_EQ(base->activeCount(), 0);
    EXPECT_EQ(base->lastRead(0), 0);
  }
}

// The directory has 74 characters with its final backslash, before a file name of up to 12 more.
// baseDirectory keeps it whole, and both open and create answer 3 instead of working in a
// shortened path.
TEST_F(HudsonBaseTest, ADirectoryTooLongForTheFileNamesIsNotCutToAnother) {
  const std::string dir = "M:\\" + std::string(70, 'D');
  HudsonMessageBase base(testEnv());
  base.setPath(Text("001" + dir));
  EXPECT_EQ(base.baseDirectory(), Text(dir + "\\"));
  EXPECT_EQ(base.open(), 3);
  EXPECT_EQ(base.create(0, 0), 3);
}

// Several of the writing calls return nothing, so their refusal can be seen only by comparing the
// files before and after. The probe at the end shows that the refused lock left no byte locked.
TEST_F(HudsonBaseTest, ReadOnlyOpenWalksAndRefusesEveryWrite) {
  writeBase({RawMessage{.number = 1, .board = 4, .body = "Hello\r"}});
  const testing::RawBase before = readBase();
  auto base = makeBase(4, false);
  ASSERT_EQ(base->openReadOnly(), 0);
  EXPECT_TRUE(base->isReadOnly());
  base->seekFirst(1);
  ASSERT_TRUE(base->seekFound());
  base->readHeader();
  EXPECT_EQ(base->msgNumber(), 1);

  EXPECT_FALSE(base->lock());
  base->rewriteHeader();
  base->deleteMessage();
  base->setLastRead(0, 5);
  base->startNewMessage();
  base->writeLine("x");
  EXPECT_EQ(base->writeMessage(), HudsonMessageBase::kOpenedReadOnly);
  const testing::RawBase after = readBase();
  EXPECT_EQ(after.info, before.info);
  EXPECT_EQ(after.index, before.index);
  EXPECT_EQ(after.names, before.names);
  EXPECT_EQ(after.headers, before.headers);
  EXPECT_EQ(after.text, before.text);
  EXPECT_FALSE(tmp_.exists("HUDSON/LASTREAD.BBS"));
  EXPECT_EQ(probeLock(), "free");

  // A missing base is still created for the reader.
  auto fresh = std::make_unique<HudsonMessageBase>(testEnv());
  fresh->setPath("001M:\\OTHER");
  EXPECT_EQ(fresh->openReadOnly(), 0);
  EXPECT_EQ(tmp_.readFile("OTHER/MSGINFO.BBS"), emptyInfo());
}

// An open object works from the counters it last read. Taking the lock is the moment they are
// refreshed, so that a number given out under the lock follows what other programs have stored.
TEST_F(HudsonBaseTest, LockRereadsTheCountersAndHoldsTheByteUntilUnlock) {
  writeBase({RawMessage{.number = 1, .board = 2, .body = "a"}});
  auto base = makeBase(2);
  EXPECT_EQ(base->highestMsgNumber(), 1);
  // Another program stores messages meanwhile.
  std::string info = fileBytes("MSGINFO.BBS");
  // The highest number is the second 16-bit field, at offset 2. The object still answers 1 after
  // this write and answers 41 only once it holds the lock.
  info.replace(2, 2, le16Bytes(41));
  putFile("MSGINFO.BBS", info);
  EXPECT_EQ(base->highestMsgNumber(), 1);

  ASSERT_TRUE(base->lock());
  EXPECT_TRUE(base->isLocked());
  EXPECT_EQ(base->highestMsgNumber(), 41);
  EXPECT_EQ(probeLock(), "held");
  EXPECT_TRUE(base->lock());  // already held: kept
  ASSERT_TRUE(base->unlock());
  EXPECT_FALSE(base->isLocked());
  EXPECT_EQ(probeLock(), "free");
  // Unlocking writes no counters back: the record with 41 that the other program left is still
  // there byte for byte.
  EXPECT_EQ(fileBytes("MSGINFO.BBS"), info);
  EXPECT_TRUE(base->unlock());  // nothing held
}

// The test runs once for each kind of lock the helper is told to take, since other programs may
// hold the byte in either way.
TEST_F(HudsonBaseTest, LockFailsAfterTheRetriesWhileAnotherProcessHoldsTheByte) {
  writeBase({});
  for (const char* kind : {"ofd", "posix"}) {
    SCOPED_TRACE(kind);
    testing::ChildProcess holder(
        testing::selfExecutable(),
        {testing::kLockHolderSwitch, hostFile("MSGINFO.BBS"), "406", "1", kind});
    std::string line;
    // The helper reports "locked" only once it has the byte. Going on without waiting for that
    // line would let the base take the lock first.
    ASSERT_TRUE(holder.readLine(line, 10000));
    ASSERT_EQ(line, "locked");
    shortenRetries(3, 5);
    // Opening succeeds while the other process holds the byte; only lock needs it, and gives up
    // after the three short tries set above.
    auto base = makeBase(1);
    EXPECT_FALSE(base->lock());
    EXPECT_FALSE(base->isLocked());
  }
}

// The fourth message carries 65535 in the index, which marks it deleted. It drops out of the total
// (3) and of board 9's count (2), yet still counts as an index record (4) and still sets the
// highest number (6).
TEST_F(HudsonBaseTest, CountersComeFromTheInformationRecord) {
  writeBase({RawMessage{.number = 3, .board = 9, .body = "a"},
             RawMessage{.number = 4, .board = 9, .body = "b"},
             RawMessage{.number = 5, .board = 8, .body = "c"},
             RawMessage{.number = 6, .board = 9, .indexNumber = 65535, .body = "d"}});
  auto base = makeBase(9);
  EXPECT_EQ(base->highestMsgNumber(), 6);
  EXPECT_EQ(base->totalMessages(), 3);
  EXPECT_EQ(base->lowMessageNumber(), 1);
  EXPECT_EQ(base->activeCount(), 2);
  EXPECT_EQ(base->indexRecordCount(), 4);
  // activeCount reads the disk: another program's store counts at once.
  std::string info = fileBytes("MSGINFO.BBS");
  // The board counters start at offset 6 with two bytes each, so board 8 is at 6 + 2 * 7 = 20. The
  // object that reads it is never opened.
  info.replace(6 + 2 * (8 - 1), 2, le16Bytes(7));
  putFile("MSGINFO.BBS", info);
  EXPECT_EQ(makeBase(8, false)->activeCount(), 7);
  EXPECT_EQ(HudsonMessageBase(testEnv()).indexRecordCount(), 0);
}

// The index is the only file written and the base isn't opened, so the result must come from
// MSGIDX.BBS alone. Boards 1, 2 and 3 take turns over the numbers 1 to 600, so their highest are
// 598, 599 and 600.
TEST_F(HudsonBaseTest, HighestPerBoardSkipsDeletedRecordsAndBoardsOutsideTheRange) {
  std::string index;
  for (int i = 0; i < 600; ++i)
    index += le16Bytes(static_cast<uint16_t>(i + 1)) + std::string(1, char(1 + i % 3));
  index += le16Bytes(65535) + std::string(1, char(1));
  index += le16Bytes(9000) + std::string(1, char(0));
  index += le16Bytes(9001) + std::string(1, char(201));
  index += le16Bytes(9002) + std::string(1, char(255));
  index += le16Bytes(50) + std::string(1, char(200));
  index += "\x07";  // a cut record at the end
  putFile("MSGIDX.BBS", index);
  std::array<uint16_t, 200> highest{};
  // The array starts out filled so that boards without messages have to be set to 0 by the call
  // and can't pass by being left alone.
  highest.fill(77);
  makeBase(1, false)->highestPerBoard(highest);
  std::array<uint16_t, 200> expected{};
  expected[0] = 598;
  expected[1] = 599;
  expected[2] = 600;
  expected[199] = 50;
  EXPECT_EQ(highest, expected);
}

// Each user slot is 400 bytes, two for each of the 200 boards, so board 7 of slot 3 lies at 3 *
// 400 + 2 * 6 = 1212. Slots that are negative or not wholly in the file read as 0.
TEST_F(HudsonBaseTest, LastReadEntriesOfABoard) {
  auto base = makeBase(7);
  putFile("LASTREAD.BBS", std::string(1200, '\x01'));
  EXPECT_EQ(base->lastRead(3), 0);  // slot 3 needs 1600 bytes
  EXPECT_EQ(base->lastRead(2), 0x0101);
  EXPECT_EQ(base->lastRead(-1), 0);
  std::filesystem::remove(hostFile("LASTREAD.BBS"));
  platform::clearDirectoryCache(testEnv());
  EXPECT_EQ(base->lastRead(0), 0);

  // The file is missing at this point. The store has to create it and fill slots 0 to 2 and the
  // rest of slot 3 with zeros; 0x1002A is cut to 0x002A, which is 42.
  base->setLastRead(3, 0x1002A);  // the low 16 bits are stored
  std::string expected(1600, '\0');
  expected.replace(1200 + 2 * 6, 2, le16Bytes(42));
  EXPECT_EQ(fileBytes("LASTREAD.BBS"), expected);
  EXPECT_EQ(base->lastRead(3), 42);
  EXPECT_EQ(makeBase(8, false)->lastRead(3), 0);

  std::array<uint8_t, 400> record{};
  record.fill(9);
  base->readLastReadRecord(3, record);
  EXPECT_EQ(std::string(record.begin(), record.end()), expected.substr(1200));
  // Slot 4 lies past the end, and the record still holds slot 3 from the call before, so the zeros
  // must be written by this call.
  base->readLastReadRecord(4, record);
  EXPECT_EQ(std::string(record.begin(), record.end()), std::string(400, '\0'));
  base->setLastRead(0x7FFFFFFF, 1);  // beyond any file: nothing happens
  EXPECT_EQ(fileBytes("LASTREAD.BBS").size(), 1600u);
}

}  // namespace
}  // namespace norvask
