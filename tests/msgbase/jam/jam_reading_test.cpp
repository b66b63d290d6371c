// Reading messages that another program stored: the subfields and their
// limits, the control lines before the text, the line rules of readLine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jam_fixture.h"
#include "msgbase/jam/jam_records.h"
#include "util/date_time.h"

namespace norvask::testing {
namespace {

using namespace jam;
using namespace std::string_literals;

class JamReadingTest : public JamTest {
 protected:
  // A base of the messages; opened read-only and standing on the first.
  std::unique_ptr<JamMessageBase> baseOf(const std::vector<JamRawMessage>& messages) {
    RawJamBase raw;
    for (const JamRawMessage& m : messages) raw.add(m);
    raw.writeTo(tmp_, kRel);
    auto base = openBase(true);
    base->seekFirst(1);
    return base;
  }
  std::unique_ptr<JamMessageBase> baseOfText(const std::string& text) {
    JamRawMessage m;
    m.subfields = {{3, "All"}};
    m.text = text;
    return baseOf({m});
  }
};

TEST_F(JamReadingTest, SubfieldsGiveHeaderTextsAddressesAndControlLines) {
  JamRawMessage m;
  m.subfields = {{3, "All"},
                 {2, "Sysop"},
                 {6, "Test"},
                 {0, "2:450/1"},
                 {4, "2:450/1 1234abcd"},
                 {2001, "450/1 2"},
                 {77, "unknown"},
                 {9, "ATTACHED.ZIP"}};
  m.text = "Hello\rSecond line";
  m.dateWritten = static_cast<uint32_t>(dateTimeToUnix({1996, 3, 5, 17, 30, 0}));
  auto base = baseOf({m});
  EXPECT_EQ(bodyLines(*base),
            (std::vector<std::string>{"\x01MSGID: 2:450/1 1234abcd", "\x01SEEN-BY: 450/1 2",
                                      "Hello", "Second line"}));
  EXPECT_TRUE(base->wasWrapped());  // the last line had no carriage return
  EXPECT_EQ(base->toName(), Text("All"));
  EXPECT_EQ(base->fromName(), Text("Sysop"));
  EXPECT_EQ(base->subject(), Text("Test"));  // id 9 only with the file-attach bit
  EXPECT_EQ(base->origAddress(), (NetAddress{2, 450, 1, 0}));
  EXPECT_EQ(base->destAddress(), (NetAddress{0, 0, 0, 0}));
  EXPECT_EQ(base->dateText(), Text("03-05-96"));
  EXPECT_EQ(base->timeText(), Text("17:30"));
  EXPECT_EQ(base->msgNumber(), 1);
  base->startText();
  EXPECT_EQ(base->readLineSkipKludges(79), Text("Hello"));
}

TEST_F(JamReadingTest, HeaderTextsStayThoseReadWhenTheHeaderWindowMovesOn) {
  // A search that fails reads headers beyond the window the first one lies
  // in (large subfields, a received message addressed to the name sought);
  // the texts of the header read before, not asked for yet, are its own.
  JamRawMessage first;
  first.subfields = {{3, "All"}, {2, "Sysop"}, {6, "Hello"}};
  std::vector<JamRawMessage> messages{first};
  JamRawMessage big;
  big.subfields = {{3, "Somebody"}, {2, "Other"}, {77, std::string(3000, 'x')}};
  for (int i = 0; i < 15; ++i) messages.push_back(big);
  JamRawMessage received = big;
  received.subfields[0].second = "Nobody";
  received.attribute = kAttrReceived;
  messages.push_back(received);
  auto base = baseOf(messages);
  base->readHeader();
  base->findAddressed("Nobody", "Nobody");
  EXPECT_FALSE(base->addressedFound());
  EXPECT_EQ(base->fromName(), Text("Sysop"));
  EXPECT_EQ(base->subject(), Text("Hello"));
}

TEST_F(JamReadingTest, SubfieldLimitsAndKinds) {
  JamRawMessage attach;
  attach.attribute = kAttrFileAttach | kAttrFileRequest;
  attach.subfields = {{3, std::string(80, 'r')}, {7, std::string(300, 'p')}, {6, "Plain"},
                      {9, "ATTACHED.ZIP"},       {1, "3:633/2.5@fidonet"},   {0, "garbage"}};
  attach.text = "x\r";
  JamRawMessage request;
  request.attribute = kAttrFileRequest;
  request.subfields = {{6, "Plain"},           {9, "ATTACHED.ZIP"}, {11, std::string(120, 'F')},
                       {8, "2:1/1 @20260101"}, {5, "1:2/3 ab"},     {2000, "CHRS: IBMPC 2"},
                       {2002, "450/1"},        {2003, "DIR"}};
  request.dateWritten = static_cast<uint32_t>(dateTimeToUnix({2026, 12, 24, 9, 5, 0}));
  auto base = baseOf({attach, request});

  const std::vector<std::string> first = bodyLines(*base, 255);
  EXPECT_EQ(base->toName(), Text(std::string(65, 'r')));
  EXPECT_EQ(base->subject(), Text("ATTACHED.ZIP"));
  EXPECT_EQ(base->destAddress(), (NetAddress{3, 633, 2, 5}));
  EXPECT_EQ(base->origAddress(), (NetAddress{0, 0, 0, 0}));
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0], "\x01PID: " + std::string(240, 'p'));
  EXPECT_EQ(first[1], "x");

  base->seekNext();
  EXPECT_EQ(bodyLines(*base),
            (std::vector<std::string>{"\x01Via 2:1/1 @20260101", "\x01REPLY: 1:2/3 ab",
                                      "\x01"
                                      "CHRS: IBMPC 2",
                                      "\x01PATH: 450/1",
                                      "\x01"
                                      "FLAGS: DIR"}));
  EXPECT_EQ(base->subject(), Text(std::string(100, 'F')));
  EXPECT_EQ(base->timeText(), Text(" 9:05"));
  EXPECT_EQ(base->dateText(), Text("12-24-26"));
}

TEST_F(JamReadingTest, ControlLinesAreCutAt2001BytesAndTheTextFollowsWhole) {
  JamRawMessage m;
  for (int i = 0; i < 12; ++i)
    m.subfields.emplace_back(2000, std::string(200, static_cast<char>('a' + i)));
  m.text = "Text line\r";
  auto base = baseOf({m});
  std::string body;
  base->readHeader();
  base->startText();
  while (!base->endOfText()) body.push_back(base->readChar());
  ASSERT_EQ(body.size(), 2001u + 10u);
  EXPECT_EQ(body.substr(2001), "Text line\r");
  EXPECT_EQ(body.substr(0, 202), "\x01" + std::string(200, 'a') + "\r");
  EXPECT_EQ(base->readChar(), '\0');  // past the end
}

TEST_F(JamReadingTest, LineRules) {
  struct Case {
    std::string text;
    uint16_t width;
    std::vector<std::string> lines;
    bool lastWrapped;
  };
  const Case cases[] = {
      {"abc def ghij\r", 10, {"abc def ", "ghij"}, false},
      {"abcdefgh\r", 4, {"abcd", "efgh", ""}, false},
      {"abc def   ghij\r", 8, {"abc def ", " ghij"}, false},  // only one blank dropped after a cut
      {"one\n\rtwo\x8D three\0\r"s, 79, {"one", "two three"}, false},
      {"no end", 79, {"no end"}, true},
      {"", 79, {}, false},
      {"abc", 0, {"a", "b", "c"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto base = baseOfText(c.text);
    EXPECT_EQ(bodyLines(*base, c.width), c.lines);
    EXPECT_EQ(base->wasWrapped(), c.lastWrapped);
    EXPECT_EQ(base->readLine(c.width), Text());
    EXPECT_TRUE(base->endOfText());
  }
}

TEST_F(JamReadingTest, LinesAcrossTheTextWindowsComeWholeWithoutTheDroppedBytes) {
  // A text of three windows' length, its lines of every length up to the
  // width, some holding a byte readLine drops; each line must come whole
  // wherever a window ends, and the second message's text must follow.
  std::string text;
  std::vector<std::string> expected;
  for (unsigned n = 0; text.size() < 3u * jam::TextWindow::kSize; ++n) {
    std::string line(n % 79, static_cast<char>('a' + n % 26));
    expected.push_back(line);
    if (n % 7 == 3 && !line.empty()) line.insert(line.size() / 2, 1, n % 2 ? '\n' : '\x8D');
    text += line + '\r';
  }
  JamRawMessage first;
  first.subfields = {{3, "All"}};
  first.text = text;
  JamRawMessage second;
  second.subfields = {{3, "All"}};
  second.text = "AREA:NEXT\r";
  auto base = baseOf({first, second});
  EXPECT_EQ(bodyLines(*base, 79), expected);
  base->seekNext();
  EXPECT_EQ(bodyLines(*base, 79), std::vector<std::string>{"AREA:NEXT"});
}

TEST_F(JamReadingTest, LinesCutAcrossTheControlLinesAndTheText) {
  JamRawMessage m;
  m.subfields = {{3, "All"}, {7, "ab cd"}};
  m.text = "AREA:TEST\r2:450/1\r";
  auto base = baseOf({m});
  // "\x01PID: ab cd\r" then the text; a width of 9 cuts inside the kludge.
  EXPECT_EQ(bodyLines(*base, 9),
            (std::vector<std::string>{"\x01PID: ab ", "cd", "AREA:TEST", "", "2:450/1"}));
  // The text position walks from the control lines into the text.
  base->startText();
  EXPECT_EQ(base->textPosition(), -12);
  for (int i = 0; i < 12; ++i) base->readChar();
  EXPECT_EQ(base->textPosition(), 0);
  EXPECT_EQ(base->readChar(), 'A');
  EXPECT_EQ(base->textPosition(), 1);
}

TEST_F(JamReadingTest, EmptyTextNoControlLinesIsAtEndAtOnce) {
  auto base = baseOfText("");
  base->readHeader();
  base->startText();
  EXPECT_TRUE(base->endOfText());
  EXPECT_EQ(base->readLine(79), Text());
}

TEST_F(JamReadingTest, DamagedHeadersEndReadingCleanly) {
  JamRawMessage longText;  // claims far more text than the file holds
  longText.subfields = {{3, "All"}};
  longText.text = "short\r";
  longText.textLength = 0x7FFFFFFF;
  JamRawMessage negative;  // a text before the start of the file
  negative.subfields = {{3, "All"}};
  negative.textOffset = 0xFFFFFFF0;
  JamRawMessage hugeSubfields;  // a subfield length of all ones, a subfield longer than the area
  hugeSubfields.subfields = {{3, "All"}, {2, "From"}};
  hugeSubfields.subfieldLength = 0xFFFFFFFF;
  hugeSubfields.text = "t\r";
  JamRawMessage overlong;  // its subfield claims 4 GB
  overlong.subfields = {{3, "All"}};
  overlong.text = "u\r";
  auto base = baseOf({longText, negative, hugeSubfields, overlong});
  // The text ends where the file does.
  EXPECT_EQ(bodyLines(*base), (std::vector<std::string>{"short", "t", "u", ""}));
  base->seekNext();
  EXPECT_EQ(bodyLines(*base), std::vector<std::string>{});
  base->seekNext();
  EXPECT_EQ(bodyLines(*base), std::vector<std::string>{"t"});
  EXPECT_EQ(base->fromName(), Text("From"));
  base->close();

  // A subfield whose length field says 4 GB, in the last header of the file.
  std::string jhr = file(".JHR");
  const std::size_t last = jhr.rfind(std::string("JAM") + '\0');
  jhr.replace(last + 76 + 4, 4, le32(0xFFFFFFF0));
  putFile(".JHR", jhr);
  base = openBase(true);
  base->seekFirst(4);
  EXPECT_EQ(bodyLines(*base), std::vector<std::string>{"u"});
  EXPECT_EQ(base->toName(), Text("All"));
}

}  // namespace
}  // namespace norvask::testing
