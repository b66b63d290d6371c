// The base as a whole: creation, names, the walk over the index, the
// addressed search, the last-read records, and bases cut short.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "jam_fixture.h"
#include "msgbase/jam/jam_factory.h"
#include "msgbase/jam/jam_names.h"
#include "platform/clock.h"
#include "platform/linux_system_calls.h"
#include "support/fault_system_calls.h"
#include "support/test_env.h"
#include "util/crc32.h"
#include "util/date_time.h"

namespace norvask::testing {
namespace {

using namespace jam;

class JamBaseTest : public JamTest {};

TEST_F(JamBaseTest, CreateWritesHeaderInfoAndThreeEmptyFiles) {
  auto base = makeBase();
  EXPECT_FALSE(base->exists());
  const int32_t before = dosToUnix(platform::currentDosDateTime(testEnv()));
  ASSERT_EQ(base->create(200, 10), 0);
  const int32_t after = dosToUnix(platform::currentDosDateTime(testEnv()));
  EXPECT_TRUE(base->exists());
  const std::string jhr = file(".JHR");
  ASSERT_EQ(jhr.size(), 1024u);
  std::string expected =
      std::string("JAM") + '\0' + jhr.substr(4, 4) + le32(0) + le32(0) + le32(0xFFFFFFFF) + le32(1);
  expected.append(1000, '\0');
  EXPECT_EQ(jhr, expected);
  EXPECT_GE(static_cast<int32_t>(readLe32(jhr, 4)), before);
  EXPECT_LE(static_cast<int32_t>(readLe32(jhr, 4)), after);
  for (const char* ext : {".JDT", ".JDX", ".JLR"}) {
    EXPECT_TRUE(tmp_.exists(std::string(kRel) + ext)) << ext;
    EXPECT_EQ(file(ext), "") << ext;
  }
  ASSERT_EQ(base->open(), 0);
  EXPECT_EQ(base->highestMsgNumber(), 0);
  base->seekFirst(1);
  EXPECT_FALSE(base->seekFound());
  EXPECT_EQ(base->highestActive(), 0);
  EXPECT_EQ(base->activeCount(), 0);
}

TEST_F(JamBaseTest, CreateMakesTheDirectoryAndKeepsMessagesOfAnExistingBase) {
  EXPECT_EQ(createEmptyJamBase(testEnv(), "M:\\NEW\\SUB\\ECHO"), 0);
  EXPECT_TRUE(tmp_.exists("NEW/SUB/ECHO.JHR"));
  {
    auto base = createdBase();
    store(*base, "All", {"one"});
    store(*base, "All", {"two"});
  }
  const std::size_t size = file(".JHR").size();
  ASSERT_EQ(createEmptyJamBase(testEnv(), kBase), 0);
  EXPECT_EQ(file(".JHR").size(), size);
  EXPECT_EQ(readLe32(file(".JHR"), 12), 0u);  // the counts drop to 0
  auto base = openBase();
  EXPECT_EQ(base->activeCount(), 0);
  EXPECT_EQ(base->highestActive(), 2);  // while the messages remain
  // A base that cannot be made: its directory is a file.
  tmp_.writeFile("BLOCK", "x");
  EXPECT_NE(createEmptyJamBase(testEnv(), "M:\\BLOCK\\AREA"), 0);
}

TEST_F(JamBaseTest, NamesAndTakenNames) {
  EXPECT_EQ(headerFileName("C:\\A\\B"), Text("C:\\A\\B.JHR"));
  EXPECT_EQ(textFileName("C:\\A\\B"), Text("C:\\A\\B.JDT"));
  EXPECT_EQ(indexFileName("C:\\A\\B"), Text("C:\\A\\B.JDX"));
  EXPECT_EQ(lastReadFileName("C:\\A\\B"), Text("C:\\A\\B.JLR"));
  EXPECT_EQ(baseDirectory("C:\\A\\B"), Text("C:\\A\\"));
  EXPECT_EQ(baseDirectory("B"), Text());
  EXPECT_EQ(cutBasePath(Text(std::string(200, 'x'))).length(), 124u);

  EXPECT_FALSE(jamBaseTaken(testEnv(), "M:\\JAM\\FREE"));
  EXPECT_TRUE(jamBaseTaken(testEnv(), "M:\\JAM\\"));  // a tag of digits only leaves no name
  for (const char* name : {"lower.jlr", "MIXED.Jdx", "TEXT.JDT", "HEAD.jhr"}) {
    tmp_.writeFile(std::string("JAM/") + name, "");
    const std::string stem(name, std::string(name).find('.'));
    EXPECT_TRUE(jamBaseTaken(testEnv(), Text("M:\\JAM\\" + stem))) << name;
  }
  // A base that cannot be opened for writing still counts as taken.
  tmp_.writeFile("JAM/RO.JHR", "");
  std::filesystem::permissions(tmp_.path() / "JAM/RO.JHR", std::filesystem::perms::owner_read);
  EXPECT_TRUE(jamBaseTaken(testEnv(), "M:\\JAM\\RO"));
  auto made = makeJamBase(testEnv(), kBase);
  EXPECT_FALSE(made->exists());
  EXPECT_EQ(createEmptyJamBase(testEnv(), kBase), 0);
  EXPECT_TRUE(made->exists());
}

TEST_F(JamBaseTest, OpenFailures) {
  auto base = makeBase();
  EXPECT_EQ(base->open(), 2);  // no .JHR
  EXPECT_EQ(base->close(), 0);
  putFile(".JHR", std::string(1023, '\0'));
  putFile(".JDT", "");
  putFile(".JDX", "");
  EXPECT_EQ(makeBase()->open(), JamMessageBase::kShortHeaderInfo);
  putFile(".JHR", std::string(1024, '\0'));
  std::filesystem::remove(tmp_.path() / "JAM/AREA.JDX");
  EXPECT_EQ(makeBase()->openReadOnly(), 2);
}

// The descriptors of this process open on the base's files.
int descriptorsOnTheBase() {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (!error && target.find("/JAM/AREA.") != std::string::npos) ++count;
  }
  return count;
}

TEST_F(JamBaseTest, AFailedOpenClosesTheFilesItHadOpened) {
  struct Case {
    const char* name;
    const char* failedFile;  // whose open fails; null: none
    std::string headerInfo;  // the .JHR's bytes
    uint16_t status;
  };
  const Case cases[] = {
      {"the index does not open", ".JDX", std::string(1024, '\0'), 5},
      {"the text does not open", ".JDT", std::string(1024, '\0'), 5},
      {"the header info is short", nullptr, std::string(1000, '\0'),
       JamMessageBase::kShortHeaderInfo},
  };
  platform::LinuxSystemCalls real;
  FaultSystemCalls faults(real);
  TestEnv files(faults);
  ScopedDriveMap drives{{'M', tmp_.str()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    putFile(".JHR", c.headerInfo);
    putFile(".JDT", "");
    putFile(".JDX", "");
    faults.clearFaults();
    if (c.failedFile) faults.failPath(c.failedFile, EACCES, Call::kOpen);
    auto base = makeBase();
    for (bool readOnly : {false, true}) {
      EXPECT_EQ(readOnly ? base->openReadOnly() : base->open(), c.status);
      EXPECT_EQ(descriptorsOnTheBase(), 0);
    }
    EXPECT_EQ(base->close(), 0);
  }
  faults.clearFaults();
  auto base = makeBase();
  putFile(".JHR", std::string(1024, '\0'));
  ASSERT_EQ(base->open(), 0);
  EXPECT_EQ(descriptorsOnTheBase(), 3);
}

TEST_F(JamBaseTest, WalkOverTheIndex) {
  RawJamBase raw;
  JamRawMessage m;
  m.subfields = {{3, "All"}};
  raw.add(m);
  JamRawMessage gone = m;
  gone.removed = true;
  raw.add(gone);
  raw.add(m);
  raw.writeTo(tmp_, kRel);
  auto base = openBase(true);
  EXPECT_EQ(base->highestMsgNumber(), 3);
  base->seekFirst(1);
  EXPECT_TRUE(base->seekFound());
  base->readHeader();
  EXPECT_EQ(base->msgNumber(), 1);
  base->seekNext();
  base->readHeader();
  EXPECT_EQ(base->msgNumber(), 3);
  base->seekPrior();
  base->readHeader();
  EXPECT_EQ(base->msgNumber(), 1);
  base->seekPrior();
  EXPECT_FALSE(base->seekFound());
  base->seekFirst(3);
  base->seekNext();
  EXPECT_FALSE(base->seekFound());
  base->setPosition(4);
  base->seekPrior();
  EXPECT_TRUE(base->seekFound());
  base->setPosition(1000000);  // far above the index
  base->seekPrior();
  base->readHeader();
  EXPECT_EQ(base->msgNumber(), 3);
  for (int32_t start : {0, -5, INT32_MIN}) {
    base->seekFirst(start);
    base->readHeader();
    EXPECT_EQ(base->msgNumber(), 1) << start;
  }
  EXPECT_EQ(base->highestActive(), 3);
}

TEST_F(JamBaseTest, PositionIsTheWalksPlaceWhateverTheHeaderStores) {
  // Index records 2 and 3 point at the header of message 1, which stores
  // number 1: position() and setPosition() keep the place of the walk, so a
  // walk that takes and restores it at every step still ends.
  RawJamBase raw;
  JamRawMessage m;
  m.subfields = {{3, "All"}};
  m.text = "AREA:ONE\r";
  raw.add(m);
  raw.addIndex(0, 1024);
  raw.addIndex(0, 1024);
  raw.writeTo(tmp_, kRel);
  auto base = openBase(true);
  for (const bool forwards : {true, false}) {
    std::vector<int32_t> places;
    forwards ? base->seekFirst(1) : base->seekFirst(base->highestMsgNumber());
    while (base->seekFound() && places.size() < 10) {
      const int32_t place = base->position();
      base->readHeader();
      EXPECT_EQ(base->msgNumber(), 1);
      places.push_back(place);
      base->setPosition(place);
      forwards ? base->seekNext() : base->seekPrior();
    }
    EXPECT_EQ(places, (forwards ? std::vector<int32_t>{1, 2, 3} : std::vector<int32_t>{3, 2, 1}));
  }
}

TEST_F(JamBaseTest, IndexRecordsEmptyOnlyByTheirOffset) {
  // Base number 100; a record with the CRC of the empty name and a real
  // offset is a live message; one with a negative offset is not.
  RawJamBase raw(100);
  JamRawMessage noName;
  noName.text = "AREA:X\r";
  raw.add(noName);
  raw.addIndex(0x12345678, 0x80000000u);
  raw.writeTo(tmp_, kRel);
  auto base = openBase(true);
  EXPECT_EQ(base->highestMsgNumber(), 101);
  base->seekFirst(1);
  ASSERT_TRUE(base->seekFound());
  EXPECT_EQ(bodyLines(*base), std::vector<std::string>{"AREA:X"});
  EXPECT_EQ(base->msgNumber(), 100);
  base->seekNext();
  EXPECT_FALSE(base->seekFound());
}

TEST_F(JamBaseTest, NoPlaceBelowABaseNumberedFromZeroHoldsAMessage) {
  // Every walk position, -1 included, is a number a walk can stand on: none
  // below the base is taken for a message, also after a walk has stopped.
  RawJamBase raw(0);
  JamRawMessage m;
  m.subfields = {{3, "All"}};
  m.text = "AREA:ZERO\r";
  raw.add(m);
  raw.writeTo(tmp_, kRel);
  auto base = openBase(true);
  for (int32_t below : {-1, -2, INT32_MIN}) {
    SCOPED_TRACE(below);
    base->setPosition(below);
    EXPECT_FALSE(base->seekFound());
    base->readHeader();
    EXPECT_EQ(base->lastStatus(), 0);
    EXPECT_EQ(base->toName(), Text());
    base->seekFirst(0);
    ASSERT_TRUE(base->seekFound());
    EXPECT_EQ(bodyLines(*base), std::vector<std::string>{"AREA:ZERO"});
  }
}

TEST_F(JamBaseTest, ABaseRenumberedMeanwhileIsReadByItsNewNumbers) {
  // Another program gives the base the first number 2 while the walk stands
  // on message 1; the lock reads the new number, and 1 then names no record.
  RawJamBase raw;
  for (const char* tag : {"AREA:ONE\r", "AREA:TWO\r"}) {
    JamRawMessage m;
    m.subfields = {{3, "All"}};
    m.text = tag;
    raw.add(m);
  }
  raw.writeTo(tmp_, kRel);
  auto base = openBase();
  base->seekFirst(1);
  ASSERT_TRUE(base->seekFound());
  {
    std::fstream jhr(tmp_.sub(std::string(kRel) + ".JHR"),
                     std::ios::in | std::ios::out | std::ios::binary);
    jhr.seekp(20);
    jhr.write("\x02\x00\x00\x00", 4);
  }
  ASSERT_TRUE(base->lock());
  ASSERT_TRUE(base->unlock());
  EXPECT_FALSE(base->seekFound());
  base->readHeader();
  EXPECT_EQ(base->toName(), Text());
  base->setPosition(2);
  EXPECT_EQ(bodyLines(*base), std::vector<std::string>{"AREA:ONE"});
}

TEST_F(JamBaseTest, WalkReachesMessagesAppendedMeanwhileAndSpansWindows) {
  auto writer = createdBase();
  for (int i = 1; i <= 1200; ++i)
    store(*writer, i % 7 == 0 ? "Sysop" : "All", {"m" + std::to_string(i)});
  auto reader = openBase(true);
  int count = 0;
  for (reader->seekFirst(1); reader->seekFound(); reader->seekNext()) {
    reader->readHeader();
    ++count;
    EXPECT_EQ(reader->msgNumber(), count);
    if (count == 1199) store(*writer, "All", {"late"});
  }
  EXPECT_EQ(count, 1201);
  // Backwards over the windows.
  count = 0;
  for (reader->seekFirst(1201); reader->seekFound(); reader->seekPrior()) ++count;
  EXPECT_EQ(count, 1201);
}

TEST_F(JamBaseTest, AddressedSearch) {
  auto base = createdBase();
  store(*base, "Sysop", {"1"});
  store(*base, "Other", {"2"});
  store(*base, "SYSOP", {"3"});
  base->startNewMessage();
  base->setToName("sysop");
  base->setReceived(true);
  ASSERT_EQ(base->writeMessage(), 0);
  store(*base, "Point Sysop", {"5"});
  const std::string longName(40, 'L');
  store(*base, longName, {"6"});

  std::vector<int32_t> found;
  for (base->findAddressed("sysop", "point sysop"); base->addressedFound();
       base->findNextAddressed()) {
    found.push_back(base->msgNumber());
  }
  EXPECT_EQ(found, (std::vector<int32_t>{1, 3, 5}));
  base->findAddressed(Text(longName), "nobody");
  EXPECT_FALSE(base->addressedFound());  // the kept copy is cut to 35
}

TEST_F(JamBaseTest, LastReadRecords) {
  auto base = createdBase();
  EXPECT_EQ(base->lastRead(3), 0);
  base->setLastRead(3, 17);
  EXPECT_EQ(file(".JLR"), le32(3) + le32(3) + le32(17) + le32(17));
  base->setLastRead(4, 20);
  base->setLastRead(3, 18);
  EXPECT_EQ(file(".JLR"),
            le32(3) + le32(3) + le32(18) + le32(18) + le32(4) + le32(4) + le32(20) + le32(20));
  EXPECT_EQ(base->lastRead(3), 18);
  EXPECT_EQ(base->lastRead(4), 20);
  EXPECT_EQ(base->lastRead(5), 0);
  // Many records: the slot is found in a later block; another program's
  // record answers its highest-read number.
  std::string many;
  for (uint32_t i = 0; i < 250; ++i)
    many += le32(0xABCD0000u + i) + le32(100 + i) + le32(i) + le32(i + 1000);
  many += "torn";
  putFile(".JLR", many);
  EXPECT_EQ(base->lastRead(340), 1240);
  base->setLastRead(7, 70);  // appended behind the last whole record
  EXPECT_EQ(file(".JLR").size(), 251u * 16u);
  EXPECT_EQ(base->lastRead(7), 70);
  // Without a .JLR nothing is stored and nothing is made.
  std::filesystem::remove(tmp_.path() / "JAM/AREA.JLR");
  base->setLastRead(1, 1);
  EXPECT_FALSE(tmp_.exists("JAM/AREA.JLR"));
  EXPECT_EQ(base->lastRead(1), 0);
}

// Every file of a small base cut at every length: open fails cleanly or the
// walk reads what is left; nothing crashes, hangs or reads outside a buffer.
TEST_F(JamBaseTest, BaseCutAtEveryLength) {
  {
    auto base = createdBase();
    store(*base, "All", {"AREA:ONE", "2:450/1", "body"});
    base->writeKludge("\x01MSGID: 2:450/1 1");
    store(*base, "Sysop", {"AREA:TWO", "2:450/2"});
    store(*base, "All", {"AREA:THREE", std::string(300, 'z')});
  }
  const std::string whole[] = {file(".JHR"), file(".JDT"), file(".JDX")};
  const char* exts[] = {".JHR", ".JDT", ".JDX"};
  for (int f = 0; f < 3; ++f) {
    for (std::size_t cut = 0; cut < whole[f].size(); ++cut) {
      // Within the header info a few lengths stand for all.
      if (f == 0 && cut < 1024 && cut != 0 && cut != 23 && cut != 1023) continue;
      SCOPED_TRACE(std::string(exts[f]) + " cut at " + std::to_string(cut));
      putFile(exts[f], whole[f].substr(0, cut));
      auto base = makeBase();
      const uint16_t status = base->openReadOnly();
      if (f == 0 && cut < 1024) {
        EXPECT_NE(status, 0);
        continue;
      }
      ASSERT_EQ(status, 0);
      int messages = 0;
      for (base->seekFirst(1); base->seekFound() && messages < 10; base->seekNext()) {
        const std::vector<std::string> lines = bodyLines(*base);
        EXPECT_LT(lines.size(), 20u);
        ++messages;
      }
      EXPECT_LE(messages, 3);
      base->findAddressed("All", "Sysop");
      base->close();
    }
    putFile(exts[f], whole[f]);
  }
}

}  // namespace
}  // namespace norvask::testing

namespace norvask::testing {
namespace {

TEST_F(JamBaseTest, BaseNumberAtTheTopOfTheRange) {
  RawJamBase raw(INT32_MAX);
  JamRawMessage m;
  m.subfields = {{3, "All"}};
  m.text = "x\r";
  raw.add(m);
  raw.add(m);
  raw.writeTo(tmp_, kRel);
  auto base = openBase();
  EXPECT_EQ(base->highestMsgNumber(), INT32_MAX);
  int visited = 0;
  for (base->seekFirst(1); base->seekFound() && visited < 5; base->seekNext()) {
    EXPECT_EQ(bodyLines(*base), std::vector<std::string>{"x"});
    ++visited;
  }
  EXPECT_EQ(visited, 2);
  // No number is left for a new message: nothing is written.
  const std::string jdx = file(".JDX");
  const std::string jdt = file(".JDT");
  base->startNewMessage();
  base->writeLine("new");
  EXPECT_EQ(base->writeMessage(), JamMessageBase::kBaseFull);
  EXPECT_EQ(file(".JDX"), jdx);
  EXPECT_EQ(file(".JDT"), jdt);
  EXPECT_EQ(base->lockCount(), 0);
}

}  // namespace
}  // namespace norvask::testing
