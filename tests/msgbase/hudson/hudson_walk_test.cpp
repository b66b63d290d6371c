// Walking a board through the index window, loading headers, reading bodies
// from text blocks, the search by recipient, and bases cut or filled with
// garbage under an open object.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "hudson_fixture.h"
#include "msgbase/hudson/hudson_message_base.h"

namespace norvask {
namespace {

using testing::message;
using testing::RawMessage;

// The helpers turn a walk or a body into a vector, so that a test compares the whole result at
// once. Each of their loops has an upper bound: a walk or a body that never ends becomes a failed
// comparison and not a hanging test.
class HudsonWalkTest : public testing::HudsonFixture {
 protected:
  // One stop of a walk: the message number and the zero-based position of its record in the index.
  // Positions count the records of the other boards too, so a board's stops usually have gaps
  // between them.
  struct Stop {
    int32_t number;
    int32_t position;
    friend bool operator==(const Stop&, const Stop&) = default;
    // GoogleTest finds this by argument-dependent lookup and prints a stop in a failed comparison
    // as #5@2, message 5 at position 2.
    friend void PrintTo(const Stop& s, std::ostream* os) {
      *os << "#" << s.number << "@" << s.position;
    }
  };

  static std::vector<Stop> walkForward(HudsonMessageBase& base, int32_t from = 1) {
    std::vector<Stop> stops;
    // The header is loaded at each stop before the number and position are taken, so a header that
    // disagrees with the index shows up as a wrong stop.
    for (base.seekFirst(from); base.seekFound(); base.seekNext()) {
      base.readHeader();
      stops.push_back({base.msgNumber(), base.position()});
      if (stops.size() > 100000) break;
    }
    return stops;
  }

  // Every line of the current message's body as the scan reads them.
  static std::vector<std::string> bodyLines(HudsonMessageBase& base, uint16_t width = 79) {
    std::vector<std::string> lines;
    // Rewinds the text first, so a test can read the same loaded body again at another width
    // without a new readHeader.
    base.startText();
    while (!base.endOfText() && lines.size() < 100000) lines.push_back(base.readLine(width).str());
    return lines;
  }

  // Loads the only message of board 1 holding the body.
  std::unique_ptr<HudsonMessageBase> loadBody(std::string_view body, int32_t blockCount = -1) {
    // Rewrites the base's files on each call. The object returned is a new one that stands on the
    // message with its header loaded and its text rewound, so readChar or readLine can follow at
    // once.
    writeBase({RawMessage{
        .number = 1, .board = 1, .body = std::string(body), .blockCountOverride = blockCount}});
    auto base = makeBase(1);
    base->seekFirst(1);
    base->readHeader();
    base->startText();
    return base;
  }
};

TEST_F(HudsonWalkTest, TheWalkStopsOnTheBoardsMessagesInRisingNumbers) {
  writeBase({message(3, 5), message(4, 6), message(5, 5), message(6, 6), message(9, 5),
             message(10, 5, "", 65535), message(2, 5)});  // below the one before it: passed over
  auto base = makeBase(5);
  // Positions 1 and 3 belong to board 6, position 5 holds the deleted record, and position 6 holds
  // number 2, which is below the 9 already passed.
  EXPECT_EQ(walkForward(*base), (std::vector<Stop>{{3, 0}, {5, 2}, {9, 4}}));
  // A step past the end leaves the walk ended; it must not wrap round to the first message.
  base->seekNext();
  EXPECT_FALSE(base->seekFound());
  EXPECT_EQ(walkForward(*base, 4), (std::vector<Stop>{{5, 2}, {9, 4}}));
  // Message numbers start at 1, so asking for 0 ends the walk and does not begin it at the first
  // message.
  base->seekFirst(0);
  EXPECT_FALSE(base->seekFound());
  EXPECT_EQ(base->mailType(), 5);
  // The walk's stop answers msgNumber before any header is loaded.
  auto fresh = makeBase(5);
  // No message of the board has number 4, so the search goes up to 5. The step back must then skip
  // board 6's message 4 and stop at 3.
  fresh->seekFirst(4);
  EXPECT_EQ(fresh->msgNumber(), 5);
  fresh->seekPrior();
  EXPECT_EQ(fresh->msgNumber(), 3);
  EXPECT_TRUE(walkForward(*makeBase(7)).empty());
  EXPECT_EQ(makeBase(7)->highestActive(), 0);
}

TEST_F(HudsonWalkTest, ABoardInterleavedWithOthersIsWalkedAcrossIndexBlocksBothWays) {
  std::vector<RawMessage> messages;
  // Every third record is board 7's, the rest go to boards 1 to 5. Record r carries number r + 1,
  // so position and number differ by one throughout.
  for (uint16_t r = 0; r < 760; ++r) {
    messages.push_back(
        message(static_cast<uint16_t>(r + 1), static_cast<uint8_t>(r % 3 == 0 ? 7 : 1 + r % 5)));
    if (messages.back().board == 7 && r % 9 == 3)
      messages.back().indexNumber = 65535;  // deleted: skipped
  }
  messages[250].board = 7;  // the first record of the second window, after the last of the first
  messages[251].board = 7;
  // Worked out from the records alone, without the class under test: board 7, and no 65535 in the
  // index. That gives 254 records of the board, less 85 deleted, plus the two moved there: 171
  // stops.
  std::vector<Stop> expected;
  for (uint16_t r = 0; r < messages.size(); ++r) {
    if (messages[r].board == 7 && messages[r].indexNumber == 0)
      expected.push_back({messages[r].number, r});
  }
  // Guards the arrangement itself: two neighbouring stops must lie at 249 and 250, on either side
  // of the window edge, or the steps across it below would prove nothing.
  const auto edge = std::find_if(expected.begin(), expected.end(),
                                 [](const Stop& s) { return s.position == 249; });
  ASSERT_NE(edge, expected.end());
  ASSERT_EQ(std::next(edge)->position, 250);
  writeBase(messages);
  // The board's last record, position 759, is deleted (759 % 9 is 3), so the answer has to be 757
  // from position 756.
  EXPECT_EQ(makeBase(7)->highestActive(), expected.back().number);
  auto base = makeBase(7);
  const std::vector<Stop> forward = walkForward(*base);
  ASSERT_EQ(forward, expected);

  // Backward from beyond the last: every stop again, in falling order.
  std::vector<Stop> backward;
  // The board has no live message above 757, so this may find nothing; seekPrior must then turn
  // back from the ended walk to the last stop.
  base->seekFirst(base->highestMsgNumber());
  if (!base->seekFound()) base->seekPrior();
  for (; base->seekFound(); base->seekPrior()) {
    base->readHeader();
    backward.push_back({base->msgNumber(), base->position()});
    if (backward.size() > 1000) break;
  }
  EXPECT_EQ(std::vector<Stop>(backward.rbegin(), backward.rend()), expected);

  // From the first message of the second window to the last of the first.
  base->seekFirst(251);
  ASSERT_EQ(base->position(), 250);
  base->seekPrior();
  ASSERT_TRUE(base->seekFound());
  EXPECT_EQ(base->position(), 249);
  // Position 0 is the board's first stop, so a step back from it has to end the walk.
  base->seekFirst(1);
  base->seekPrior();
  EXPECT_FALSE(base->seekFound());
}

TEST_F(HudsonWalkTest, HeaderFieldsAnswerFromTheLoadedRecord) {
  // The four bits of msgAttr answer isDeleted, isPrivate, isReceived and isLocal, and the eight of
  // netAttr answer the eight netmail flags asked below. The echo flag stays clear, to show that
  // not every question is answered with yes.
  RawMessage m{.number = 12,
               .board = 3,
               .to = "Sysop",
               .from = "Joe Sender",
               .subject = "About it",
               .date = "12-31-99",
               .time = "23:59",
               .msgAttr = 0x01 | 0x08 | 0x10 | 0x40,
               .netAttr = 0xFF,
               .origZone = 2,
               .origNet = 5020,
               .origNode = 9};
  writeBase({m});
  auto base = makeBase(3);
  // The walk stops here although the header's deleted bit is set: what it skips is decided by the
  // index record, and isDeleted answers from the header.
  base->seekFirst(1);
  base->readHeader();
  EXPECT_EQ(base->msgNumber(), 12);
  EXPECT_EQ(base->toName(), Text("Sysop"));
  EXPECT_EQ(base->fromName(), Text("Joe Sender"));
  EXPECT_EQ(base->subject(), Text("About it"));
  EXPECT_EQ(base->dateText(), Text("12-31-99"));
  EXPECT_EQ(base->timeText(), Text("23:59"));
  EXPECT_EQ(base->origAddress(), (NetAddress{2, 5020, 9, 0}));
  EXPECT_EQ(base->destAddress(), (NetAddress{0, 0, 0, 0}));
  EXPECT_TRUE(base->isDeleted());
  EXPECT_TRUE(base->isPrivate() && base->isReceived() && base->isLocal());
  EXPECT_TRUE(base->isKillSent() && base->isSent() && base->isFileAttach() && base->isCrash());
  EXPECT_TRUE(base->isReceiptRequest() && base->isAuditRequest() && base->isIsReceipt() &&
              base->isFileRequest());
  EXPECT_FALSE(base->isEchoed());
  EXPECT_EQ(base->mailType(), 3);

  // A length byte beyond its field reads as the field's room.
  std::string headers = fileBytes("MSGHDR.BBS");
  // Byte 42 is the length byte of the recipient's name. The second readHeader takes the record
  // from the file again, so the changed byte is seen without reopening the base, and 200 is held
  // to the 35 characters of the field.
  headers[42] = static_cast<char>(200);
  putFile("MSGHDR.BBS", headers);
  base->readHeader();
  EXPECT_EQ(base->toName().length(), 35u);
}

TEST_F(HudsonWalkTest, BodiesAreReadFromTheirBlocks) {
  // 255 + 10 characters ending in a carriage return.
  const std::string body = std::string(254, 'a') + " " + std::string(9, 'b') + "\r";
  auto base = loadBody(body);
  std::string read;
  for (char c = base->readChar(); c != '\0'; c = base->readChar()) read += c;
  EXPECT_EQ(read, body);
  EXPECT_TRUE(base->endOfText());

  base = loadBody("Hello\r");
  EXPECT_EQ(base->readLine(79), Text("Hello"));
  EXPECT_FALSE(base->wasWrapped());
  // The closing carriage return ends the line but not the text: one more call gives an empty line,
  // and then endOfText is true. The expected lists below end in "" for the same reason.
  EXPECT_FALSE(base->endOfText());
  EXPECT_EQ(base->readLine(79), Text(""));
  EXPECT_TRUE(base->endOfText());

  // Lines across a block boundary, cut after their last blank, and a line
  // feed and soft return dropped.
  const std::string across = std::string(250, 'x') + "\rAREA:NEW.TAG\n\r" + "abc def gh\x8Dij\r";
  base = loadBody(across);
  // At width 79 the x's make three full lines and one of 13, so the tag line has index 4.
  EXPECT_EQ(bodyLines(*base, 79).at(4), "AREA:NEW.TAG");
  // At width 10 the x's fill exactly 25 lines, and their carriage return then gives an empty one.
  // "AREA:NEW.T" has no blank and is cut at the width; "abc def gh" goes back to its last blank,
  // and "gh" joins "ij" once the soft return is dropped.
  EXPECT_EQ(bodyLines(*base, 10), (std::vector<std::string>{"xxxxxxxxxx",
                                                            "xxxxxxxxxx",
                                                            "xxxxxxxxxx",
                                                            "xxxxxxxxxx",
                                                            "xxxxxxxxxx",
                                                            "xxxxxxxxxx",
                                                            "xxxxxxxxxx",
                                                            "xxxxxxxxxx",
                                                            "xxxxxxxxxx",
                                                            "xxxxxxxxxx",
                                                            "xxxxxxxxxx",
                                                            "xxxxxxxxxx",
                                                            "xxxxxxxxxx",
                                                            "xxxxxxxxxx",
                                                            "xxxxxxxxxx",
                                                            "xxxxxxxxxx",
                                                            "xxxxxxxxxx",
                                                            "xxxxxxxxxx",
                                                            "xxxxxxxxxx",
                                                            "xxxxxxxxxx",
                                                            "xxxxxxxxxx",
                                                            "xxxxxxxxxx",
                                                            "xxxxxxxxxx",
                                                            "xxxxxxxxxx",
                                                            "xxxxxxxxxx",
                                                            "",
                                                            "AREA:NEW.T",
                                                            "AG",
                                                            "abc def ",
                                                            "ghij",
                                                            ""}));

  // The last line without its carriage return, then one empty line.
  base = loadBody("one\rtwo");
  EXPECT_EQ(bodyLines(*base), (std::vector<std::string>{"one", "two", ""}));
  // An empty body.
  base = loadBody("");
  // endOfText is still false after startText, so even an empty body gives one line.
  EXPECT_EQ(bodyLines(*base), (std::vector<std::string>{""}));
}

TEST_F(HudsonWalkTest, WrappedLinesDropOneLeadingBlankAndTheTextPositionRoundTrips) {
  auto base = loadBody("abc def  ghij\r");
  EXPECT_EQ(base->readLine(8), Text("abc def "));
  EXPECT_TRUE(base->wasWrapped());
  const int32_t at = base->textPosition();
  // The block, counted from 1, times 65536, plus the next character in it, also from 1. Eight
  // characters were read, so the ninth, the second blank, comes next.
  EXPECT_EQ(at, 1 * 65536 + 9);
  EXPECT_EQ(base->readLine(8), Text("ghij"));
  base->setTextPosition(at);
  // The blank is still there when the position is restored: it is the readLine after a wrap that
  // drops it, not the wrap itself.
  EXPECT_EQ(base->readChar(), ' ');
  // Positions from outside never read outside the blocks.
  for (int32_t p : {-1, -65536 * 3, 0, 65536 * 70, 65535, 0x7FFFFFFF}) {
    base->setTextPosition(p);
    base->readChar();
    base->readLine(79);
  }
}

TEST_F(HudsonWalkTest, OnlyTheFirstSixtyFourBlocksOfALongBodyAreRead) {
  std::string body;
  // Each block is filled exactly, 254 letters and a carriage return, with a new letter from block
  // to block, so one left out or read twice changes the text.
  for (int block = 0; block < 70; ++block) body += std::string(254, char('A' + block % 26)) + "\r";
  auto base = loadBody(body);
  std::string read;
  for (char c = base->readChar(); c != '\0'; c = base->readChar()) read += c;
  EXPECT_EQ(read, body.substr(0, 64 * 255));
}

TEST_F(HudsonWalkTest, ABodyEndsAtTheLastBlockThatArrived) {
  // The first message's long body is loaded first; the second's header
  // names three blocks, of which MSGTXT.BBS holds one.
  writeBase({RawMessage{.number = 1, .board = 1, .body = std::string(600, 'S')},
             RawMessage{.number = 2, .board = 1, .body = "short\r", .blockCountOverride = 3}});
  auto base = makeBase(1);
  base->seekFirst(1);
  base->readHeader();
  // 600 characters at width 255 make lines of 255, 255 and 90, then the empty one. Reading them
  // fills three blocks with S's, which must not show through in the shorter body loaded next.
  EXPECT_EQ(bodyLines(*base, 255).size(), 4u);
  base->seekNext();
  base->readHeader();
  EXPECT_EQ(bodyLines(*base), (std::vector<std::string>{"short", ""}));
  // No block at all there: an empty body.
  std::string headers = fileBytes("MSGHDR.BBS");
  // The second header record begins at 187 and its start block at byte 8. The block becomes 240,
  // while the file holds four.
  headers[187 + 8] = static_cast<char>(0xF0);  // startBlock far beyond the file
  putFile("MSGHDR.BBS", headers);
  base->readHeader();
  EXPECT_EQ(bodyLines(*base), (std::vector<std::string>{""}));
}

TEST_F(HudsonWalkTest, TheSearchCoversEveryBoardAndSkipsReceivedMessages) {
  std::vector<RawMessage> messages;
  for (uint16_t r = 0; r < 230; ++r) {
    messages.push_back(RawMessage{.number = static_cast<uint16_t>(r + 1),
                                  .board = static_cast<uint8_t>(1 + r % 200),
                                  .to = "Somebody " + std::to_string(r)});
  }
  // Only the received flag keeps this match from being the first hit, so the search must look at
  // the header as well as the name.
  messages[5].to = "SysOp";
  messages[5].msgAttr = 0x10;  // received
  messages[120].to = "SysOp";
  messages[221].to = "NOBODY";
  messages[222].to = "sysop ";  // the records are not trimmed
  writeBase(messages);
  auto base = makeBase(50);
  // The names asked for are trimmed and compared without regard to case. The object is on board
  // 50, yet the hits lie on boards 121 and 22.
  base->findAddressed("  sysop ", "NOBODY");
  ASSERT_TRUE(base->addressedFound());
  EXPECT_EQ(base->position(), 120);
  EXPECT_EQ(base->msgNumber(), 121);
  base->findNextAddressed();
  ASSERT_TRUE(base->addressedFound());
  EXPECT_EQ(base->position(), 221);
  base->findNextAddressed();
  EXPECT_FALSE(base->addressedFound());
}

TEST_F(HudsonWalkTest, CutAndGarbageFilesUnderAnOpenBaseGiveAnEmptyOrShortWalkNeverACrash) {
  std::vector<RawMessage> messages;
  for (uint16_t r = 0; r < 12; ++r) {
    messages.push_back(RawMessage{
        .number = static_cast<uint16_t>(r + 1),
        .board = static_cast<uint8_t>(1 + r % 2),
        .body = std::string(100 + 90 * r, 'x') + "\rAREA:TAG" + std::to_string(r) + "\r"});
  }
  writeBase(messages);
  const testing::RawBase whole = readBase();
  const std::pair<const char*, const std::string*> files[] = {{"MSGIDX.BBS", &whole.index},
                                                              {"MSGHDR.BBS", &whole.headers},
                                                              {"MSGTXT.BBS", &whole.text},
                                                              {"MSGTOIDX.BBS", &whole.names}};
  // Takes the three ways through the files: forward with every body, backward from the highest
  // possible number, and the search by name. With 12 messages, 1000 steps can only mean a walk
  // that goes round in circles.
  auto walkAll = [](HudsonMessageBase& base) {
    std::size_t steps = 0;
    for (base.seekFirst(1); base.seekFound() && steps < 1000; base.seekNext(), ++steps) {
      base.readHeader();
      base.startText();
      for (int n = 0; !base.endOfText() && n < 1000; ++n) base.readLine(79);
    }
    EXPECT_LT(steps, 1000u);
    base.seekFirst(65535);
    // The comma steps back before each test, the first included, because seekFirst(65535) normally
    // leaves no stop to begin from.
    for (steps = 0; steps < 1000 && (base.seekPrior(), base.seekFound()); ++steps)
      base.readHeader();
    EXPECT_LT(steps, 1000u);
    base.findAddressed("All", "");
    for (steps = 0; base.addressedFound() && steps < 1000; ++steps) base.findNextAddressed();
    EXPECT_LT(steps, 1000u);
  };
  for (const auto& [name, bytes] : files) {
    // Opened while all files are whole and kept through every cut, so what it learned at the open
    // no longer fits the files.
    auto base = makeBase(2);
    // The text file is much longer, so it is cut in steps of 17. As 17 is odd, the cuts fall at
    // shifting places in the 256-byte blocks.
    for (std::size_t length = 0; length <= bytes->size();
         length += (name == std::string("MSGTXT.BBS") ? 17 : 1)) {
      SCOPED_TRACE(std::string(name) + " cut to " + std::to_string(length));
      putFile(name, bytes->substr(0, length));
      walkAll(*base);
      // Opened afresh on the cut files: refused as damaged, or walked.
      auto fresh = makeBase(2, false);
      const uint16_t status = fresh->openReadOnly();
      EXPECT_TRUE(status == 0 || status == HudsonMessageBase::kDamaged) << status;
      if (status == 0) walkAll(*fresh);
    }
    // Puts the file back whole, so that each round has a single cut file among sound ones.
    putFile(name, *bytes);
  }
  // Random bytes in every file.
  std::mt19937 random(11);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    for (const auto& [name, bytes] : files) {
      std::string garbage(bytes->size(), '\0');
      for (char& c : garbage) c = static_cast<char>(random() & 0xFF);
      // Some records of the index keep board 2, so that the walk stops.
      if (name == std::string("MSGIDX.BBS")) {
        // The board is the third byte of a three-byte index record, so steps of 6 give board 2 to
        // every other record, 6 of the 12.
        for (std::size_t i = 2; i < garbage.size(); i += 6) garbage[i] = 2;
      }
      putFile(name, garbage);
    }
    // The garbage keeps each file's size, and MSGINFO.BBS is left as it was, so this object meets
    // wrong contents and not wrong lengths.
    auto base = makeBase(2);
    walkAll(*base);
  }
}

}  // namespace
}  // namespace norvask
