/*
 * Runs the *.MSG message base against real files in a temporary directory, which the fixture
 * writes as raw bytes. Reading goes through a fixed order: set the zone and path, open() to list
 * the numbers, seek, readHeader() to load a message, then read its text or change its flags.
 * Composing runs from startNewMessage() through setters and text to writeMessage(). The tests
 * check both the answers and the bytes on disk, and some put counting or failing system calls
 * underneath to see how many are made and what a failure leaves behind.
 */
#include "msgbase/fido/fido_message_base.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "msgbase/fido/fido_header.h"
#include "platform/dos_error.h"
#include "platform/linux_system_calls.h"
#include "support/fault_system_calls.h"
#include "support/temp_dir.h"
#include "support/temp_dir_drives.h"
#include "support/test_env.h"
#include "util/date_time.h"
#include "util/le_coding.h"

namespace norvask {
namespace {

using testing::testEnv;

using namespace std::string_literals;
using fido::FidoHeader;
using testing::ScopedDriveMap;
using testing::ScopedTempDir;

// A board directory NET on drive M:, which maps to a fresh temporary
// directory; messages are written into it as another program would.
class FidoBaseTest : public ::testing::Test {
 protected:
  FidoBaseTest() { tmp_.makeDir("NET"); }

  static constexpr const char* kBase = "M:\\NET";

  // A stored message: the header, then the text bytes as given (the caller
  // adds the zero byte when it wants one).
  void store(const std::string& fileName, const FidoHeader& header, std::string_view text) {
    // The header is encoded straight into the first 190 bytes of the string and the text is
    // appended behind it, embedded zeros included.
    std::string bytes(FidoHeader::kEncodedSize, '\0');
    header.encodeTo(std::span<uint8_t>(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()));
    bytes.append(text);
    tmp_.writeFile("NET/" + fileName, bytes);
  }
  // Stores a plain message to Sysop. The default text is one zero byte, given with its length
  // because a bare literal would end in front of it and be empty.
  void store(const std::string& fileName, std::string_view text = std::string_view("\0", 1)) {
    FidoHeader h;
    h.toName = "Sysop";
    h.dateTime = "01 Jan 96  12:00:00";
    store(fileName, h, text);
  }

  std::string fileBytes(const std::string& fileName) const {
    return tmp_.readFile("NET/" + fileName);
  }
  bool present(const std::string& fileName) const { return tmp_.exists("NET/" + fileName); }

  // The zone and path go in before open(), which lists the directory, so tests store their
  // messages first. EXPECT is used because ASSERT returns without a value and cannot stand in a
  // function that has a result.
  std::unique_ptr<FidoMessageBase> openBase(uint16_t defaultZone = 1) {
    auto base = std::make_unique<FidoMessageBase>(testEnv());
    base->setDefaultZone(defaultZone);
    base->setPath(kBase);
    EXPECT_EQ(base->open(), 0);
    return base;
  }

  // Loads message 1 with the given text and rewinds it.
  std::unique_ptr<FidoMessageBase> loadText(std::string_view text) {
    store("1.MSG", text);
    auto base = openBase();
    base->seekFirst(1);
    base->readHeader();
    base->startText();
    return base;
  }

  std::vector<std::string> entries() const { return tmp_.entryNames("NET"); }

  // Declared before drives_, whose initialiser takes its path, and so also destroyed after it.
  ScopedTempDir tmp_{"fido"};
  ScopedDriveMap drives_{{'M', tmp_.str()}};
};

// --- The base and its walk -------------------------------------------------------

TEST_F(FidoBaseTest, OpenAnswers500ForAMissingDirectoryAndCreateMakesIt) {
  FidoMessageBase base(testEnv());
  base.setPath("M:\\NEW\\AREA");
  EXPECT_FALSE(base.exists());
  EXPECT_EQ(base.open(), FidoMessageBase::kOpenNoDirectory);
  EXPECT_EQ(base.highestMsgNumber(), 0);
  // create() makes both missing levels, NEW and AREA, where open() answered 500 for the absent
  // directory.
  EXPECT_EQ(base.create(200, 10), 0);
  EXPECT_TRUE(base.exists());
  EXPECT_EQ(base.open(), 0);
  EXPECT_TRUE(std::filesystem::is_directory(tmp_.path() / "NEW" / "AREA"));
}

TEST_F(FidoBaseTest, WalksOverGapsInBothDirections) {
  for (const char* name : {"1.MSG", "2.MSG", "5.MSG"}) store(name);
  auto base = openBase();
  EXPECT_EQ(base->highestMsgNumber(), 5);
  EXPECT_EQ(base->activeCount(), 3);
  EXPECT_EQ(base->highestActive(), 5);

  // No 3 or 4 is stored, so the search goes up to the next number, 5. From there seekPrior() skips
  // the gap down to 2.
  base->seekFirst(3);
  ASSERT_TRUE(base->seekFound());
  EXPECT_EQ(base->msgNumber(), 5);
  base->seekPrior();
  EXPECT_EQ(base->msgNumber(), 2);
  base->seekNext();
  base->seekNext();
  EXPECT_FALSE(base->seekFound());
  EXPECT_EQ(base->msgNumber(), 0);

  base->seekFirst(1);
  base->seekPrior();
  EXPECT_FALSE(base->seekFound());
  // A start below 1 behaves like 1; one above the highest number finds nothing, as the next seek
  // for 6 shows.
  base->seekFirst(-7);
  EXPECT_EQ(base->msgNumber(), 1);
  base->seekFirst(6);
  EXPECT_FALSE(base->seekFound());
}

TEST_F(FidoBaseTest, OutOfRangeAndForeignNamesAreIgnoredAnyCaseIsWalked) {
  // Only numbers 1 to 31999 with the extension MSG count. 70000 must be refused and not cut to 16
  // bits, which would make it 4464; 007 is number 7; letter case does not matter.
  for (const char* name : {"0.MSG", "32000.MSG", "ABC.MSG", "70000.MSG", "3.TXT", "007.MSG",
                           "17.msg", "31999.Msg", "4.MSG.BAK"}) {
    store(name);
  }
  tmp_.makeDir("NET/9.MSG");  // a directory is no message
  auto base = openBase();
  std::vector<int32_t> walked;
  for (base->seekFirst(1); base->seekFound(); base->seekNext()) walked.push_back(base->msgNumber());
  EXPECT_EQ(walked, (std::vector<int32_t>{7, 17, 31999}));
  EXPECT_EQ(base->highestMsgNumber(), 31999);

  // A message stored under a lower-case name loads like any other.
  base->seekFirst(17);
  base->readHeader();
  EXPECT_EQ(base->loadStatus(), 0);
  EXPECT_EQ(base->toName(), Text("Sysop"));
  EXPECT_FALSE(base->isDeleted());
}

TEST_F(FidoBaseTest, HighestActiveOfAnEmptyBaseIsZero) {
  auto base = openBase();
  EXPECT_EQ(base->highestActive(), 0);
  EXPECT_EQ(base->activeCount(), 0);
}

// The walk follows the listing taken by open(), so a removed message is still visited. Its load
// answers kLoadMissing, and what is asked of it then gives empty or zero values until the next
// message loads.
TEST_F(FidoBaseTest, AMessageGoneSinceTheListingIsVisitedAndFailsToLoad) {
  store("1.MSG");
  store("2.MSG");
  auto base = openBase();
  std::filesystem::remove(tmp_.path() / "NET" / "1.MSG");
  base->seekFirst(1);
  EXPECT_EQ(base->msgNumber(), 1);
  base->readHeader();
  EXPECT_EQ(base->loadStatus(), FidoMessageBase::kLoadMissing);
  EXPECT_FALSE(present("1.MSG"));  // the load creates nothing
  EXPECT_EQ(base->toName(), Text());
  EXPECT_EQ(base->cost(), 0);
  base->startText();
  EXPECT_EQ(base->readLine(79), Text());
  EXPECT_TRUE(base->endOfText());
  base->seekNext();
  base->readHeader();
  EXPECT_EQ(base->loadStatus(), 0);
}

TEST_F(FidoBaseTest, DeletedMessageIsNoLongerWalked) {
  for (const char* name : {"1.MSG", "2.MSG", "3.MSG"}) store(name);
  auto base = openBase();
  base->seekFirst(2);
  base->readHeader();
  base->deleteMessage();
  EXPECT_TRUE(base->isDeleted());
  EXPECT_FALSE(present("2.MSG"));
  std::vector<int32_t> walked;
  for (base->seekFirst(1); base->seekFound(); base->seekNext()) walked.push_back(base->msgNumber());
  EXPECT_EQ(walked, (std::vector<int32_t>{1, 3}));
}

// Message 1 carries the right name but is already received, and 2 is for someone else, so the
// search stops first at 3. Either of the two names may match, which finds 4 as well.
TEST_F(FidoBaseTest, FindAddressedSkipsReceivedAndComparesWithoutCase) {
  FidoHeader h;
  h.toName = "Sysop";
  h.attribute = 1u << fido::kAttrReceived;
  store("1.MSG", h, std::string_view("\0", 1));
  h.toName = "Other";
  h.attribute = 0;
  store("2.MSG", h, std::string_view("\0", 1));
  h.toName = "SYSOP";
  store("3.MSG", h, std::string_view("\0", 1));
  h.toName = "Point";
  store("4.MSG", h, std::string_view("\0", 1));
  auto base = openBase();
  base->findAddressed("sysop", "point");
  ASSERT_TRUE(base->addressedFound());
  EXPECT_EQ(base->msgNumber(), 3);
  base->findNextAddressed();
  ASSERT_TRUE(base->addressedFound());
  EXPECT_EQ(base->msgNumber(), 4);
  base->findNextAddressed();
  EXPECT_FALSE(base->addressedFound());
}

// --- readLine -------------------------------------------------------------------

struct LineCase {
  const char* name;
  std::string text;
  uint16_t width;
  // Each expected line with its wasWrapped and endOfText after the call.
  struct Line {
    std::string text;
    // True when no return ended the line, so also for a last piece stopped by the zero byte or the
    // file's end: in one\rtwo the line two counts as wrapped.
    bool wrapped;
    bool atEnd;
  };
  std::vector<Line> lines;
};

TEST_F(FidoBaseTest, ReadLineFollowsTheLineRules) {
  const std::string nul(1, '\0');
  // After a final return one empty line is read for the zero byte and a second one sets
  // endOfText(). A text without a final return ends with its last piece, and the next call gives
  // the one empty line that sets it. Width 10 on "abc def ghij" sees "abc def gh", goes back to
  // the last blank and returns "abc def ", leaving "ghij" for the next call. Widths are held to 1
  // to 254.
  const std::vector<LineCase> cases = {
      {"cut after the last blank",
       "abc def ghij\r" + nul,
       10,
       {{"abc def ", true, false}, {"ghij", false, false}, {"", true, false}, {"", true, true}}},
      {"one leading blank dropped after a wrapped line",
       "abcdefghij  x\r" + nul,
       10,
       {{"abcdefghij", true, false}, {" x", false, false}}},
      {"no blank dropped after a line ended by its writer",
       "ab\r  x\r" + nul,
       10,
       {{"ab", false, false}, {"  x", false, false}}},
      {"a full line without blank, then the empty line of its return",
       "abcdefgh\r" + nul,
       4,
       {{"abcd", true, false},
        {"efgh", true, false},
        {"", false, false},
        {"", true, false},
        {"", true, true}}},
      {"a line of exactly the width is cut at its blank",
       "ab cd\r" + nul,
       5,
       {{"ab ", true, false}, {"cd", false, false}}},
      {"line feeds and soft returns are dropped",
       "a\nb\x8D"
       "c\r\nd\r" +
           nul,
       79,
       {{"abc", false, false}, {"d", false, false}}},
      {"text without zero byte ends with the file",
       "one\rtwo",
       79,
       {{"one", false, false}, {"two", true, false}, {"", true, true}}},
      {"text ended by its zero byte",
       "one\rtwo" + nul,
       79,
       {{"one", false, false}, {"two", true, false}, {"", true, true}}},
      {"the zero byte alone after the last return",
       "one\r" + nul,
       79,
       {{"one", false, false}, {"", true, false}, {"", true, true}}},
      {"empty text", "", 79, {{"", true, true}}},
      {"width 300 reads as 254",
       std::string(300, 'x') + "\r" + nul,
       300,
       {{std::string(254, 'x'), true, false}, {std::string(46, 'x'), false, false}}},
      {"width 0 reads as 1",
       "ab\r" + nul,
       0,
       {{"a", true, false}, {"b", true, false}, {"", false, false}}},
      {"dropped bytes beyond the look-ahead do not end the line",
       std::string(400, '\n') + "xy\r" + nul,
       79,
       {{"xy", false, false}}},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto base = loadText(c.text);
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      SCOPED_TRACE(i);
      // readLine() goes first, since wasWrapped() and endOfText() describe its latest call.
      EXPECT_EQ(base->readLine(c.width), Text(c.lines[i].text));
      EXPECT_EQ(base->wasWrapped(), c.lines[i].wrapped);
      EXPECT_EQ(base->endOfText(), c.lines[i].atEnd);
    }
  }
}

TEST_F(FidoBaseTest, ADroppedByteIsDroppedWhereverItFallsInTheLine) {
  // Lines are searched for their end many bytes at a time; a byte to drop
  // must be seen at every place of such a stretch, and a line must end at
  // its return whatever its length.
  const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWX";
  for (const char mark : {'\n', '\x8D'}) {
    // The upper bound is included, so the mark also stands right before the return; 50 letters
    // give 51 places.
    for (std::size_t at = 0; at <= letters.size(); ++at) {
      SCOPED_TRACE(::testing::Message()
                   << "byte " << static_cast<int>(static_cast<uint8_t>(mark)) << " at " << at);
      std::string line = letters;
      line.insert(at, 1, mark);
      auto base = loadText("first\r" + line + "\rnext\r" + std::string(1, '\0'));
      EXPECT_EQ(base->readLine(79), Text("first"));
      EXPECT_EQ(base->readLine(79), Text(letters));
      EXPECT_FALSE(base->wasWrapped());
      EXPECT_EQ(base->readLine(79), Text("next"));
    }
  }
  // Length 0 must give an empty line and not run on into "next".
  for (std::size_t length = 0; length <= letters.size(); ++length) {
    SCOPED_TRACE(length);
    auto base = loadText(letters.substr(0, length) + "\rnext\r" + std::string(1, '\0'));
    EXPECT_EQ(base->readLine(79), Text(letters.substr(0, length)));
    EXPECT_EQ(base->readLine(79), Text("next"));
  }
}

TEST_F(FidoBaseTest, TheTextEndsAtItsFirstZeroByteWhateverFollows) {
  // Bytes behind the zero (a message rewritten shorter, or put there) are
  // no text: no line, no kludge, no AREA: line, at every place of a line.
  const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWX";
  for (std::size_t at = 0; at <= letters.size(); ++at) {
    SCOPED_TRACE(at);
    std::string line = letters;
    line.insert(at, 1, '\0');
    // The lines behind the zero are ones that would be noticed if read: an area line, an INTL line
    // that would set zone 3, and plain text.
    auto base = loadText("first\r" + line + "\rAREA:AFTER.NUL\r\x01INTL 3:2/3 4:5/6\rmore\r");
    EXPECT_EQ(base->readLine(79), Text("first"));
    EXPECT_EQ(base->readLine(79), Text(letters.substr(0, at)));
    std::vector<std::string> after;
    // Ten calls at most, so a reader that does not reach its end fails the test instead of hanging
    // it.
    for (int n = 0; n < 10 && !base->endOfText(); ++n) {
      const Text l = base->readLine(79);
      if (!l.empty()) after.push_back(l.str());
    }
    // The message is built only when the check fails, and then after is not empty, so front() has
    // an element.
    EXPECT_TRUE(after.empty()) << after.front();
    EXPECT_TRUE(base->endOfText());
    EXPECT_EQ(base->destAddress().zone, 1);  // the default zone: no INTL behind the zero
  }
}

TEST_F(FidoBaseTest, ALongMessageIsReadAcrossTheEdgesOfTheWindow) {
  // 12 KB of numbered lines of varying length: the file's 4000-byte window
  // moves three times, and lines and a kludge line straddle its edges.
  std::vector<std::string> lines;
  std::string text;
  for (int i = 0; text.size() < 12000; ++i) {
    std::string line =
        "line " + std::to_string(i) + " " + std::string(static_cast<std::size_t>(i * 7 % 60), 'x');
    // 190 is added because the window counts from the start of the file, header included. A line
    // that would pass offset 3990 is replaced by the kludge line, whose zone 2 must then win over
    // the default 1 given to openBase().
    if (text.size() + 190 < 3990 && text.size() + 190 + line.size() + 1 >= 3990) {
      line = "\x01INTL 2:500/100 1:234/5";  // crosses offset 3990..4000
    }
    lines.push_back(line);
    text += line + "\r";
  }
  text.push_back('\0');
  FidoHeader h;
  h.destNet = 500;
  h.destNode = 100;
  store("1.MSG", h, text);
  auto base = openBase(1);
  base->seekFirst(1);
  base->readHeader();
  ASSERT_EQ(base->loadStatus(), 0);
  EXPECT_EQ(base->destAddress().zone, 2);
  base->startText();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(base->readLine(79), Text(lines[i]));
  }
  EXPECT_EQ(base->readLine(79), Text());  // the zero byte, then the end
  EXPECT_EQ(base->readLine(79), Text());
  EXPECT_TRUE(base->endOfText());
}

TEST_F(FidoBaseTest, AMessageCutByAnotherProgramWhileItIsReadEndsInsteadOfReadingOnForever) {
  // 2,000 lines of "aaaa" (10,000 bytes, past the window of 4,000); the
  // file is cut after the first line was read. The reader ends the text
  // near the cut, never with more whole lines than the file still holds,
  // and never finds nothing again and again.
  struct Case {
    const char* name;
    std::uintmax_t size;  // the file's size after the cut
    std::size_t atLeast;  // whole lines read at least (those of the window)
    std::size_t atMost;   // whole lines the cut file holds
  };
  // The window holds 4000 bytes of the file: after the 190 of the header that leaves 3810, or 762
  // lines of five bytes, still readable from memory. 5000 bytes of text hold 1000 lines, and two
  // extra bytes add no whole one. With just the header left, lines already in the window may still
  // come out, so 762 is the limit there.
  const Case cases[] = {
      {"at a line's end past the window", 190 + 5000, 762, 1000},
      {"inside a line past the window", 190 + 5002, 762, 1000},
      {"behind the header", 190, 1, 762},
  };
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "aaaa\r";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto base = loadText(text + '\0');
    // This read must come before the cut, so that the window is already filled; whole starts at 1
    // to count its line.
    ASSERT_EQ(base->readLine(79), Text("aaaa"));
    std::filesystem::resize_file(tmp_.path() / "NET" / "1.MSG", c.size);
    std::size_t whole = 1;
    for (int calls = 0; !base->endOfText() && calls < 10000; ++calls) {
      if (base->readLine(79) == Text("aaaa")) ++whole;
    }
    EXPECT_TRUE(base->endOfText());
    EXPECT_GE(whole, c.atLeast);
    EXPECT_LE(whole, c.atMost);
  }
}

TEST_F(FidoBaseTest, ReadCharStopsAtTheZeroByteAndStartTextRewinds) {
  auto base = loadText(std::string("ab\0cd", 5));
  EXPECT_EQ(base->readChar(), 'a');
  EXPECT_EQ(base->readChar(), 'b');
  // The zero byte comes back as '\0' and ends the text. Another call gives '\0' again instead of
  // the c behind it.
  EXPECT_EQ(base->readChar(), '\0');
  EXPECT_TRUE(base->endOfText());
  EXPECT_EQ(base->readChar(), '\0');
  base->startText();
  EXPECT_FALSE(base->endOfText());
  EXPECT_EQ(base->readChar(), 'a');
}

TEST_F(FidoBaseTest, AZeroByteAfterACutFirstLineEndsTheText) {
  // The first line is longer than the kludge scan's width and runs into the
  // zero byte; what follows the zero byte is not text.
  auto base = loadText(std::string(130, 'x') + "\0garbage\rmore\r"s);
  // 130 characters at width 79 give 79 and then 51; the next call meets the end, and the garbage
  // does not appear.
  EXPECT_EQ(base->readLine(79), Text(std::string(79, 'x')));
  EXPECT_EQ(base->readLine(79), Text(std::string(51, 'x')));
  EXPECT_EQ(base->readLine(79), Text());
  EXPECT_TRUE(base->endOfText());
}

TEST_F(FidoBaseTest, ReadLineSkipKludgesReturnsTheFirstOrdinaryLine) {
  // The suffix s makes a std::string of the whole literal; without it the text would stop in front
  // of its \0.
  auto base = loadText("\x01PID: x\r\x01MSGID: 1:2/3 1\rHello\r\0"s);
  EXPECT_EQ(base->readLineSkipKludges(79), Text("Hello"));
}

TEST_F(FidoBaseTest, TheScanFindsTheAreaLineAndTheSenderLineAfterIt) {
  auto base = loadText(
      "AREA:FIDO.TEST\r\x01"
      "INTL 2:1/1 2:2/2\r2:450/17\rbody\r\0"s);
  Text line;
  while (!base->endOfText()) {
    line = base->readLine(79);
    if (line.startsWith("AREA:")) break;
  }
  EXPECT_EQ(line, Text("AREA:FIDO.TEST"));
  // readLine() hands out kludge lines like any other, so after the AREA: line the INTL line comes
  // first and the sender line second.
  EXPECT_EQ(base->readLine(79), Text("\x01"
                                     "INTL 2:1/1 2:2/2"));
  EXPECT_EQ(base->readLine(79), Text("2:450/17"));
}

// --- Hostile message files ---------------------------------------------------------

TEST_F(FidoBaseTest, HostileFilesLoadAndReadToTheirEnd) {
  std::string binary;
  // A fixed start value gives the same bytes on each run. The arithmetic wraps modulo 2^32, which
  // is defined for unsigned numbers, and the top byte is taken because the low bits of such a
  // generator repeat after few steps.
  uint32_t x = 12345;
  for (int i = 0; i < 300000; ++i) {
    x = x * 1103515245u + 12345u;
    binary.push_back(static_cast<char>(x >> 24));
  }
  // 50 bytes are less than a header and 190 are a header without text; the two long single lines
  // have to be cut by width, as no return comes.
  const std::vector<std::pair<const char*, std::string>> files = {
      {"truncated header", std::string(50, 'A')},
      {"header only", std::string(190, 'B')},
      {"binary text without zero", binary},
      {"huge text without return or blank", std::string(190, '\0') + std::string(200000, 'z')},
      {"one line of blanks", std::string(190, '\0') + std::string(70000, ' ')},
  };
  for (const auto& [what, bytes] : files) {
    SCOPED_TRACE(what);
    tmp_.writeFile("NET/1.MSG", bytes);
    auto base = openBase();
    base->seekFirst(1);
    base->readHeader();
    base->fromName();
    base->subject();
    base->startText();
    std::size_t lines = 0;
    std::size_t chars = 0;
    // A reader that makes progress needs no more calls than there are bytes, plus the empty reads
    // at the end; the bound stops one that does not.
    while (!base->endOfText() && lines <= bytes.size() + 2) {
      chars += base->readLine(79).length();
      ++lines;
    }
    EXPECT_TRUE(base->endOfText());
    EXPECT_LE(chars, bytes.size());
  }
}

// --- The header date ---------------------------------------------------------------

TEST_F(FidoBaseTest, HeaderDateFormsGiveDateAndTimeTexts) {
  struct Case {
    std::string field;
    const char* date;
    const char* time;
  };
  // The result is month-day-year for each input form here: 15-03-1996 is taken as day first and
  // gives 03-15-96. An unknown month name becomes 00. The last row pins what a field without a
  // date yields, so that odd input stays predictable.
  const std::vector<Case> cases = {
      {"01 Jan 86  02:34:56", "01-01-86", "02:34"}, {"01 Jan 86 02:34:56", "01-01-86", "02:34"},
      {" 5 dec 99  23:59:00", "12-05-99", "23:59"}, {"Mon  1 Jan 96 14:07", "01-01-96", "14:07"},
      {"15-03-1996 14:07", "03-15-96", "14:07"},    {"01 Xyz 86  02:34:56", "00-01-86", "02:34"},
      {std::string(20, '\0'), "00-00-00", "00000"}, {"Hello world", "09-06-89", "19:76"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    FidoHeader h;
    // Cuts at the first zero. Without one find() gives npos and the whole field is kept; the field
    // of 20 zeros becomes an empty text.
    h.dateTime = Text(c.field.substr(0, c.field.find('\0')));
    store("1.MSG", h, std::string_view("\0", 1));
    auto base = openBase();
    base->seekFirst(1);
    base->readHeader();
    EXPECT_EQ(base->dateText(), Text(c.date));
    EXPECT_EQ(base->timeText(), Text(c.time));
  }
}

// --- Kludges ---------------------------------------------------------------------

TEST_F(FidoBaseTest, AddressKludgesAreHonouredAnywhereInTheText) {
  // The literal is split in front of FMPT because F is a hexadecimal digit: \x01F would be read as
  // one escape.
  const std::string kludges =
      "\x01INTL 2:500/100 1:234/5\r\x01TOPT 7\r\x01"
      "FMPT 3\r";
  struct Case {
    const char* name;
    std::string text;
    const char* dest;
    const char* orig;
  };
  // INTL names the destination first, then the origin, and sets both zones; TOPT gives the
  // destination's point and FMPT the origin's. With no INTL both zones are the default 2 given to
  // openBase(). An INTL line without zones still replaces them, by 0, and net and node stay those
  // of the header. A TOPT that is no number leaves the point at 0.
  const std::vector<Case> cases = {
      {"at the start", kludges + "Hello\r", "2:500/100.7", "1:234/5.3"},
      {"in the middle", "Hello\r" + kludges + "Bye\r", "2:500/100.7", "1:234/5.3"},
      {"at the end, no final return",
       "Hello\r\x01INTL 2:500/100 1:234/5\r\x01TOPT 7\r\x01"
       "FMPT 3",
       "2:500/100.7", "1:234/5.3"},
      {"after an empty line", "Hello\r\r" + kludges, "2:500/100.7", "1:234/5.3"},
      {"after a wrapped first line", std::string(150, 'x') + "\r" + kludges, "2:500/100.7",
       "1:234/5.3"},
      {"none", "Hello\r", "2:500/100", "2:234/5"},
      {"a point that is no number",
       "\x01TOPT x\r\x01"
       "FMPT 4\r",
       "2:500/100", "2:234/5.4"},
      {"INTL without zones", "\x01INTL 3\r", "0:500/100", "0:234/5"},
      {"after the zero byte of an unended first line", std::string(130, 'x') + "\0\r"s + kludges,
       "2:500/100", "2:234/5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FidoHeader h;
    h.destNet = 500;
    h.destNode = 100;
    h.origNet = 234;
    h.origNode = 5;
    store("1.MSG", h, c.text + std::string(1, '\0'));
    auto base = openBase(2);
    base->seekFirst(1);
    base->readHeader();
    EXPECT_EQ(addressToText(base->destAddress()), Text(c.dest));
    EXPECT_EQ(addressToText(base->origAddress()), Text(c.orig));
  }
}

TEST_F(FidoBaseTest, AddressesAskedLateAreThoseOfTheLoadAndLeaveTheReaderInPlace) {
  const std::string kludges =
      "\x01INTL 2:500/100 1:234/5\r\x01TOPT 7\r\x01"
      "FMPT 3\r";
  std::string longText;
  // At least 9000 bytes, so kludges behind it lie outside the 4000-byte window at the start of the
  // file.
  for (int i = 0; longText.size() < 9000; ++i) longText += "line " + std::to_string(i) + "\r";
  struct Case {
    const char* name;
    std::string text;
    const char* dest;
    const char* orig;
  };
  // Lines are scanned in pieces of up to 128 characters. A kludge counts at the start of a line,
  // so TOPT 9 behind 200 letters does not, while one after the return of a cut line does. If a
  // kludge is repeated, the last one holds.
  const std::vector<Case> cases = {
      {"after 9 KB of text", longText + kludges + "Bye\r", "2:500/100.7", "1:234/5.3"},
      {"at the start of a long text", kludges + longText, "2:500/100.7", "1:234/5.3"},
      {"joined across a line feed", "Hello\r\x01IN\nTL 2:500/100 1:234/5\r", "2:500/100",
       "1:234/5"},
      {"behind a line cut at 128", "Hi\r" + std::string(200, 'y') + "\x01TOPT 9\r", "2:500/100",
       "2:234/5"},
      {"a later one wins", "Hi\r\x01TOPT 1\r\x01TOPT 2\r", "2:500/100.2", "2:234/5"},
      {"the first line",
       "\x01"
       "FMPT 4\rHi\r",
       "2:500/100", "2:234/5.4"},
      {"after a first line cut at 128", std::string(140, 'z') + "\r\x01TOPT 5\r", "2:500/100.5",
       "2:234/5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FidoHeader h;
    h.destNet = 500;
    h.destNode = 100;
    h.origNet = 234;
    h.origNode = 5;
    store("1.MSG", h, c.text + std::string(1, '\0'));
    // The lines read with no address asked, then asked halfway.
    std::vector<Text> lines;
    {
      // The first pass records the lines without asking for an address; it is what the second pass
      // is measured against.
      auto base = openBase(2);
      base->seekFirst(1);
      base->readHeader();
      base->startText();
      while (!base->endOfText()) lines.push_back(base->readLine(79));
    }
    auto base = openBase(2);
    base->seekFirst(1);
    base->readHeader();
    base->startText();
    for (std::size_t i = 0; i < lines.size(); ++i) {
      // Asking halfway may need a look at text before and behind the reader; the remaining lines
      // must still come out as in the first pass, so the read position has to stay as it was.
      if (i == lines.size() / 2) {
        EXPECT_EQ(addressToText(base->destAddress()), Text(c.dest));
        EXPECT_EQ(addressToText(base->origAddress()), Text(c.orig));
      }
      ASSERT_EQ(base->readLine(79), lines[i]) << i;
    }
    EXPECT_TRUE(base->endOfText());
    EXPECT_EQ(addressToText(base->destAddress()), Text(c.dest));
  }
}

TEST_F(FidoBaseTest, AWalkCostsThreeSystemCallsAMessageAndNeverWrites) {
  platform::LinuxSystemCalls real;
  // Counts the calls and can make chosen ones fail, passing the rest on to real. files brings it
  // in behind testEnv(), which openBase() uses, and M: is mapped again while it is in force.
  testing::FaultSystemCalls faults(real);
  testing::TestEnv files(faults);
  ScopedDriveMap drives{{'M', tmp_.str()}};
  constexpr int kMessages = 20;
  for (int n = 1; n <= kMessages; ++n) {
    store(std::to_string(n) + ".MSG", "AREA:TEST." + std::to_string(n) + "\r2:1/" +
                                          std::to_string(n) + "\r" + std::string(600, 'w') +
                                          "\r\0"s);
  }
  // The user may read the board but not write it.
  faults.refuseWritableOpens("NET", EACCES);
  files.env().retries().tries = 3;
  const uint64_t readsBefore = faults.count(testing::Call::kReadDirectory);
  {
    auto base = openBase();
    EXPECT_EQ(faults.count(testing::Call::kReadDirectory), readsBefore + 2);  // root, board
    // From here on just the walk is counted, not the two directory reads of open().
    faults.resetCounts();
    int n = 0;
    for (base->seekFirst(1); base->seekFound(); base->seekNext()) {
      ++n;
      base->readHeader();
      ASSERT_EQ(base->loadStatus(), 0) << n;
      base->startText();
      EXPECT_EQ(base->readLine(79), Text("AREA:TEST." + std::to_string(n)));
      EXPECT_EQ(base->readLine(79), Text("2:1/" + std::to_string(n)));
    }
    EXPECT_EQ(n, kMessages);
  }
  // Per message openat, one read and the close; the board's directory is
  // opened once, and held for the run.
  EXPECT_EQ(faults.count(testing::Call::kOpenDirectory), 1u);
  EXPECT_EQ(faults.count(testing::Call::kOpenAt), uint64_t{kMessages});
  EXPECT_EQ(faults.count(testing::Call::kPread), uint64_t{kMessages});
  // 20 messages at three calls each and the one opening of the directory make 61. The block above
  // has ended, so the last message's close is included.
  EXPECT_EQ(faults.total(), 3u * kMessages + 1);
  EXPECT_EQ(faults.count(testing::Call::kOpen), 0u);
  EXPECT_EQ(faults.creatingOpens(), 0u);

  // A write into a message of that board fails quietly; the message stays
  // as it was and the walk goes on.
  const std::string before = fileBytes("3.MSG");
  auto base = openBase();
  base->seekFirst(3);
  base->readHeader();
  // The setter reports nothing, so isReceived() is how a caller learns that the write was refused:
  // the bit is not kept in memory either.
  base->setReceived(true);
  EXPECT_FALSE(base->isReceived());
  base->seekNext();
  base->readHeader();
  EXPECT_EQ(base->loadStatus(), 0);
  EXPECT_EQ(fileBytes("3.MSG"), before);
  EXPECT_EQ(faults.creatingOpens(), 0u);
}

// --- Composing -----------------------------------------------------------------

TEST_F(FidoBaseTest, NewNetmailBeginsWithFmptToptIntl) {
  struct Case {
    const char* name;
    uint8_t mailType;
    NetAddress orig;
    NetAddress dest;
    std::string text;
  };
  // The lines come in the order FMPT, TOPT, INTL, the point lines only for a point other than 0,
  // and INTL with the destination first. Echomail gets none of them, though its header still holds
  // both net and node numbers.
  const std::vector<Case> cases = {
      {"points on both sides",
       kMailTypeNet,
       {1, 234, 5, 3},
       {2, 500, 100, 7},
       "\x01"
       "FMPT 3\r\x01TOPT 7\r\x01INTL 2:500/100 1:234/5\r"},
      {"no points", kMailTypeNet, {1, 234, 5, 0}, {2, 500, 100, 0}, "\x01INTL 2:500/100 1:234/5\r"},
      {"echomail", kMailTypeEcho, {1, 234, 5, 3}, {2, 500, 100, 7}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With the previous case's message gone, the new one gets number 1 again.
    std::filesystem::remove(tmp_.path() / "NET" / "1.MSG");
    auto base = openBase();
    base->setMailType(c.mailType);
    base->startNewMessage();
    // The addresses are set before the text, since their kludge lines are to stand at its start.
    base->setOrigAddress(c.orig);
    base->setDestAddress(c.dest);
    base->writeLine("Body");
    ASSERT_EQ(base->writeMessage(), 0);
    ASSERT_EQ(base->msgNumber(), 1);
    const std::string bytes = fileBytes("1.MSG");
    ASSERT_GE(bytes.size(), 190u);
    EXPECT_EQ(bytes.substr(190), c.text + "Body\r" + std::string(1, '\0'));
    const auto header =
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), 190);
    EXPECT_EQ(getLe16(header, fido::kOrigNetOffset), 234);
    EXPECT_EQ(getLe16(header, fido::kOrigNodeOffset), 5);
    EXPECT_EQ(getLe16(header, fido::kDestNetOffset), 500);
    EXPECT_EQ(getLe16(header, fido::kDestNodeOffset), 100);
  }
}

TEST_F(FidoBaseTest, AMessageWhoseFileFailsToCloseIsNotStoredAndAnswersTheClosesError) {
  platform::LinuxSystemCalls real;
  testing::FaultSystemCalls faults(real);
  testing::TestEnv files(faults);
  ScopedDriveMap drives{{'M', tmp_.str()}};
  auto base = openBase();
  base->setMailType(kMailTypeNet);
  base->startNewMessage();
  base->writeLine("lost on the way to the disk");
  // Every byte was written; only the close of the message's file fails.
  faults.failPath("NET", EIO, testing::Call::kClose);
  // EIO from the close is answered as the DOS write fault. Data may still be lost at that point,
  // so the message must not count as stored: its number stays 0 and no temporary file remains.
  EXPECT_EQ(base->writeMessage(), platform::kDosWriteFault);
  faults.clearFaults();
  // Shows that the fault was really hit; otherwise the test could pass for another reason.
  EXPECT_TRUE(faults.injected());
  EXPECT_EQ(base->msgNumber(), 0);
  EXPECT_TRUE(entries().empty());  // no message, no temporary file
}

TEST_F(FidoBaseTest, AnAddressSetterAfterTextFirstEndsTheLine) {
  auto base = openBase();
  base->setMailType(kMailTypeNet);
  base->startNewMessage();
  base->writeString("partial");
  // The unfinished line gets its return first, or the FMPT text would not start a line and not
  // count as a kludge. With no destination set there is no INTL line.
  base->setOrigAddress({1, 234, 5, 3});
  ASSERT_EQ(base->writeMessage(), 0);
  EXPECT_EQ(fileBytes("1.MSG").substr(190),
            "partial\r\x01"
            "FMPT 3\r"s +
                std::string(1, '\0'));
}

TEST_F(FidoBaseTest, StoredMessageReadsBackThroughAFreshObject) {
  {
    auto base = openBase();
    base->setMailType(kMailTypeNet);
    base->startNewMessage();
    base->setFromName(Text(40, 'f'));
    base->setOrigAddress({1, 234, 5, 3});
    base->setToName("Sysop");
    base->setDestAddress({2, 500, 100, 7});
    base->setSubject("New areas created");
    base->setDateText("03-15-96");
    base->setTimeText("14:07");
    base->setCost(12);
    // The header has 16 bits for this, so 70000 comes back as 70000 - 65536 = 4464.
    base->setReplyTo(70000);
    base->setEchoed(false);
    base->setLocal(true);
    base->setPrivate(true);
    base->writeLine("\x01PID: x");
    base->writeLine("Hello");
    ASSERT_EQ(base->writeMessage(), 0);
    EXPECT_EQ(base->msgNumber(), 1);
  }
  EXPECT_EQ(entries(), (std::vector<std::string>{"1.MSG"}));
  const std::string bytes = fileBytes("1.MSG");
  EXPECT_EQ(bytes.substr(144, 20), std::string("15 Mar 96  14:07:00\0", 20));
  const auto header = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), 190);
  EXPECT_EQ(fido::getStamp(header, fido::kDateWrittenOffset),
            packDosDateTime({1996, 3, 15, 14, 7, 0}));
  // Nothing in this test sets the stored stamp or fixes the clock, so the check asks just for a
  // value other than zero.
  EXPECT_NE(fido::getStamp(header, fido::kDateStoredOffset), 0u);

  // A default zone of 2, unlike the sender's 1, shows that the sender's zone comes from the INTL
  // line and not from the default.
  auto base = openBase(2);
  base->seekFirst(1);
  base->readHeader();
  EXPECT_EQ(base->fromName(), Text(35, 'f'));
  EXPECT_EQ(base->toName(), Text("Sysop"));
  EXPECT_EQ(base->subject(), Text("New areas created"));
  EXPECT_EQ(base->dateText(), Text("03-15-96"));
  EXPECT_EQ(base->timeText(), Text("14:07"));
  EXPECT_EQ(base->cost(), 12);
  EXPECT_EQ(base->replyTo(), 70000 & 0xFFFF);
  EXPECT_EQ(addressToText(base->origAddress()), Text("1:234/5.3"));
  EXPECT_EQ(addressToText(base->destAddress()), Text("2:500/100.7"));
  EXPECT_TRUE(base->isLocal());
  EXPECT_TRUE(base->isPrivate());
  EXPECT_FALSE(base->isSent());
  // setEchoed(false) above has no lasting effect: this base answers true.
  EXPECT_TRUE(base->isEchoed());
  EXPECT_EQ(base->readLineSkipKludges(79), Text("Hello"));
}

TEST_F(FidoBaseTest, DateTextsGiveTheHeaderFieldAndThePackedDate) {
  struct Case {
    const char* date;
    const char* time;
    std::string field;
    DateTime packed;
  };
  const std::vector<Case> cases = {
      {"03-15-96", "14:07", std::string("15 Mar 96  14:07:00\0", 20), {1996, 3, 15, 14, 7, 0}},
      {"12-24-26", "05:06:07", std::string("24 Dec 26  05:06:07\0", 20), {2026, 12, 24, 5, 6, 0}},
      {"01-02-79", "00:00", std::string("02 Jan 79  00:00:00\0", 20), {2079, 1, 2, 0, 0, 0}},
      {"01-02-80", "00:00", std::string("02 Jan 80  00:00:00\0", 20), {1980, 1, 2, 0, 0, 0}},
      {"13-01-96", "10:00", std::string("01 ??? 96  10:00:00\0", 20), {1996, 13, 1, 10, 0, 0}},
      {"03", "1:2", std::string(" Mar       1:2:00\0\0\0", 20), {2000, 3, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    std::filesystem::remove(tmp_.path() / "NET" / "1.MSG");
    auto base = openBase();
    base->startNewMessage();
    base->setDateText(c.date);
    base->setTimeText(c.time);
    ASSERT_EQ(base->writeMessage(), 0);
    const std::string bytes = fileBytes("1.MSG");
    EXPECT_EQ(bytes.substr(144, 20), c.field);
    const auto header =
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), 190);
    EXPECT_EQ(fido::getStamp(header, fido::kDateWrittenOffset), packDosDateTime(c.packed));
    // Bytes 164 and 165, the read counter right behind the date field, must stay zero even when
    // the date fills its 20 bytes.
    EXPECT_EQ(bytes.substr(164, 2), std::string(2, '\0'));
  }
}

TEST_F(FidoBaseTest, BothStampsAreStoredDateWordFirst) {
  // Written at 14:42:46 on 10 May 2024: the arrived stamp has the seconds,
  // the written stamp the minute of the texts. Time word first an editor
  // would show 23 Oct 2038.
  platform::LinuxSystemCalls real;
  testing::FaultSystemCalls faults(real);
  testing::TestEnv files(faults);
  ScopedDriveMap drives{{'M', tmp_.str()}};
  faults.fixLocalTime({2024, 5, 10, 14, 42, 46});
  auto base = openBase();
  base->startNewMessage();
  base->setDateText("05-10-24");
  base->setTimeText("14:42:46");
  ASSERT_EQ(base->writeMessage(), 0);
  const std::string bytes = fileBytes("1.MSG");
  // Both stamps start with AA 58, the date word 0x58AA. The written time is 0x7540, 14:42:00, and
  // the arrived time 0x7557, which adds 46 seconds as 23.
  EXPECT_EQ(bytes.substr(fido::kDateWrittenOffset, 8), "\xAA\x58\x40\x75\xAA\x58\x57\x75"s);
}

TEST_F(FidoBaseTest, EachAttributeSetterChangesOnlyItsBit) {
  using Setter = void (FidoMessageBase::*)(bool);
  using Tester = bool (FidoMessageBase::*)();
  struct Case {
    const char* name;
    Setter set;
    Tester test;
    uint16_t bit;
  };
  // These eleven bits and the five foreign ones make up the whole 16-bit word, so a setter that
  // touches a wrong bit is seen whichever it is.
  const std::vector<Case> cases = {
      {"private", &FidoMessageBase::setPrivate, &FidoMessageBase::isPrivate, 0},
      {"crash", &FidoMessageBase::setCrash, &FidoMessageBase::isCrash, 1},
      {"received", &FidoMessageBase::setReceived, &FidoMessageBase::isReceived, 2},
      {"sent", &FidoMessageBase::setSent, &FidoMessageBase::isSent, 3},
      {"file attach", &FidoMessageBase::setFileAttach, &FidoMessageBase::isFileAttach, 4},
      {"kill sent", &FidoMessageBase::setKillSent, &FidoMessageBase::isKillSent, 7},
      {"local", &FidoMessageBase::setLocal, &FidoMessageBase::isLocal, 8},
      {"file request", &FidoMessageBase::setFileRequest, &FidoMessageBase::isFileRequest, 11},
      {"receipt request", &FidoMessageBase::setReceiptRequest, &FidoMessageBase::isReceiptRequest,
       12},
      {"is receipt", &FidoMessageBase::setIsReceipt, &FidoMessageBase::isIsReceipt, 13},
      {"audit request", &FidoMessageBase::setAuditRequest, &FidoMessageBase::isAuditRequest, 14},
  };
  // Bits 5, 6, 9, 10 and 15 belong to other programs.
  const uint16_t foreign = 0x8660;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FidoHeader h;
    h.attribute = foreign;
    store("1.MSG", h, std::string_view("\0", 1));
    auto base = openBase();
    base->seekFirst(1);
    base->readHeader();
    EXPECT_FALSE((base.get()->*c.test)());
    (base.get()->*c.set)(true);
    EXPECT_TRUE((base.get()->*c.test)());
    for (const Case& other : cases) {
      if (other.bit != c.bit) {
        EXPECT_FALSE((base.get()->*other.test)()) << other.name;
      }
    }
    EXPECT_EQ(base->headerWord(fido::kAttributeOffset), foreign | (1u << c.bit));
    (base.get()->*c.set)(false);
    EXPECT_EQ(base->headerWord(fido::kAttributeOffset), foreign);
  }
}

TEST_F(FidoBaseTest, AttributeSettersWriteTheStoredMessageAtOnce) {
  FidoHeader h;
  h.attribute = 0x0081;
  store("1.MSG", h, std::string_view("\0", 1));
  auto base = openBase();
  base->seekFirst(1);
  base->readHeader();
  base->setLocal(true);
  // 0x0081 with bit 8 added is 0x0181; taking away bit 0 leaves 0x0180, stored as 80 01 at offset
  // 186.
  EXPECT_EQ(base->headerWord(fido::kAttributeOffset), 0x0181);
  base->setPrivate(false);
  base->readHeader();  // closes the file, writing the window out
  EXPECT_EQ(fileBytes("1.MSG").substr(186, 2), std::string("\x80\x01", 2));
}

// --- Number choice ---------------------------------------------------------------

TEST_F(FidoBaseTest, NumberChoiceSeesMessagesOtherProgramsStoredMeanwhile) {
  struct Case {
    const char* name;
    std::vector<std::string> atOpen;
    std::vector<std::string> meanwhile;
    bool callOpen;
    int32_t expected;
  };
  // The number is one above the highest present when the message is stored, not when open()
  // listed: with 5 at open and 7 since, the new one is 8. Gaps are not filled, so 1, 2, 5 gives 6.
  // Without open() number 1 is taken if it is free, otherwise the highest plus one.
  const std::vector<Case> cases = {
      {"empty directory", {}, {}, true, 1},
      {"after the highest", {"1.MSG", "2.MSG", "5.MSG"}, {}, true, 6},
      {"6 and 7 stored meanwhile",
       {"1.MSG", "2.MSG", "3.MSG", "4.MSG", "5.MSG"},
       {"6.MSG", "7.MSG"},
       true,
       8},
      {"stored meanwhile in lower case", {"1.MSG"}, {"2.msg", "3.msg"}, true, 4},
      {"no open, 1 free", {}, {}, false, 1},
      {"no open, 1 taken", {"1.MSG", "4.MSG"}, {}, false, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(tmp_.path() / "NET");
    tmp_.makeDir("NET");
    for (const std::string& n : c.atOpen) store(n);
    FidoMessageBase base(testEnv());
    base.setPath(kBase);
    if (c.callOpen) {
      ASSERT_EQ(base.open(), 0);
    }
    // Stored after open(), so the base's own listing is out of date when it picks a number.
    for (const std::string& n : c.meanwhile) store(n);
    base.startNewMessage();
    base.writeLine("new");
    ASSERT_EQ(base.writeMessage(), 0);
    EXPECT_EQ(base.msgNumber(), c.expected);
    EXPECT_EQ(fileBytes(std::to_string(c.expected) + ".MSG").substr(190),
              std::string("new\r\0", 5));
    const std::size_t others = c.atOpen.size() + c.meanwhile.size();
    EXPECT_EQ(entries().size(), others + 1) << "no temporary file left";
  }
}

TEST_F(FidoBaseTest, NoNumberBeyond31999IsStored) {
  store("31999.MSG");
  {
    auto base = openBase();
    base->startNewMessage();
    base->writeLine("lost?");
    // Numbers below 31999 are free, yet none is used, since the choice goes up from the highest.
    EXPECT_EQ(base->writeMessage(), FidoMessageBase::kNoFreeNumber);
    EXPECT_EQ(base->msgNumber(), 0);
  }
  EXPECT_EQ(entries(), (std::vector<std::string>{"31999.MSG"}));
}

TEST_F(FidoBaseTest, WriteMessageAfterAFailedStartAnswersWhyAndStoresNothing) {
  FidoMessageBase base(testEnv());
  base.setPath("M:\\MISSING");
  base.startNewMessage();
  // startNewMessage() has no result; its failure is kept in loadStatus(), the setter and
  // writeLine() after it store nothing, and writeMessage() answers the same code.
  EXPECT_EQ(base.loadStatus(), FidoMessageBase::kComposeNoTempName);
  base.setFromName("x");
  base.writeLine("text");
  EXPECT_EQ(base.writeMessage(), FidoMessageBase::kComposeNoTempName);
  EXPECT_EQ(base.msgNumber(), 0);
  EXPECT_FALSE(std::filesystem::exists(tmp_.path() / "MISSING"));
}

TEST_F(FidoBaseTest, WriteMessageWithoutANewMessageTouchesNoStoredOne) {
  store("1.MSG", std::string("text\r\0", 6));
  const std::string before = fileBytes("1.MSG");
  auto base = openBase();
  base->seekFirst(1);
  base->readHeader();
  EXPECT_EQ(base->writeMessage(), FidoMessageBase::kNotComposing);
  // Loading again closes the file, so a change still waiting in the window would reach the disk
  // before the comparison.
  base->readHeader();
  EXPECT_EQ(fileBytes("1.MSG"), before);
  EXPECT_EQ(entries(), (std::vector<std::string>{"1.MSG"}));
}

TEST_F(FidoBaseTest, ANewMessageNotStoredIsDiscarded) {
  store("1.MSG");
  {
    auto base = openBase();
    base->startNewMessage();
    base->writeLine("first draft");
    base->startNewMessage();  // discards the first draft
    base->writeLine("second draft");
    base->seekFirst(1);
    base->readHeader();  // discards the second
    base->startNewMessage();
    base->writeLine("third draft");
  }  // destruction discards the third
  EXPECT_EQ(entries(), (std::vector<std::string>{"1.MSG"}));
}

// --- The last-read file ------------------------------------------------------------

TEST_F(FidoBaseTest, LastReadSlotsGrowTheFileWithZeros) {
  // A slot is a low-byte-first word, so the file holds 1, 2 and 3 in slots 0 to 2. A slot beyond
  // the end and a negative one read as 0.
  tmp_.writeFile("NET/LastRead", std::string("\x01\x00\x02\x00\x03\x00", 6));
  auto base = openBase();
  EXPECT_EQ(base->lastRead(1), 2);
  EXPECT_EQ(base->lastRead(3), 0);
  EXPECT_EQ(base->lastRead(-1), 0);
  base->setLastRead(3, 42);
  EXPECT_EQ(tmp_.readFile("NET/LastRead"), std::string("\x01\x00\x02\x00\x03\x00\x2A\x00", 8));
  // Slot 5 lies at byte 10, so the file grows to 12 bytes and slot 4 in between becomes 0. Only
  // the low 16 bits are kept: 0x12345 is stored as 0x2345.
  base->setLastRead(5, 0x12345);
  EXPECT_EQ(base->lastRead(5), 0x2345);
  EXPECT_EQ(base->lastRead(4), 0);
  EXPECT_EQ(tmp_.readFile("NET/LastRead").size(), 12u);
}

}  // namespace
}  // namespace norvask
