// One contract for every message base format: bases made, created and opened
// through the factory, messages composed through the interface, stored, and
// read again by a fresh object, compared with a plain model of what was
// written. A format joins by adding its row to kFormats; byte-level tests
// stay in the format's own folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "msgbase/base_factory.h"
#include "msgbase/message_base.h"
#include "support/temp_dir.h"
#include "support/temp_dir_drives.h"
#include "support/test_env.h"

namespace norvask {
namespace {

using testing::testEnv;

namespace fs = std::filesystem;

// The zone *.MSG bases give addresses read without one.
constexpr uint16_t kDefaultZone = 2;

struct Format {
  const char* name;
  // Where the base lives, on drive M: (the test's temporary directory).
  BaseLocation location;
  // A directory below the temporary one that the base expects to exist
  // before it is created; "" for none.
  const char* madeBefore;
  // Whether a last line stored without its carriage return reads back so
  // (as a wrapped line); a format that ends every stored text with one
  // (Hudson) reads it back as a whole line.
  bool keepsUnendedLastLine = true;
};

// Every file of every base lies below M:\MAIL, which exists.
const Format kFormats[] = {
    {"fido", {BaseType::kFido, Text("M:\\MAIL\\FIDO"), 0, Text()}, ""},
    {"jam", {BaseType::kJam, Text("M:\\MAIL\\AREA"), 0, Text()}, "", false},
    {"hudson", {BaseType::kHudson, Text(), 7, Text("M:\\MAIL\\HUDSON\\")}, "MAIL/HUDSON", false},
};

struct ModelMessage {
  std::string from;
  std::string to;
  std::string subject;
  std::string date;
  std::string time;
  bool isPrivate;
  bool local;
  std::vector<std::string> lines;
};

std::vector<ModelMessage> modelMessages() {
  std::vector<ModelMessage> model;
  for (int i = 1; i <= 6; ++i) {
    ModelMessage m;
    m.from = "Sender " + std::to_string(i);
    m.to = i % 2 ? "All" : "Sysop";
    m.subject = "Subject " + std::to_string(i * 11);
    m.date = "0" + std::to_string(i) + "-1" + std::to_string(i) + "-96";
    m.time = "1" + std::to_string(i) + ":0" + std::to_string(i);
    m.isPrivate = i % 3 == 0;
    m.local = i % 2 == 0;
    for (int l = 0; l < i; ++l)
      m.lines.push_back("line " + std::to_string(l) + " of message " + std::to_string(i));
    model.push_back(m);
  }
  return model;
}

bool isKludge(const Text& line) { return !line.empty() && line[0] == kKludgeMark; }

// Guards for the walks over damaged bases: a walk or a message that goes on
// longer than any base of these tests can hold is a hang.
constexpr int kMaxVisits = 64;
constexpr int kMaxLines = 4096;

// Every line readLine delivers until the end of the text, without the empty
// text that comes with the end. An empty line cut just before the end holds
// nothing the writer wrote (the *.MSG base answers one for the zero byte
// that ends its text) and is dropped too. `wrapped` gets wasWrapped of each
// line kept.
std::vector<std::string> readAllLines(MessageBase& base, std::vector<bool>* wrapped = nullptr,
                                      uint16_t width = 79) {
  std::vector<std::string> lines;
  std::vector<bool> cut;
  base.startText();
  int n = 0;
  for (; n < kMaxLines; ++n) {
    const Text line = base.readLine(width);
    // An empty unended piece at the end is no line (the *.MSG text's
    // closing zero byte); an empty line ended by its return is one.
    if (base.endOfText() && line.empty() && (lines.empty() || base.wasWrapped())) break;
    lines.push_back(line.str());
    cut.push_back(base.wasWrapped());
  }
  if (n == kMaxLines) ADD_FAILURE() << "the text does not end";
  if (!lines.empty() && lines.back().empty() && cut.back()) {
    lines.pop_back();
    cut.pop_back();
  }
  if (wrapped) *wrapped = cut;
  return lines;
}

class MessageBaseContractTest : public ::testing::TestWithParam<Format> {
 protected:
  MessageBaseContractTest() {
    tmp_.makeDir("MAIL");
    if (*GetParam().madeBefore != '\0') tmp_.makeDir(GetParam().madeBefore);
  }

  const BaseLocation& location() const { return GetParam().location; }

  // A new object of the row's base, not opened.
  std::unique_ptr<MessageBase> make() const {
    std::unique_ptr<MessageBase> base = makeMessageBase(testEnv(), location(), kDefaultZone);
    EXPECT_NE(base, nullptr);
    return base;
  }

  // An object of a base created empty, opened.
  std::unique_ptr<MessageBase> createAndOpen() const {
    EXPECT_EQ(createEmptyBase(testEnv(), location()), 0);
    return openBase();
  }

  std::unique_ptr<MessageBase> openBase() const {
    std::unique_ptr<MessageBase> base = make();
    if (base) {
      EXPECT_EQ(base->open(), 0);
    }
    return base;
  }

  // Starts a message with the header fields every test shares.
  static void startMessage(MessageBase& base, uint8_t mailType, const NetAddress& from,
                           const NetAddress& to, const std::string& subject) {
    base.setMailType(mailType);
    base.startNewMessage();
    base.setFromName("Contract Sender");
    base.setOrigAddress(from);
    base.setToName("Contract Reader");
    base.setDestAddress(to);
    base.setSubject(subject);
    base.setDateText("12-24-96");
    base.setTimeText("10:30");
    base.setEchoed(false);
  }

  // Stores simple echomail messages with the given subjects.
  static void storeEchoMessages(MessageBase& base, const std::vector<std::string>& subjects) {
    for (const std::string& subject : subjects) {
      startMessage(base, kMailTypeEcho, {2, 450, 1, 0}, {2, 450, 1, 0}, subject);
      base.writeLine("Text of " + subject);
      ASSERT_EQ(base.writeMessage(), 0);
    }
  }

  // Stores one message per case through `write` (which starts it), then
  // walks them back in order with a fresh object: `check` sees each one
  // after readHeader, under the case's name.
  template <class Cases, class Write, class Check>
  void storeThenWalk(const Cases& cases, Write write, Check check) const {
    {
      auto base = createAndOpen();
      ASSERT_NE(base, nullptr);
      for (const auto& c : cases) {
        write(*base, c);
        ASSERT_EQ(base->writeMessage(), 0) << c.name;
      }
      base->close();
    }
    auto base = openBase();
    ASSERT_NE(base, nullptr);
    base->seekFirst(1);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      ASSERT_TRUE(base->seekFound());
      base->readHeader();
      check(*base, c);
      base->seekNext();
    }
    EXPECT_FALSE(base->seekFound());
  }

  // The subjects of the messages a walk visits, in order.
  static std::vector<std::string> walkedSubjects(MessageBase& base) {
    std::vector<std::string> subjects;
    int visits = 0;
    for (base.seekFirst(1); base.seekFound() && visits < kMaxVisits; base.seekNext(), ++visits) {
      base.readHeader();
      subjects.push_back(base.subject().str());
    }
    EXPECT_LT(visits, kMaxVisits) << "the walk does not end";
    return subjects;
  }

  // The files of the base (every regular file below MAIL), by host path.
  std::map<fs::path, std::string> baseFiles() const {
    std::map<fs::path, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(tmp_.path() / "MAIL")) {
      if (!e.is_regular_file()) continue;
      std::ifstream in(e.path(), std::ios::binary);
      files[e.path()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return files;
  }

  testing::ScopedTempDir tmp_{"contract"};
  testing::ScopedDriveMap drives_{{'M', tmp_.str()}};
};

TEST_P(MessageBaseContractTest, StoredMessagesWalkBackInOrder) {
  const std::vector<ModelMessage> model = modelMessages();
  {
    ASSERT_EQ(createEmptyBase(testEnv(), location()), 0);
    auto base = make();
    ASSERT_NE(base, nullptr);
    ASSERT_TRUE(base->exists());
    ASSERT_EQ(base->open(), 0);
    EXPECT_EQ(base->highestActive(), 0);
    int32_t previous = 0;
    for (const ModelMessage& m : model) {
      base->setMailType(kMailTypeEcho);
      base->startNewMessage();
      base->setFromName(m.from);
      base->setOrigAddress({2, 450, 1, 0});
      base->setToName(m.to);
      base->setDestAddress({2, 450, 1, 0});
      base->setSubject(m.subject);
      base->setDateText(m.date);
      base->setTimeText(m.time);
      base->setEchoed(false);
      base->setPrivate(m.isPrivate);
      base->setLocal(m.local);
      base->writeKludge("\x01PID: contract");
      for (const std::string& line : m.lines) base->writeLine(line);
      ASSERT_EQ(base->writeMessage(), 0);
      EXPECT_GT(base->msgNumber(), previous);
      previous = base->msgNumber();
    }
    EXPECT_EQ(base->close(), 0);
  }

  auto base = openBase();
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(base->activeCount(), static_cast<int32_t>(model.size()));
  EXPECT_EQ(base->highestActive(), base->highestMsgNumber());
  std::size_t i = 0;
  for (base->seekFirst(1); base->seekFound(); base->seekNext(), ++i) {
    ASSERT_LT(i, model.size());
    const ModelMessage& m = model[i];
    SCOPED_TRACE(m.subject);
    base->readHeader();
    EXPECT_EQ(base->fromName(), Text(m.from));
    EXPECT_EQ(base->toName(), Text(m.to));
    EXPECT_EQ(base->subject(), Text(m.subject));
    EXPECT_EQ(base->dateText(), Text(m.date));
    EXPECT_EQ(base->timeText(), Text(m.time));
    EXPECT_EQ(base->isPrivate(), m.isPrivate);
    EXPECT_EQ(base->isLocal(), m.local);
    EXPECT_FALSE(base->isDeleted());
    base->startText();
    std::vector<std::string> lines;
    while (!base->endOfText()) {
      const Text line = base->readLineSkipKludges(79);
      if (!line.empty()) lines.push_back(line.str());
    }
    EXPECT_EQ(lines, m.lines);
  }
  EXPECT_EQ(i, model.size());
}

// Zones, nets and nodes of netmail and echomail, and the control lines the
// writer added, come back; the ordinary lines come back without them.
// (Points are left out: not every format keeps them.)
TEST_P(MessageBaseContractTest, AddressesAndKludgesReadBack) {
  struct Case {
    const char* name;
    uint8_t mailType;
    NetAddress from;
    NetAddress to;
  };
  const Case cases[] = {
      {"netmail between zones", kMailTypeNet, {2, 450, 1, 0}, {3, 630, 7, 0}},
      {"netmail within the zone", kMailTypeNet, {2, 5020, 2, 0}, {2, 5020, 1700, 0}},
      {"echomail", kMailTypeEcho, {2, 450, 1, 0}, {2, 450, 17, 0}},
  };
  const std::vector<std::string> kludges = {"\x01MSGID: 2:450/1 1234abcd", "\x01PID: contract 1.0"};
  const std::vector<std::string> ordinary = {"Hello,", "two lines between the kludges."};
  const auto write = [&](MessageBase& base, const Case& c) {
    startMessage(base, c.mailType, c.from, c.to, c.name);
    base.writeKludge(kludges[0]);
    base.writeLine(ordinary[0]);
    base.writeKludge(kludges[1]);
    base.writeLine(ordinary[1]);
  };
  storeThenWalk(cases, write, [&](MessageBase& base, const Case& c) {
    EXPECT_EQ(base.origAddress(), c.from);
    EXPECT_EQ(base.destAddress(), c.to);

    std::vector<std::string> all = readAllLines(base);
    for (const std::string& kludge : kludges) {
      EXPECT_NE(std::find(all.begin(), all.end(), kludge), all.end()) << kludge.substr(1);
    }
    std::erase_if(all, [](const std::string& line) { return isKludge(Text(line)); });
    EXPECT_EQ(all, ordinary);

    base.startText();
    std::vector<std::string> skipping;
    for (int n = 0; n < kMaxLines && !base.endOfText(); ++n) {
      const Text line = base.readLineSkipKludges(79);
      if (!line.empty()) skipping.push_back(line.str());
    }
    EXPECT_EQ(skipping, ordinary);
  });
}

TEST_P(MessageBaseContractTest, EmptyLinesAndAnUnendedLastLineReadBack) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;  // each written with writeLine
    std::string tail;                // written with writeString, no return
  };
  const Case cases[] = {
      {"empty lines inside", {"first", "", "third", "", "", "sixth"}, ""},
      {"an empty first and last line", {"", "middle", ""}, ""},
      {"a last line without its return", {"first", ""}, "the last line"},
      {"only a line without its return", {}, "alone"},
      {"no text at all", {}, ""},
  };
  {
    auto base = createAndOpen();
    ASSERT_NE(base, nullptr);
    for (const Case& c : cases) {
      startMessage(*base, kMailTypeEcho, {2, 450, 1, 0}, {2, 450, 1, 0}, c.name);
      for (const std::string& line : c.lines) base->writeLine(line);
      if (!c.tail.empty()) base->writeString(c.tail);
      ASSERT_EQ(base->writeMessage(), 0) << c.name;
    }
    base->close();
  }
  auto base = openBase();
  ASSERT_NE(base, nullptr);
  base->seekFirst(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(base->seekFound());
    base->readHeader();
    EXPECT_EQ(base->subject(), Text(c.name));
    std::vector<bool> wrapped;
    std::vector<std::string> lines = readAllLines(*base, &wrapped);
    // Control lines a format adds of its own are not the writer's text.
    std::vector<bool> keptWrapped;
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (isKludge(Text(lines[i]))) continue;
      kept.push_back(lines[i]);
      keptWrapped.push_back(wrapped[i]);
    }
    std::vector<std::string> expected = c.lines;
    std::vector<bool> expectedWrapped(c.lines.size(), false);
    if (!c.tail.empty()) {
      expected.push_back(c.tail);
      expectedWrapped.push_back(GetParam().keepsUnendedLastLine);
    }
    EXPECT_EQ(kept, expected);
    EXPECT_EQ(keptWrapped, expectedWrapped);
    EXPECT_TRUE(base->endOfText());
    base->seekNext();
  }
  EXPECT_FALSE(base->seekFound());
}

// A line readLine returned, with wasWrapped after it.
struct ReadLine {
  std::string text;
  bool wrapped;
  bool operator==(const ReadLine&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const ReadLine& line) {
    return out << '"' << line.text << '"' << (line.wrapped ? " (wrapped)" : "");
  }
};

TEST_P(MessageBaseContractTest, LinesFollowTheWidthTheCutAndTheDroppedBytes) {
  struct Case {
    const char* name;
    std::string body;  // written with writeString
    uint16_t width;
    std::vector<ReadLine> lines;
  };
  const Case cases[] = {
      {"a line longer than the width is cut after its last blank",
       "abc def ghij\r",
       10,
       {{"abc def ", true}, {"ghij", false}}},
      {"a line without a blank is cut at the width, its return ends an empty line",
       "abcdefgh\r",
       4,
       {{"abcd", true}, {"efgh", true}, {"", false}}},
      {"a line of exactly the width before its return counts as full",
       "abcd efgh\r",
       9,
       {{"abcd ", true}, {"efgh", false}}},
      {"width 0 counts as 1", "ab\r", 0, {{"a", true}, {"b", true}, {"", false}}},
      {"after a wrap only the first of the leading blanks is dropped",
       "abcdef   gh\r",
       6,
       {{"abcdef", true}, {"  gh", false}}},
      {"after a line ended by its return no blank is dropped",
       "ab\r cd\r",
       79,
       {{"ab", false}, {" cd", false}}},
      {"line feeds and soft returns inside a line are dropped",
       "ab\ncd\x8D"
       "ef\r",
       79,
       {{"abcdef", false}}},
      {"dropped bytes do not count toward the width",
       "ab\n\ncd ef\r",
       5,
       {{"abcd ", true}, {"ef", false}}},
  };
  const auto write = [](MessageBase& base, const Case& c) {
    startMessage(base, kMailTypeEcho, {2, 450, 1, 0}, {2, 450, 1, 0}, c.name);
    base.writeString(c.body);
  };
  storeThenWalk(cases, write, [](MessageBase& base, const Case& c) {
    std::vector<bool> wrapped;
    const std::vector<std::string> texts = readAllLines(base, &wrapped, c.width);
    std::vector<ReadLine> lines;
    for (std::size_t n = 0; n < texts.size(); ++n) lines.push_back({texts[n], wrapped[n]});
    EXPECT_EQ(lines, c.lines);
    EXPECT_TRUE(base.endOfText());
  });
}

TEST_P(MessageBaseContractTest, ADeletedMessageIsNoLongerWalked) {
  {
    auto base = createAndOpen();
    ASSERT_NE(base, nullptr);
    storeEchoMessages(*base, {"one", "two", "three"});
    base->close();
  }
  {
    auto base = openBase();
    ASSERT_NE(base, nullptr);
    base->seekFirst(1);
    base->seekNext();
    ASSERT_TRUE(base->seekFound());
    base->readHeader();
    ASSERT_EQ(base->subject(), Text("two"));
    base->deleteMessage();
    EXPECT_TRUE(base->isDeleted());
    EXPECT_EQ(walkedSubjects(*base), (std::vector<std::string>{"one", "three"}));
    base->close();
  }
  auto base = openBase();
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(base->activeCount(), 2);
  EXPECT_EQ(walkedSubjects(*base), (std::vector<std::string>{"one", "three"}));
  base->seekFirst(1);
  base->readHeader();
  EXPECT_FALSE(base->isDeleted());
}

TEST_P(MessageBaseContractTest, LastReadValuesAreKeptPerUserSlot) {
  {
    auto base = createAndOpen();
    ASSERT_NE(base, nullptr);
    storeEchoMessages(*base, {"one", "two"});
    EXPECT_EQ(base->lastRead(0), 0);
    base->setLastRead(0, 2);
    base->setLastRead(3, 1);
    base->setLastRead(0, 1);  // a later value replaces the earlier one
    base->close();
  }
  auto base = openBase();
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(base->lastRead(0), 1);
  EXPECT_EQ(base->lastRead(3), 1);
  EXPECT_EQ(base->lastRead(1), 0);  // between slots that were set
  EXPECT_EQ(base->lastRead(9), 0);  // beyond every slot that was set
}

// The lock is held between lock and unlock, a message can be stored while it
// is, and once released another object of the same base can take it.
TEST_P(MessageBaseContractTest, LockAndUnlockAroundAnUpdate) {
  auto base = createAndOpen();
  ASSERT_NE(base, nullptr);
  ASSERT_TRUE(base->lock());
  storeEchoMessages(*base, {"stored under the lock"});
  EXPECT_TRUE(base->unlock());

  auto other = openBase();
  ASSERT_NE(other, nullptr);
  ASSERT_TRUE(other->lock());
  storeEchoMessages(*other, {"stored by another object"});
  EXPECT_TRUE(other->unlock());
  other->close();

  ASSERT_TRUE(base->lock());
  EXPECT_TRUE(base->unlock());
  base->close();

  auto fresh = openBase();
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(walkedSubjects(*fresh),
            (std::vector<std::string>{"stored under the lock", "stored by another object"}));
}

// Every file of a base cut at every length: opening fails cleanly, or the
// walk and the reading come to their end. Never a crash, a hang or a read
// outside a buffer (the sanitizer build checks the last).
TEST_P(MessageBaseContractTest, FilesCutAtEveryLengthGiveAnErrorOrAWalkThatEnds) {
  {
    auto base = createAndOpen();
    ASSERT_NE(base, nullptr);
    startMessage(*base, kMailTypeNet, {2, 450, 1, 3}, {3, 630, 7, 4}, "netmail");
    base->writeKludge("\x01MSGID: 2:450/1.3 1234abcd");
    base->writeLine("A netmail line.");
    base->writeString("and one without its return");
    ASSERT_EQ(base->writeMessage(), 0);
    storeEchoMessages(*base, {"echomail"});
    base->setLastRead(1, 2);
    base->close();
  }
  const std::map<fs::path, std::string> pristine = baseFiles();
  ASSERT_FALSE(pristine.empty());
  const auto restore = [&pristine] {
    for (const auto& [path, bytes] : pristine) {
      std::ofstream(path, std::ios::binary | std::ios::trunc)
          .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
  };
  for (const auto& [cutPath, cutBytes] : pristine) {
    for (std::size_t length = 0; length < cutBytes.size(); ++length) {
      SCOPED_TRACE(cutPath.filename().string() + " cut to " + std::to_string(length));
      restore();
      fs::resize_file(cutPath, length);
      auto base = make();
      ASSERT_NE(base, nullptr);
      if (base->open() != 0) continue;
      int visits = 0;
      for (base->seekFirst(1); base->seekFound() && visits < kMaxVisits;
           base->seekNext(), ++visits) {
        base->readHeader();
        (void)base->fromName();
        (void)base->toName();
        (void)base->subject();
        (void)base->dateText();
        (void)base->timeText();
        (void)base->origAddress();
        (void)base->destAddress();
        (void)base->isPrivate();
        (void)readAllLines(*base);
        base->startText();
        for (int n = 0; n < kMaxLines && !base->endOfText(); ++n)
          (void)base->readLineSkipKludges(79);
        EXPECT_TRUE(base->endOfText());
      }
      EXPECT_LT(visits, kMaxVisits) << "the walk does not end";
      (void)base->lastRead(1);
      (void)base->activeCount();
      (void)base->highestActive();
      base->close();
    }
  }
}

void PrintTo(const Format& format, std::ostream* out) { *out << format.name; }

INSTANTIATE_TEST_SUITE_P(Formats, MessageBaseContractTest, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<Format>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace norvask
