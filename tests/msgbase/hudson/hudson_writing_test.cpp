// Composing and storing messages byte for byte, the export lists, the
// counters after storing and deleting, rewriting headers, and stores that
// fail part-way.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "hudson_fixture.h"
#include "msgbase/hudson/hudson_message_base.h"
#include "support/child_process.h"
#include "support/lock_helper.h"
#include "support/test_env.h"

namespace norvask {
namespace {

using testing::testEnv;

using testing::le16;
using testing::le16Bytes;
using testing::message;
using testing::pascalAt;
using testing::pascalField;

// Runs HudsonMessageBase against base files on disk and checks the raw bytes of those files after
// each call. A test prepares the files with writeBase or emptyBase, composes a message through
// compose, stores it, and compares what fileBytes or readBase returns with records built by info,
// block and pascalField. Tests that loop over cases compare whole files, so each case has to begin
// with a freshly written base.
class HudsonWritingTest : public testing::HudsonFixture {
 protected:
  // An empty base, and an object for the board opened on it.
  std::unique_ptr<HudsonMessageBase> emptyBase(uint16_t board) {
    writeBase({});
    return makeBase(board);
  }

  // The composing calls of the announcement, with a body.
  static void compose(HudsonMessageBase& base, uint8_t kind, bool echoed,
                      const std::vector<std::string>& lines) {
    base.setMailType(kind);
    // Puts placeholders into the names, the subject, the date and the time, so the setters have to
    // come after it.
    base.startNewMessage();
    base.setFromName("Norvask");
    base.setOrigAddress({2, 5020, 1, 0});
    base.setToName("All");
    base.setDestAddress({2, 5020, 1, 0});
    base.setSubject("New areas");
    // Neither value has its stored form: the header gets "01-02-95" with the day and month padded,
    // and "12:34" without the seconds.
    base.setDateText("1-02-95");
    base.setTimeText("12:34:56");
    base.setEchoed(echoed);
    base.setLocal(true);
    for (const std::string& line : lines) base.writeLine(line);
  }

  // Asks from a second process, so the answer shows what other programs meet and not only what the
  // base object believes about its own lock. The answer is the first line printed, "free" or
  // "held"; output without a newline is returned whole, since find then gives npos.
  std::string probeLock() {
    auto result = testing::runProcess(
        testing::selfExecutable(),
        {testing::kLockHolderSwitch, hostFile("MSGINFO.BBS"), "406", "1", "probe"}, {}, {}, 10000);
    return result.out.substr(0, result.out.find('\n'));
  }

  // MSGINFO.BBS with the counters.
  static std::string info(uint16_t high, uint16_t total,
                          std::vector<std::pair<int, uint16_t>> boards) {
    // Three words (1, highest number, total) and 200 board counters of two bytes each make 406
    // bytes.
    std::string bytes = le16Bytes(1) + le16Bytes(high) + le16Bytes(total) + std::string(400, '\0');
    // Boards count from 1, so the counter of board 3 sits at 6 + 2 * 2 = 10. Only boards 1 to 200
    // fit: 201 would land at 406, the end of the string, and make it longer.
    for (const auto& [board, count] : boards)
      bytes.replace(6 + 2 * (board - 1), 2, le16Bytes(count));
    return bytes;
  }

  // One text record: a length byte, the characters, and zeros up to 256 bytes. The text may have
  // at most 255 characters; a longer one would overflow the length byte and make the record too
  // big.
  static std::string block(std::string_view text) {
    std::string b(256, '\0');
    b[0] = static_cast<char>(text.size());
    b.replace(1, text.size(), text);
    return b;
  }
};

TEST_F(HudsonWritingTest, AStoredMessageByteForByte) {
  auto base = emptyBase(3);
  compose(*base, kMailTypeEcho, false, {"Hello"});
  base->setCost(7);
  // The header has 16 bits for this number, so only the low word of 0x10002 is stored: 2.
  base->setReplyTo(0x10002);
  base->setReplyFirst(3);
  base->setPrivate(true);
  base->setCrash(true);
  ASSERT_EQ(base->writeMessage(), 0);
  // Message numbers count from 1, positions from 0 as record numbers in the header file.
  EXPECT_EQ(base->msgNumber(), 1);
  EXPECT_EQ(base->position(), 0);

  std::string header;
  header +=
      le16Bytes(1) + le16Bytes(2) + le16Bytes(3) + le16Bytes(0);  // number, replies, times read
  header += le16Bytes(0) + le16Bytes(1);                          // start block, block count
  header += le16Bytes(5020) + le16Bytes(1) + le16Bytes(5020) + le16Bytes(1);
  header += "\x02\x02";    // zones
  header += le16Bytes(7);  // cost
  header += "\x48";        // local, private
  header += "\x08";        // crash
  header += "\x03";        // board
  header += pascalField("12:34", 5) + pascalField("01-02-95", 8) + pascalField("All", 35) +
            pascalField("Norvask", 35) + pascalField("New areas", 72);
  // The numbers and flags take 27 bytes. Each string field is one byte longer than its capacity,
  // for the length: 6 + 9 + 36 + 36 + 73 = 160. So the time starts at 27, the date at 33, the
  // addressee at 42, the sender at 78 and the subject at 114. The tests below read headers at
  // these offsets, and the message attributes at 24.
  ASSERT_EQ(header.size(), 187u);
  const testing::RawBase b = readBase();
  EXPECT_EQ(b.headers, header);
  EXPECT_EQ(b.names, pascalField("All", 35));
  // An index record has three bytes: the message number as a word, then the board.
  EXPECT_EQ(b.index, le16Bytes(1) + "\x03");
  EXPECT_EQ(b.text, block("Hello\r"));
  EXPECT_EQ(b.info, info(1, 1, {{3, 1}}));
  EXPECT_FALSE(tmp_.exists("HUDSON/ECHOMAIL.BBS"));
  EXPECT_FALSE(tmp_.exists("HUDSON/NETMAIL.BBS"));

  // A second message goes behind it, read back by a fresh object.
  compose(*base, kMailTypeEcho, false, {"Second", "", "third line"});
  ASSERT_EQ(base->writeMessage(), 0);
  EXPECT_EQ(base->msgNumber(), 2);
  EXPECT_EQ(base->position(), 1);
  EXPECT_EQ(le16(fileBytes("MSGHDR.BBS"), 187 + 8), 1);  // start block
  EXPECT_EQ(fileBytes("MSGINFO.BBS"), info(2, 2, {{3, 2}}));
  EXPECT_EQ(base->close(), 0);
  auto reader = makeBase(3);
  reader->seekFirst(2);
  reader->readHeader();
  EXPECT_EQ(reader->fromName(), Text("Norvask"));
  reader->startText();
  EXPECT_EQ(reader->readLine(79), Text("Second"));
  EXPECT_EQ(reader->readLine(79), Text(""));
  EXPECT_EQ(reader->readLine(79), Text("third line"));
  // Reading past the last line gives an empty line, just as the blank line in the body did. Only
  // endOfText() tells the two apart.
  EXPECT_EQ(reader->readLine(79), Text(""));
  EXPECT_TRUE(reader->endOfText());
}

TEST_F(HudsonWritingTest, TheBodyGoesIntoBlocksOf255CharactersWithACarriageReturnAppended) {
  struct Case {
    const char* what;
    std::string body;  // written with writeString
    std::vector<std::string> blocks;
  };
  const std::string full(255, 'f');
  std::string long20000;
  // Because 255 is not a multiple of 26, neighbouring blocks begin with different letters ('a',
  // then 'v'), so a block that is swapped or shifted shows up in the comparison.
  for (int i = 0; i < 20000; ++i) long20000 += static_cast<char>('a' + i % 26);
  std::vector<std::string> cut;
  // A body takes at most 64 blocks, 64 * 255 = 16320 characters. The other 3680 of the 20000 are
  // dropped, and no carriage return is added because no room is left for it.
  for (int b = 0; b < 64; ++b) cut.push_back(long20000.substr(255 * b, 255));
  // An empty body still takes one block and gets no carriage return. A full block without a return
  // pushes the added one into a second block. A line feed behind the return counts as ended, so
  // nothing is added there.
  const Case cases[] = {
      {"empty body", "", {""}},
      {"ends in a carriage return", "line\r", {"line\r"}},
      {"no carriage return", "line", {"line\r"}},
      {"exactly 255 characters", full, {full, "\r"}},
      {"255 with the return", full.substr(1) + "\r", {full.substr(1) + "\r"}},
      {"a line feed after the return", "line\r\n", {"line\r\n"}},
      {"20000 characters", long20000, cut},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto base = emptyBase(1);
    base->setMailType(kMailTypeEcho);
    base->startNewMessage();
    for (char ch : c.body) base->writeChar(ch);
    ASSERT_EQ(base->writeMessage(), 0);
    std::string expected;
    for (const std::string& text : c.blocks) expected += block(text);
    EXPECT_EQ(fileBytes("MSGTXT.BBS"), expected);
    EXPECT_EQ(le16(fileBytes("MSGHDR.BBS"), 10), c.blocks.size());
    base->close();
  }
}

TEST_F(HudsonWritingTest, BodyRoomLeftCountsDownToTheLastCharacterTheBlocksTake) {
  struct Case {
    std::size_t written;
    int32_t room;
  };
  // The room starts at 64 * 255 = 16320 and falls by one for each character, so 256 written leave
  // 16064. Beyond the limit it stays at 0 and does not go negative.
  for (const Case& c : {Case{0, 16320}, Case{1, 16319}, Case{255, 16065}, Case{256, 16064},
                        Case{16319, 1}, Case{16320, 0}, Case{20000, 0}}) {
    SCOPED_TRACE(c.written);
    auto base = emptyBase(1);
    base->setMailType(kMailTypeEcho);
    base->startNewMessage();
    for (std::size_t i = 0; i < c.written; ++i) base->writeChar(i % 80 == 79 ? '\r' : 'x');
    EXPECT_EQ(base->bodyRoomLeft(), c.room);
    ASSERT_EQ(base->writeMessage(), 0);
    // Every character the room counted was stored.
    std::string stored;
    const std::string text = fileBytes("MSGTXT.BBS");
    // Steps from one length byte to the next. The cast matters where char is signed: a length of
    // 255 would read as -1 and make substr take the rest of the file.
    for (std::size_t b = 0; b < text.size(); b += 256)
      stored += text.substr(b + 1, uint8_t(text[b]));
    // At least, not equal, because a carriage return may have been added: 255 characters written
    // give 256 stored.
    EXPECT_GE(stored.size(), std::min<std::size_t>(c.written, 16320));
    base->close();
  }
}

TEST_F(HudsonWritingTest, StartNewMessageLeavesPlaceholdersAndPointsGoIntoNetmailBodies) {
  auto base = emptyBase(2);
  base->setMailType(kMailTypeEcho);
  base->startNewMessage();
  base->setOrigAddress({2, 5020, 1, 3});
  ASSERT_EQ(base->writeMessage(), 0);
  std::string header = fileBytes("MSGHDR.BBS");
  EXPECT_EQ(pascalAt(header, 27), "00:00");
  EXPECT_EQ(pascalAt(header, 33), "00-00-00");
  EXPECT_EQ(pascalAt(header, 42), "* Blank *");
  EXPECT_EQ(pascalAt(header, 78), "* Blank *");
  EXPECT_EQ(pascalAt(header, 114), "* Blank *");
  EXPECT_EQ(fileBytes("MSGTXT.BBS"), block(""));  // echomail: the point is not written
  // The point is missing from the files, but the object that wrote the message still knows it.
  EXPECT_EQ(base->origAddress().point, 3);

  base->setMailType(kMailTypeNet);
  base->startNewMessage();
  base->setOrigAddress({2, 5020, 1, 3});
  base->setDestAddress({2, 5020, 7, 5});
  base->writeLine("Body");
  base->setDateText("12-24-2026");  // cut to 8
  base->setTimeText("9:05");
  ASSERT_EQ(base->writeMessage(), 0);
  // The first 256 bytes belong to the echomail message before. The literal is split after "\x01"
  // because F is a hex digit and would otherwise be read as part of the escape; T is not, so
  // "\x01TOPT" can stay whole.
  EXPECT_EQ(fileBytes("MSGTXT.BBS").substr(256), block("\x01"
                                                       "FMPT 3\r\x01TOPT 5\rBody\r"));
  header = fileBytes("MSGHDR.BBS").substr(187);
  EXPECT_EQ(pascalAt(header, 33), "12-24-20");
  EXPECT_EQ(pascalAt(header, 27), "09:05");
  EXPECT_EQ(static_cast<uint8_t>(header[24]), 0x04);  // netmail
}

TEST_F(HudsonWritingTest, ExportAttributesAndListsFollowTheKindOfMail) {
  struct Case {
    uint8_t kind;
    bool echoed;
    uint8_t msgAttr;
    const char* list;  // the list that gets the header record, or nullptr
  };
  // Each message has 0x40 because compose marks it local. Netmail adds 0x04. Echoing adds 0x20 to
  // echomail or 0x02 to netmail, together with an entry in the matching list; with kind 0 it adds
  // neither.
  const Case cases[] = {
      {0, true, 0x40, nullptr},
      {kMailTypeEcho, false, 0x40, nullptr},
      {kMailTypeEcho, true, 0x40 | 0x20, "ECHOMAIL.BBS"},
      {kMailTypeNet, false, 0x40 | 0x04, nullptr},
      {kMailTypeNet, true, 0x40 | 0x04 | 0x02, "NETMAIL.BBS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + (c.echoed ? " echoed" : ""));
    writeBase({message(1, 9, "old")});  // a message before: the new header is record 1
    // Lists left by the case before would otherwise hide whether this store made or extended one.
    std::filesystem::remove(hostFile("ECHOMAIL.BBS"));
    std::filesystem::remove(hostFile("NETMAIL.BBS"));
    // The entry 77 must survive in the netmail case, which shows that the store appends. In the
    // other cases the file is there but empty and has to stay so.
    putFile("NETMAIL.BBS", c.list && std::string(c.list) == "NETMAIL.BBS" ? le16Bytes(77) : "");
    auto base = makeBase(4);
    compose(*base, c.kind, c.echoed, {"x"});
    ASSERT_EQ(base->writeMessage(), 0);
    EXPECT_EQ(static_cast<uint8_t>(fileBytes("MSGHDR.BBS")[187 + 24]), c.msgAttr);
    if (c.list == nullptr) {
      EXPECT_FALSE(tmp_.exists("HUDSON/ECHOMAIL.BBS"));
      EXPECT_EQ(fileBytes("NETMAIL.BBS"), "");
    } else if (std::string(c.list) == "ECHOMAIL.BBS") {
      // The list holds the header's record number, counted from 0: record 1, although the message
      // there has number 2.
      EXPECT_EQ(fileBytes("ECHOMAIL.BBS"), le16Bytes(1));
    } else {
      EXPECT_EQ(fileBytes("NETMAIL.BBS"), le16Bytes(77) + le16Bytes(1));  // appended
    }
    base->close();
  }
}

TEST_F(HudsonWritingTest, AFullTextFileStoresNothingAndGivesTheLockBack) {
  writeBase({message(1, 1, "a")});
  // Room for blocks 0 to 65280, so the next message would have to start at block 65281.
  std::filesystem::resize_file(hostFile("MSGTXT.BBS"), 65281u * 256u);
  std::string headers = fileBytes("MSGHDR.BBS");
  headers.replace(8, 2, le16Bytes(65280));  // the text is the file's last block
  putFile("MSGHDR.BBS", headers);
  const testing::RawBase before = readBase();
  auto base = makeBase(1);
  compose(*base, kMailTypeEcho, true, {"x"});
  EXPECT_EQ(base->writeMessage(), HudsonMessageBase::kTextFileFull);
  const testing::RawBase after = readBase();
  EXPECT_EQ(after.info, before.info);
  EXPECT_EQ(after.headers, before.headers);
  EXPECT_EQ(after.index, before.index);
  EXPECT_EQ(after.names, before.names);
  EXPECT_EQ(after.text.size(), before.text.size());
  EXPECT_FALSE(tmp_.exists("HUDSON/ECHOMAIL.BBS"));
  EXPECT_FALSE(base->isLocked());
  EXPECT_EQ(probeLock(), "free");
  EXPECT_EQ(base->highestMsgNumber(), 1);
}

TEST_F(HudsonWritingTest, UsedUpMessageNumbersStoreNothing) {
  // The next number would be 65535, which the index uses to mark deleted messages.
  writeBase({message(65534, 1, "a")});
  auto base = makeBase(1);
  compose(*base, kMailTypeEcho, false, {"x"});
  EXPECT_EQ(base->writeMessage(), HudsonMessageBase::kNoFreeNumber);
  EXPECT_EQ(fileBytes("MSGHDR.BBS").size(), 187u);
  EXPECT_EQ(le16(fileBytes("MSGINFO.BBS"), 2), 65534);
}

TEST_F(HudsonWritingTest, AStoreFailingAtItsLastStepIsCutBackAndTheCountersStay) {
  writeBase({message(1, 1, "a"), message(2, 2, "b")});
  // A directory under the list's name makes opening it as a file fail, so the store breaks off at
  // the export step.
  tmp_.makeDir("HUDSON/ECHOMAIL.BBS");  // the export list cannot be written
  platform::clearDirectoryCache(testEnv());
  const testing::RawBase before = readBase();
  auto base = makeBase(1);
  compose(*base, kMailTypeEcho, true, {"x"});
  EXPECT_NE(base->writeMessage(), 0);
  const testing::RawBase after = readBase();
  EXPECT_EQ(after.info, before.info);
  EXPECT_EQ(after.headers, before.headers);
  EXPECT_EQ(after.index, before.index);
  EXPECT_EQ(after.names, before.names);
  EXPECT_EQ(after.text, before.text);
  EXPECT_EQ(base->highestMsgNumber(), 2);
  EXPECT_EQ(base->msgNumber(), 0);  // no message was stored
  EXPECT_FALSE(base->isLocked());
  EXPECT_EQ(probeLock(), "free");
  EXPECT_EQ(base->checkFiles(), HudsonMessageBase::FilesState::kSound);

  // A lock the caller took stays, with the counters as they were.
  ASSERT_TRUE(base->lock());
  compose(*base, kMailTypeEcho, true, {"x"});
  EXPECT_NE(base->writeMessage(), 0);
  EXPECT_TRUE(base->isLocked());
  EXPECT_EQ(probeLock(), "held");
  EXPECT_TRUE(base->unlock());
  // Compared after the unlock, so counters written while giving the lock back would show up too.
  EXPECT_EQ(fileBytes("MSGINFO.BBS"), before.info);

  // Without export the same base takes the message.
  compose(*base, kMailTypeEcho, false, {"x"});
  EXPECT_EQ(base->writeMessage(), 0);
  // The two failed stores used up no number: the message gets 3, right after the highest one
  // present.
  EXPECT_EQ(base->msgNumber(), 3);
  EXPECT_EQ(fileBytes("MSGINFO.BBS"), info(3, 3, {{1, 2}, {2, 1}}));
}

TEST_F(HudsonWritingTest, DeletingMarksTheRecordsAndCountsDownOnce) {
  auto base = emptyBase(3);
  for (int i = 0; i < 3; ++i) {
    compose(*base, kMailTypeEcho, false, {"m" + std::to_string(i)});
    ASSERT_EQ(base->writeMessage(), 0);
  }
  auto other = makeBase(4);
  compose(*other, kMailTypeEcho, false, {"other"});
  ASSERT_EQ(other->writeMessage(), 0);
  EXPECT_EQ(fileBytes("MSGINFO.BBS"), info(4, 4, {{3, 3}, {4, 1}}));

  base->seekFirst(2);
  base->readHeader();
  ASSERT_TRUE(base->lock());  // deleting gives back even the caller's lock
  base->deleteMessage();
  EXPECT_FALSE(base->isLocked());
  EXPECT_TRUE(base->isDeleted());
  // The total and the board's counter drop by one, while the highest number stays 4, so number 2
  // is not given out again.
  EXPECT_EQ(fileBytes("MSGINFO.BBS"), info(4, 3, {{3, 2}, {4, 1}}));
  const testing::RawBase b = readBase();
  // The deleted bit 0x01 joins the local bit 0x40 that was already set.
  EXPECT_EQ(static_cast<uint8_t>(b.headers[187 + 24]), 0x41);
  EXPECT_EQ(le16(b.headers, 187), 2);  // the header keeps its number
  EXPECT_EQ(b.names.substr(36, 36), pascalField("* Deleted *", 35));
  // The second index record, bytes 3 to 5: the number becomes 65535 and the board stays.
  EXPECT_EQ(b.index.substr(3, 3), le16Bytes(65535) + "\x03");
  base->deleteMessage();  // once more: no counter changes
  EXPECT_EQ(fileBytes("MSGINFO.BBS"), info(4, 3, {{3, 2}, {4, 1}}));

  std::vector<int32_t> numbers;
  // The walk passes over the deleted message 2 and over message 4, which belongs to another board.
  for (base->seekFirst(1); base->seekFound(); base->seekNext()) {
    base->readHeader();
    numbers.push_back(base->msgNumber());
  }
  EXPECT_EQ(numbers, (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(base->activeCount(), 2);
  // A position beyond the files deletes nothing and grows nothing.
  base->setPosition(50);
  base->deleteMessage();
  EXPECT_EQ(fileBytes("MSGHDR.BBS").size(), 4u * 187u);
  EXPECT_EQ(fileBytes("MSGINFO.BBS"), info(4, 3, {{3, 2}, {4, 1}}));
  EXPECT_FALSE(base->isLocked());
}

TEST_F(HudsonWritingTest, RewritingAHeaderWritesItsNameAndIndexRecords) {
  writeBase({message(1, 5, "a"), message(2, 5, "b")});
  const std::string infoBefore = fileBytes("MSGINFO.BBS");
  auto base = makeBase(5);
  base->seekFirst(1);
  base->readHeader();
  base->setReceived(true);
  base->setSubject("Changed");
  base->rewriteHeader();
  testing::RawBase b = readBase();
  EXPECT_EQ(pascalAt(b.headers, 114), "Changed");
  EXPECT_EQ(b.names.substr(0, 36), pascalField("* Received *", 35));
  // A received message keeps its number in the index; only its name record changes, unlike a
  // deleted one.
  EXPECT_EQ(b.index.substr(0, 3), le16Bytes(1) + "\x05");

  base->seekNext();
  base->readHeader();
  base->setPrivate(true);
  base->setReceived(true);
  base->rewriteHeader();
  b = readBase();
  EXPECT_EQ(b.names.substr(36), pascalField("* Received *", 35));

  // Marked deleted by hand: the records say so, the counters are untouched.
  base->readHeader();
  std::string headers = fileBytes("MSGHDR.BBS");
  headers[187 + 24] = 0x01;
  putFile("MSGHDR.BBS", headers);
  // Loads the changed attribute into the object. Without this read, rewriteHeader would put the
  // old header back over the mark.
  base->readHeader();
  base->rewriteHeader();
  b = readBase();
  EXPECT_EQ(b.names.substr(36), pascalField("* Deleted *", 35));
  EXPECT_EQ(b.index.substr(3), le16Bytes(65535) + "\x05");
  EXPECT_EQ(b.info, infoBefore);
  base->setPosition(9);
  // Position 9 lies behind the two records, and rewriting there must not extend the header file.
  base->rewriteHeader();
  EXPECT_EQ(fileBytes("MSGHDR.BBS").size(), 2u * 187u);
}

}  // namespace
}  // namespace norvask
