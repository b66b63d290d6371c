// Storing messages: the fixed header, the subfields, the index record and
// the counters byte for byte; the control-line mapping; the spill file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "jam_fixture.h"
#include "msgbase/jam/jam_records.h"
#include "platform/clock.h"
#include "util/crc32.h"
#include "util/date_time.h"

namespace norvask::testing {
namespace {

using namespace jam;

// Offsets are worked out by hand: message headers start at byte 1024 of .JHR, each with 76 fixed
// bytes and then its subfields, and an index record in .JDX takes 8 bytes, a CRC and a header
// offset. The helpers read the files afresh at each call, so a check sees what is on disk and not
// what the base object holds.
class JamWritingTest : public JamTest {
 protected:
  // The spill file of a long text goes to the system's temporary directory.
  JamWritingTest() { tmp_.makeDir("SPILL"); }
  // Must stay declared before tmpdir_, which takes a pointer into this string while it is being
  // constructed. The directory itself is made in the constructor's body, after both members are
  // set up.
  const std::string spillDir_ = tmp_.sub("SPILL");
  ScopedEnv tmpdir_{"TMPDIR", spillDir_.c_str()};

  // The offset must lie within the file, as the remaining size is an unsigned subtraction. A
  // failed decode is recorded but does not stop the test, so the checks that follow then run on
  // whatever the header holds.
  MessageHeader headerAt(uint32_t offset) const {
    // Kept in a local because the span below points into its bytes.
    const std::string jhr = file(".JHR");
    MessageHeader h;
    EXPECT_TRUE(h.decodeFrom(std::span<const uint8_t>(
        reinterpret_cast<const uint8_t*>(jhr.data()) + offset, jhr.size() - offset)));
    return h;
  }
  // Relies on the length stored in the header, so a wrong subfieldLength shows up here as text cut
  // short or running into the next header.
  std::string subfieldsAt(uint32_t offset) const {
    const MessageHeader h = headerAt(offset);
    return file(".JHR").substr(offset + MessageHeader::kEncodedSize, h.subfieldLength);
  }
  // A name with a dot is not counted. The directory order is unspecified, so callers check that
  // there is one name before they use the first.
  std::vector<std::string> spillFiles() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(tmp_.path() / "SPILL")) {
      const std::string name = e.path().filename().string();
      if (name.find('.') == std::string::npos) names.push_back(name);
    }
    return names;
  }
};

TEST_F(JamWritingTest, StoredMessageHeaderSubfieldsIndexAndCountersByteForByte) {
  auto base = createdBase();
  // Read again after the store, the clock gives a lower and an upper bound for dateProcessed,
  // whose exact value can't be known beforehand.
  const int32_t before = dosToUnix(platform::currentDosDateTime(testEnv()));
  base->setMailType(kMailTypeEcho);
  base->startNewMessage();
  // A message has no number while it is composed; writeMessage gives it one, 1 in this empty base.
  EXPECT_EQ(base->msgNumber(), 0);
  base->setFromName("Sysop");
  base->setOrigAddress({2, 450, 1, 0});
  base->setToName("All");
  base->setDestAddress({2, 450, 2, 3});
  base->setSubject("Test");
  base->setDateText("03-05-96");
  base->setTimeText("17:30:45");
  base->setLocal(true);
  base->setPrivate(true);
  base->setCrash(true);
  // Clearing must take back the bit set the line before: the attribute expected below has no crash
  // bit.
  base->setCrash(false);
  base->setReceiptRequest(true);
  // The expected attribute has no bit for this and attribute2 stays 0, so the call must leave no
  // trace in either.
  base->setIsReceipt(true);
  base->setCost(7);
  base->setReplyTo(12);
  base->writeKludge("\x01MSGID: 2:450/1 1234abcd");
  base->writeKludge("\x01PID: Editor 1.0");
  base->writeLine("Hello");
  base->writeString("World");
  ASSERT_EQ(base->writeMessage(), 0);
  const int32_t after = dosToUnix(platform::currentDosDateTime(testEnv()));
  EXPECT_EQ(base->msgNumber(), 1);

  const MessageHeader h = headerAt(1024);
  EXPECT_EQ(h.signature, kSignature);
  EXPECT_EQ(h.revision, 1);
  // The CRC covers the text behind "MSGID: " in lower case, while the subfield keeps the text as
  // written.
  EXPECT_EQ(h.msgIdCrc, lowerCaseCrc32("2:450/1 1234abcd"));
  EXPECT_EQ(h.replyCrc, 0xFFFFFFFFu);
  EXPECT_EQ(h.replyTo, 12);
  // The seconds of "17:30:45" are dropped: the stored time is 17:30:00.
  EXPECT_EQ(h.dateWritten, static_cast<uint32_t>(dateTimeToUnix({1996, 3, 5, 17, 30, 0})));
  EXPECT_GE(static_cast<int32_t>(h.dateProcessed), before);
  EXPECT_LE(static_cast<int32_t>(h.dateProcessed), after);
  EXPECT_EQ(h.dateReceived, 0u);
  EXPECT_EQ(h.messageNumber, 1);
  EXPECT_EQ(h.attribute, kAttrLocal | kAttrPrivate | kAttrReceiptRequest | kAttrTypeEcho);
  EXPECT_EQ(h.attribute2, 0u);
  EXPECT_EQ(h.textOffset, 0);
  // "Hello" and its CR make 6 bytes, "World" with CR and LF makes 7.
  EXPECT_EQ(h.textLength, 13);  // the last line got its CR and LF
  EXPECT_EQ(h.passwordCrc, 0xFFFFFFFFu);
  EXPECT_EQ(h.cost, 7u);
  // Kludges first, then recipient, sender, subject, destination, origin.
  const std::string expected = subfield(4, "2:450/1 1234abcd") + subfield(7, "Editor 1.0") +
                               subfield(3, "All") + subfield(2, "Sysop") + subfield(6, "Test") +
                               subfield(1, "2:450/2.3") + subfield(0, "2:450/1");
  EXPECT_EQ(subfieldsAt(1024), expected);
  EXPECT_EQ(h.subfieldLength, expected.size());
  EXPECT_EQ(file(".JDT"), "Hello\rWorld\r\n");
  // The recipient's CRC comes first, taken over the name in lower case, then the offset of the
  // header in .JHR.
  EXPECT_EQ(file(".JDX"), le32(lowerCaseCrc32("all")) + le32(1024));
  const std::string info = file(".JHR").substr(0, 24);
  EXPECT_EQ(readLe32(info, 8), 1u);   // modification counter
  EXPECT_EQ(readLe32(info, 12), 1u);  // active messages

  // A second message follows each of the three files' ends.
  const uint32_t second = 1024 + 76 + static_cast<uint32_t>(expected.size());
  EXPECT_EQ(store(*base, "Somebody", {"line"}), 2);
  EXPECT_EQ(headerAt(second).textOffset, 13);
  EXPECT_EQ(headerAt(second).messageNumber, 2);
  EXPECT_EQ(file(".JDX").substr(8), le32(lowerCaseCrc32("somebody")) + le32(second));

  // Deleting the first: its bit, its index record, the counters.
  base->seekFirst(1);
  base->readHeader();
  base->deleteMessage();
  EXPECT_TRUE(base->isDeleted());
  EXPECT_EQ(headerAt(1024).attribute,
            kAttrLocal | kAttrPrivate | kAttrReceiptRequest | kAttrTypeEcho | kAttrDeleted);
  // Both halves of the record become all ones, but it keeps its place, so the second message is
  // still the second record.
  EXPECT_EQ(file(".JDX").substr(0, 8), le32(0xFFFFFFFF) + le32(0xFFFFFFFF));
  // Two stores and one deletion make three modifications; the active count went up to 2 and back
  // to 1.
  EXPECT_EQ(readLe32(file(".JHR"), 8), 3u);
  EXPECT_EQ(readLe32(file(".JHR"), 12), 1u);
  EXPECT_EQ(base->activeCount(), 1);
  // Deleting it again changes nothing.
  const std::string jhr = file(".JHR");
  base->deleteMessage();
  // The whole file is compared, so a modification counter raised by the second deletion would show
  // as well.
  EXPECT_EQ(file(".JHR"), jhr);
  // The search starts at the deleted message 1 and has to move on to 2.
  base->seekFirst(1);
  base->readHeader();
  EXPECT_EQ(base->msgNumber(), 2);
  EXPECT_EQ(base->close(), 0);
}

// All cases go into one base, one message after the other.
TEST_F(JamWritingTest, MailTypeBitsAndDateWritten) {
  struct Case {
    uint8_t mailType;
    const char* date;
    const char* time;
    uint32_t typeBit;
    DateTime written;
  };
  // Two-digit years from 80 on belong to the 1900s and those up to 79 to the 2000s, so "79" gives
  // 2079 and "80" gives 1980. Seconds are dropped. A part that is no number counts as 0, which
  // gives month 0 and hour 0 in the last case. Mail type 7 is unknown and sets no type bit.
  const Case cases[] = {
      {0, "03-05-96", "17:30", kAttrTypeLocal, {1996, 3, 5, 17, 30, 0}},
      {1, "03-05-05", "09:05", kAttrTypeEcho, {2005, 3, 5, 9, 5, 0}},
      {2, "12-31-79", "23:59:59", kAttrTypeNet, {2079, 12, 31, 23, 59, 0}},
      {7, "12-31-80", "00:00", 0, {1980, 12, 31, 0, 0, 0}},
      {1, "xx-05-96", "ab:30", kAttrTypeEcho, {1996, 0, 5, 0, 30, 0}},
  };
  auto base = createdBase();
  uint32_t offset = 1024;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    base->setMailType(c.mailType);
    base->startNewMessage();
    base->setDateText(c.date);
    base->setTimeText(c.time);
    base->writeLine("x");
    ASSERT_EQ(base->writeMessage(), 0);
    const MessageHeader h = headerAt(offset);
    EXPECT_EQ(h.attribute, c.typeBit);
    EXPECT_EQ(h.dateWritten, static_cast<uint32_t>(dateTimeToUnix(c.written)));
    // Steps over the fixed bytes and the subfields to where the next message's header begins.
    offset += MessageHeader::kEncodedSize + h.subfieldLength;
  }
}

// Checks which subfield a control line becomes, what is cut from it, and which lines also set one
// of the two header CRCs.
TEST_F(JamWritingTest, ControlLinesBecomeSubfields) {
  struct Case {
    std::string line;
    std::string subfields;  // what the header holds afterwards
    uint32_t msgIdCrc;
    uint32_t replyCrc;
  };
  // Known names lose their prefix and get an id of their own; PID is cut to 40 characters. INTL,
  // TOPT and FMPT leave no subfield. Other lines go whole, without outer blanks, into 2000, and so
  // does "pid", since names are matched by case. The literals before FMPT and CHRS are split
  // because F and C are hex digits and would otherwise be read as part of the \x01 escape.
  const Case cases[] = {
      {"\x01MSGID: 2:450/1 1234abcd", subfield(4, "2:450/1 1234abcd"),
       lowerCaseCrc32("2:450/1 1234abcd"), kNoCrc},
      {"MSGID:2:450/1 ABC", subfield(4, "2:450/1 ABC"), lowerCaseCrc32("2:450/1 abc"), kNoCrc},
      {"\x01PID: Editor 1.0", subfield(7, "Editor 1.0"), kNoCrc, kNoCrc},
      {"\x01PID: " + std::string(50, 'p'), subfield(7, std::string(40, 'p')), kNoCrc, kNoCrc},
      {"\x01INTL 2:450/2 2:450/1", "", kNoCrc, kNoCrc},
      {"\x01TOPT 3", "", kNoCrc, kNoCrc},
      {"\x01"
       "FMPT 4",
       "", kNoCrc, kNoCrc},
      {"\x01"
       "CHRS: IBMPC 2",
       subfield(2000, "CHRS: IBMPC 2"), kNoCrc, kNoCrc},
      {"\x01  TZUTC: 0100 ", subfield(2000, "TZUTC: 0100"), kNoCrc, kNoCrc},
      // The zone of a REPLY written without a blank after its colon is kept.
      {"\x01REPLY:2:450/1 abc", subfield(5, "2:450/1 abc"), kNoCrc, lowerCaseCrc32("2:450/1 abc")},
      {"\x01REPLY: 2:450/1 abc", subfield(5, "2:450/1 abc"), kNoCrc, lowerCaseCrc32("2:450/1 abc")},
      {"\x01PATH: 450/1 451/2", subfield(2002, "450/1 451/2"), kNoCrc, kNoCrc},
      {"\x01pid: lower", subfield(2000, "pid: lower"), kNoCrc, kNoCrc},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // A base of its own for each case puts the header at 1024 and lets the subfields run to the
    // end of .JHR, so the rest of the file can be compared as a whole.
    const std::string name = "C" + std::to_string(++n);
    JamMessageBase base(testEnv());
    base.setPath(Text("M:\\JAM\\" + name));
    ASSERT_EQ(base.create(200, 10), 0);
    ASSERT_EQ(base.open(), 0);
    base.startNewMessage();
    base.writeKludge(Text(c.line));
    ASSERT_EQ(base.writeMessage(), 0);
    const std::string jhr = tmp_.readFile("JAM/" + name + ".JHR");
    EXPECT_EQ(jhr.substr(1024 + 76), c.subfields);
    // Within the fixed header, offset 8 holds the subfield length, 16 the MSGID CRC and 20 the
    // REPLY CRC.
    EXPECT_EQ(readLe32(jhr, 1024 + 8), c.subfields.size());
    EXPECT_EQ(readLe32(jhr, 1024 + 16), c.msgIdCrc);
    EXPECT_EQ(readLe32(jhr, 1024 + 20), c.replyCrc);
  }
}

TEST_F(JamWritingTest, HeaderFieldRules) {
  auto base = createdBase();
  // File request: the subject is the requested file (id 11). No addresses:
  // no address subfields. A 70-character recipient is cut to 65, and the
  // index CRC is that of the cut name. writeLine of the empty text stores
  // one carriage return.
  const std::string longName(70, 'N');
  base->startNewMessage();
  base->setFileRequest(true);
  base->setSubject("FILES.ZIP");
  base->setToName(longName);
  base->writeLine("");
  ASSERT_EQ(base->writeMessage(), 0);
  EXPECT_EQ(subfieldsAt(1024), subfield(3, std::string(65, 'N')) + subfield(11, "FILES.ZIP"));
  EXPECT_EQ(file(".JDX"), le32(lowerCaseCrc32(Text(std::string(65, 'N')))) + le32(1024));
  EXPECT_EQ(file(".JDT"), "\r");
  EXPECT_EQ(headerAt(1024).attribute, kAttrFileRequest | kAttrTypeLocal);
  // An empty recipient is stored (index CRC all ones) and walked.
  base->startNewMessage();
  base->writeLine("no recipient");
  ASSERT_EQ(base->writeMessage(), 0);
  EXPECT_EQ(file(".JDX").substr(8, 4), le32(0xFFFFFFFF));
  // Message 2 must be found although its index CRC is all ones: a deleted record has all ones in
  // its offset too.
  base->seekFirst(2);
  EXPECT_TRUE(base->seekFound());
  EXPECT_EQ(base->highestActive(), 2);
  // Subfields that do not fit the 4000 bytes are dropped whole.
  base->startNewMessage();
  // Each line takes 208 bytes, 8 of them the subfield's own header. 19 lines make 3952 bytes; a
  // twentieth would make 4160, so 11 of the 30 are dropped.
  for (int i = 0; i < 30; ++i)
    base->writeKludge(Text(std::string(200, static_cast<char>('a' + i % 26))));
  ASSERT_EQ(base->writeMessage(), 0);
  EXPECT_LT(base->header().subfieldLength, 4000u);
  // A remainder would mean a subfield stored in part. This holds because no name, subject or
  // address is set for this message.
  EXPECT_EQ(base->header().subfieldLength % 208, 0u);
  // writeMessage without a composition stores nothing.
  EXPECT_EQ(base->writeMessage(), JamMessageBase::kNotComposing);
  EXPECT_EQ(base->highestMsgNumber(), 3);
}

TEST_F(JamWritingTest, ANewMessageKeepsNothingOfTheMessageReadBefore) {
  auto base = createdBase();
  base->startNewMessage();
  base->setFromName("Reader");
  base->setOrigAddress({2, 450, 1, 0});
  base->writeLine("read");
  ASSERT_EQ(base->writeMessage(), 0);
  // Read, its subfields decoded, its address never asked for.
  base->seekFirst(1);
  base->readHeader();
  ASSERT_EQ(base->fromName(), Text("Reader"));
  base->startNewMessage();
  base->setOrigAddress({1, 2, 3, 0});
  // Header values are decoded when asked for. Were the old message's address still waiting to be
  // decoded, this call would return 2:450/1 in place of the address just set.
  EXPECT_EQ(base->origAddress(), (NetAddress{1, 2, 3, 0}));
  EXPECT_EQ(base->fromName(), Text());
  EXPECT_EQ(base->destAddress(), (NetAddress{0, 0, 0, 0}));
}

// Up to 4000 bytes are held in memory. The byte that no longer fits sends the held ones to the
// spill file first, so the file grows at bytes 4001 and 8001 and not at 4000 or 8000.
TEST_F(JamWritingTest, LongTextGoesThroughTheSpillFileAndArrivesWhole) {
  auto base = createdBase();
  std::string text;
  // The pattern repeats every 23 bytes, which does not divide 4000, so a block lost, doubled or
  // swapped would change the text.
  for (int i = 0; i < 8999; ++i) text.push_back(static_cast<char>('a' + i % 23));
  // With a return already at the end the writer adds nothing, and the stored length is exactly the
  // 9000 bytes written.
  text.push_back('\r');
  base->startNewMessage();
  for (std::size_t i = 0; i < text.size(); ++i) {
    base->writeChar(text[i]);
    const std::size_t written = i + 1;
    if (written == 4000) {
      EXPECT_TRUE(spillFiles().empty());
    }
    if (written == 4001 || written == 8000) {
      ASSERT_EQ(spillFiles().size(), 1u);
      EXPECT_EQ(tmp_.readFile("SPILL/" + spillFiles()[0]), text.substr(0, 4000));
      EXPECT_EQ(base->spillFileName().str(), "M:\\SPILL\\" + spillFiles()[0]);
    }
    if (written == 8001) {
      EXPECT_EQ(tmp_.readFile("SPILL/" + spillFiles()[0]), text.substr(0, 8000));
    }
  }
  // At this point 8000 bytes are in the spill file and 1000 in memory; both parts must reach .JDT
  // in that order.
  ASSERT_EQ(base->writeMessage(), 0);
  EXPECT_EQ(file(".JDT"), text);
  EXPECT_EQ(headerAt(1024).textLength, 9000);
  EXPECT_TRUE(spillFiles().empty());
  base->seekFirst(1);
  std::string read;
  base->readHeader();
  base->startText();
  while (!base->endOfText()) read.push_back(base->readChar());
  EXPECT_EQ(read, text);
}

TEST_F(JamWritingTest, APositionSetWhileComposingStaysWithinTheBytesWritten) {
  // While composing, the position is the text's length.
  struct Case {
    int32_t position;     // set after the bytes written
    std::size_t written;  // "0123456789", or as many 'q' (4000 of them then spilled)
    std::string text;     // what the message holds after one more 'x' and a CR
  };
  // The position is held between the first byte still in memory and the end of the text. After
  // 4500 bytes, 4000 are spilled and 500 held: 4200 keeps 200 of the held ones, 2 is raised to
  // 4000, and 9000 is lowered to 4500.
  const Case cases[] = {
      {4, 10, "0123x\r"},                            // back over held bytes: written over
      {5000, 10, "0123456789x\r"},                   // forward: no bytes of no one
      {-3, 10, "x\r"},                               // before the text: its start
      {4200, 4500, std::string(4200, 'q') + "x\r"},  // back over held bytes after a spill
      {2, 4500, std::string(4000, 'q') + "x\r"},     // not back into the spilled bytes
      {9000, 4500, std::string(4500, 'q') + "x\r"},  // forward after a spill
  };
  auto base = createdBase();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.position) + " after " + std::to_string(c.written));
    // The texts of earlier cases stay in .JDT, so the new one is found behind the size the file
    // has now.
    const std::size_t start = file(".JDT").size();
    base->startNewMessage();
    const std::string before = c.written == 10 ? "0123456789" : std::string(c.written, 'q');
    for (const char ch : before) base->writeChar(ch);
    base->setTextPosition(c.position);
    base->writeChar('x');
    base->writeChar('\r');
    ASSERT_EQ(base->writeMessage(), 0);
    const std::string text = file(".JDT").substr(start);
    EXPECT_EQ(text.size(), c.text.size());
    // Compared as a bool, so that a failure does not print thousands of bytes.
    EXPECT_TRUE(text == c.text);
  }
}

// A composition can be dropped in three ways: by starting another, by closing the base and by
// destroying the object. 5000 bytes are enough to make a spill file each time.
TEST_F(JamWritingTest, AbandonedCompositionRemovesItsSpillFile) {
  const std::string text(5000, 'x');
  {
    auto base = createdBase();
    base->startNewMessage();
    base->writeString(Text(std::string(255, 'x')));
    for (char c : text) base->writeChar(c);
    ASSERT_EQ(spillFiles().size(), 1u);
    base->startNewMessage();  // a new composition
    EXPECT_TRUE(spillFiles().empty());
    for (char c : text) base->writeChar(c);
    ASSERT_EQ(spillFiles().size(), 1u);
    EXPECT_EQ(base->close(), 0);  // close
    EXPECT_TRUE(spillFiles().empty());
    ASSERT_EQ(base->open(), 0);
    base->startNewMessage();
    for (char c : text) base->writeChar(c);
    ASSERT_EQ(spillFiles().size(), 1u);
  }  // destruction
  EXPECT_TRUE(spillFiles().empty());
  // None of the compositions was stored, so no text may have reached the base.
  EXPECT_EQ(file(".JDT"), "");
}

TEST_F(JamWritingTest, ReadOnlyBaseWritesNothing) {
  {
    auto base = createdBase();
    store(*base, "All", {"one"});
  }
  const std::string jhr = file(".JHR");
  const std::string jdx = file(".JDX");
  const std::string jdt = file(".JDT");
  auto base = openBase(true);
  EXPECT_TRUE(base->readOnly());
  EXPECT_FALSE(base->lock());
  base->startNewMessage();
  base->writeLine("two");
  // Composing is allowed on a read-only base; the store fails at the lock, and not with
  // kNotComposing.
  EXPECT_EQ(base->writeMessage(), JamMessageBase::kLockFailed);
  base->seekFirst(1);
  base->readHeader();
  base->setReceived(true);
  base->rewriteHeader();
  base->deleteMessage();
  base->setLastRead(1, 5);
  EXPECT_EQ(file(".JHR"), jhr);
  EXPECT_EQ(file(".JDX"), jdx);
  EXPECT_EQ(file(".JDT"), jdt);
  EXPECT_EQ(file(".JLR"), "");
  // Reading still works after all the refused updates.
  EXPECT_EQ(bodyLines(*base), std::vector<std::string>{"one"});
  // The flag set before open() does the same, through the interface.
  JamMessageBase flagged(testEnv());
  flagged.setPath(kBase);
  flagged.setReadOnly(true);
  // Opened and locked through the interface, so the flag has to be honoured by the calls as
  // MessageBase declares them.
  MessageBase& shared = flagged;
  ASSERT_EQ(shared.open(), 0);
  EXPECT_TRUE(flagged.readOnly());
  EXPECT_FALSE(shared.lock());
}

TEST_F(JamWritingTest, RewriteHeaderWritesTheFixedBytesOnly) {
  auto base = createdBase();
  store(*base, "All", {"one"});
  const std::string subs = subfieldsAt(1024);
  base->seekFirst(1);
  base->readHeader();
  base->setReceived(true);
  base->setReplyFirst(9);
  base->rewriteHeader();
  EXPECT_EQ(base->lastStatus(), 0);
  // rewriteHeader must give back any lock it takes, or the base would stay locked to other
  // writers.
  EXPECT_EQ(base->lockCount(), 0);
  EXPECT_TRUE((headerAt(1024).attribute & kAttrReceived) != 0);
  EXPECT_EQ(headerAt(1024).replyFirst, 9);
  EXPECT_EQ(subfieldsAt(1024), subs);
  // The header texts, not asked for before the update, are still those read.
  EXPECT_EQ(base->fromName(), Text("Sysop"));
  EXPECT_EQ(base->toName(), Text("All"));
  EXPECT_EQ(base->subject(), Text("Subject"));
  // The search passes over it now.
  base->findAddressed("all", "nobody");
  EXPECT_FALSE(base->addressedFound());
}

}  // namespace
}  // namespace norvask::testing
