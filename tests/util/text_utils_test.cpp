/*
 * Checks the text helpers: case folding, trimming, padding, number conversion, word splitting,
 * paths, zero-terminated arrays, bit arrays and date texts. Most tests run a table of inputs
 * through one helper and stream the input into the failure message. The tables lean on the edges:
 * empty input, results at the 255-byte cap of Text, bytes above 127 and values just outside a
 * range. Helpers that write into a buffer are checked for leaving the rest of it alone.
 */
#include "util/text_utils.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace norvask {
namespace {

TEST(TextUtilsTest, CaseChangesOnlyAsciiLetters) {
  // Goes through all 256 byte values, including those that are negative where char is signed.
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    const bool upper = b >= 'A' && b <= 'Z';
    const bool lower = b >= 'a' && b <= 'z';
    EXPECT_EQ(lowerCaseChar(c), upper ? static_cast<char>(b + 0x20) : c) << b;
    EXPECT_EQ(upperCaseChar(c), lower ? static_cast<char>(b - 0x20) : c) << b;
  }
  // '[', '`' and '{' lie directly beside the letter ranges, so a comparison that is off by one
  // would change them.
  EXPECT_EQ(upperCase(Text("a\x84z\xA0[\xE1`{m")), Text("A\x84Z\xA0[\xE1`{M"));
  EXPECT_EQ(lowerCase(Text("FIDO.\x8E@Z")), Text("fido.\x8E@z"));
}

TEST(TextUtilsTest, TrimRemovesOnlyTheGivenByte) {
  struct Case {
    const char* in;
    char ch;
    const char* left;
    const char* right;
    const char* both;
  };
  // Blanks inside the text stay, and a text made only of the trimmed byte becomes empty. In the
  // last row the inner ':' of "MSGID: 1" survives because it is at neither end.
  const Case cases[] = {
      {"  a b  ", ' ', "a b  ", "  a b", "a b"},
      {"    ", ' ', "", "", ""},
      {"", ' ', "", "", ""},
      {" a\t", ' ', "a\t", " a\t", "a\t"},  // a tab survives a blank trim
      {"::MSGID: 1", ':', "MSGID: 1", "::MSGID: 1", "MSGID: 1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trimLeft(Text(c.in), c.ch), Text(c.left)) << '"' << c.in << '"';
    EXPECT_EQ(trimRight(Text(c.in), c.ch), Text(c.right)) << '"' << c.in << '"';
    EXPECT_EQ(trim(Text(c.in), c.ch), Text(c.both)) << '"' << c.in << '"';
  }
}

TEST(TextUtilsTest, PadGivesExactlyTheWidthKeepingTheBeginning) {
  struct Case {
    const char* in;
    char fill;
    std::size_t width;
    const char* left;
    const char* right;
  };
  // When the text is longer than the width, both functions cut its end: "123" at width 2 is "12"
  // from either side, so padLeft does not keep the last digits.
  const Case cases[] = {
      {"7", '0', 2, "07", "70"},        {"123", '0', 2, "12", "12"},   {"", '0', 2, "00", "00"},
      {"abcdef", ' ', 3, "abc", "abc"}, {"abc", ' ', 3, "abc", "abc"}, {"abc", ' ', 0, "", ""},
      {"9", ' ', 2, " 9", "9 "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(padLeft(Text(c.in), c.fill, c.width), Text(c.left)) << c.in << '/' << c.width;
    EXPECT_EQ(padRight(Text(c.in), c.fill, c.width), Text(c.right)) << c.in << '/' << c.width;
  }
  // The width itself is limited to the 255 bytes a Text can hold.
  EXPECT_EQ(padRight(Text("x"), '.', 1000).length(), 255u);
  // With 254 fill bytes in front, the text still has to be the last byte.
  EXPECT_EQ(padLeft(Text("x"), '.', 255).back(), 'x');
}

TEST(TextUtilsTest, LongToTextCoversTheWholeRange) {
  EXPECT_EQ(longToText(0), Text("0"));
  EXPECT_EQ(longToText(-42), Text("-42"));
  EXPECT_EQ(longToText(INT32_MAX), Text("2147483647"));
  // INT32_MIN has no positive counterpart in 32 bits, so a conversion that simply negated the
  // value first would overflow here.
  EXPECT_EQ(longToText(INT32_MIN), Text("-2147483648"));
}

TEST(TextUtilsTest, TextToLongReadsNumbersAndAnswersZeroForTheRest) {
  struct Case {
    const char* in;
    int32_t value;
    bool ok;
  };
  // A sign comes before '$', so "-$10" is -16. Decimal input is checked against the signed range
  // with its sign, so 2147483648 is accepted only with a minus. Hex input may fill all 32 bits,
  // and leading zeros do not count toward that limit.
  const Case cases[] = {
      {" 42 ", 42, true},
      {"$1F", 31, true},
      {"$1f", 31, true},
      {"-$10", -16, true},
      {"+7", 7, true},
      {"-7", -7, true},
      {"05", 5, true},
      {"2147483647", INT32_MAX, true},
      {"-2147483648", INT32_MIN, true},
      {"$7FFFFFFF", INT32_MAX, true},
      {"$FFFFFFFF", -1, true},  // the 32-bit pattern, as DOS Val reads it
      {"$0000000080000000", INT32_MIN, true},
      {"2147483648", 0, false},  // decimal overflow
      {"-2147483649", 0, false},
      {"99999999999999999999", 0, false},
      {"$100000000", 0, false},  // more than 32 bits
      {"4x", 0, false},
      {"", 0, false},
      {"   ", 0, false},
      {"-", 0, false},
      {"+", 0, false},
      {"$", 0, false},
      {"-$", 0, false},
      {"$G", 0, false},
      {"1 2", 0, false},
      {"- 1", 0, false},
      {"\t5", 0, false},  // only blanks are trimmed
      {"1.5", 0, false},
  };
  for (const auto& c : cases) {
    // The odd starting value shows that a failed conversion stores 0 and does not leave the
    // variable untouched.
    int32_t value = 12345;
    EXPECT_EQ(tryTextToLong(Text(c.in), value), c.ok) << '"' << c.in << '"';
    EXPECT_EQ(value, c.value) << '"' << c.in << '"';
    // textToLong has no way to report failure, so its 0 can mean either the number 0 or bad input.
    EXPECT_EQ(textToLong(Text(c.in)), c.value) << '"' << c.in << '"';
  }
}

TEST(TextUtilsTest, WordAtSplitsAtBlanksTabsAndSemicolons) {
  struct Case {
    const char* in;
    std::size_t n;
    const char* word;
  };
  // A semicolon directly in front of a word stays with it, so "a;b" gives "a" and ";b". Followed
  // by a blank it only separates, which makes "b" the second word of "a ; b". Of two semicolons in
  // a row only the second is kept. Words count from 1; number 0 and numbers past the last word
  // give an empty text.
  const Case cases[] = {
      {"AREA:FIDO.TEST  x", 1, "AREA:FIDO.TEST"},
      {"AREA:FIDO.TEST  x", 2, "x"},
      {"a;b", 1, "a"},
      {"a;b", 2, ";b"},
      {"AREA ;note", 2, ";note"},
      {"a ; b", 2, "b"},
      {"a b", 3, ""},
      {"  a", 1, "a"},
      {"\ta\tb", 2, "b"},
      {";;x", 1, ";x"},
      {"", 1, ""},
      {"   ", 1, ""},
      {"a b", 0, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(wordAt(Text(c.in), c.n), Text(c.word)) << '"' << c.in << "\" " << c.n;
}

TEST(TextUtilsTest, LastPosCountsFromOne) {
  // Counting from 1 leaves 0 free to mean that the character does not occur.
  EXPECT_EQ(lastPos('\\', Text("C:\\MAIL\\AREA")), 8u);
  EXPECT_EQ(lastPos('\\', Text("AREA")), 0u);
  EXPECT_EQ(lastPos('\\', Text("")), 0u);
  EXPECT_EQ(lastPos('A', Text("A")), 1u);
  // The byte 0xFF must match itself even where char is signed.
  EXPECT_EQ(lastPos('\xFF', Text("a\xFF")), 2u);
}

TEST(TextUtilsTest, BackslashIsAddedOnlyWhereMissing) {
  struct Case {
    std::string in;
    std::string out;
  };
  // An empty path stays empty, since a lone backslash would name the root directory instead. At
  // 254 bytes there is room for exactly one more, and at 255 the path is left without its
  // backslash.
  const Case cases[] = {
      {"C:\\MAIL", "C:\\MAIL\\"},
      {"C:\\MAIL\\", "C:\\MAIL\\"},
      {"", ""},
      {std::string(255, 'd'), std::string(255, 'd')},  // full: no room, unchanged
      {std::string(254, 'd'), std::string(254, 'd') + "\\"},
  };
  for (const auto& c : cases) {
    Text t(c.in);
    addBackslash(t);
    EXPECT_EQ(t, Text(c.out)) << c.in.size();
    // The by-value form must give the same result as the one that changes its argument.
    EXPECT_EQ(withBackslash(Text(c.in)), Text(c.out)) << c.in.size();
  }
}

TEST(TextUtilsTest, ZeroTermArraysStayInsideTheirSize) {
  const std::array<char, 5> withZero = {'a', 'b', '\0', 'c', 'd'};
  const std::array<char, 3> noZero = {'x', 'y', 'z'};
  EXPECT_EQ(zeroTermToText(std::span<const char>(withZero)), Text("ab"));
  // Without a zero the end of the span ends the text.
  EXPECT_EQ(zeroTermToText(std::span<const char>(noZero)), Text("xyz"));
  EXPECT_EQ(zeroTermToText(std::span<const char>()), Text(""));
  const std::vector<uint8_t> big(400, 'q');
  EXPECT_EQ(zeroTermToText(big), Text(std::string(255, 'q')));

  std::array<uint8_t, 5> field;
  field.fill(0xEE);
  // Five bytes take four characters and the closing zero, so "EFG" is lost.
  textToZeroTerm(Text("ABCDEFG"), field);  // cut to size - 1
  EXPECT_EQ(field, (std::array<uint8_t, 5>{'A', 'B', 'C', 'D', 0}));
  field.fill(0xEE);
  // Unlike putZeroTerm, which clears the rest of its field, this stops after the first zero, so
  // old bytes can remain behind it.
  textToZeroTerm(Text("AB"), field);  // one zero, the rest untouched
  EXPECT_EQ(field, (std::array<uint8_t, 5>{'A', 'B', 0, 0xEE, 0xEE}));
  EXPECT_EQ(zeroTermToText(field), Text("AB"));
  textToZeroTerm(Text("AB"), std::span<uint8_t>());  // nothing to write into
}

TEST(TextUtilsTest, BitArraysCountFromTheLowBitAndIgnoreBitsBeyond) {
  std::array<uint8_t, 4> bits{};
  for (const uint16_t n : {0, 7, 8, 31}) bitSet(bits, n);
  // Bit n is bit n % 8 of byte n / 8: 0 and 7 give 0x81 in the first byte, 8 gives 0x01 in the
  // second and 31 gives 0x80 in the fourth.
  EXPECT_EQ(bits, (std::array<uint8_t, 4>{0x81, 0x01, 0x00, 0x80}));
  for (uint16_t n = 0; n < 32; ++n)
    EXPECT_EQ(bitTest(bits, n), n == 0 || n == 7 || n == 8 || n == 31) << n;

  bitSet(bits, 32);  // beyond the array: no effect, no write
  bitSet(bits, 65535);
  EXPECT_EQ(bits, (std::array<uint8_t, 4>{0x81, 0x01, 0x00, 0x80}));
  EXPECT_FALSE(bitTest(bits, 32));
  EXPECT_FALSE(bitTest(bits, 65535));

  // 8192 bytes hold 65536 bits, so the highest 16-bit number lands in the top bit of the last
  // byte.
  std::vector<uint8_t> all(8192, 0);  // the whole 16-bit range
  bitSet(all, 65535);
  EXPECT_TRUE(bitTest(all, 65535));
  EXPECT_EQ(all[8191], 0x80);
}

TEST(TextUtilsTest, DosDateAndTimeTexts) {
  const uint32_t packed = packDosDateTime({2003, 11, 30, 7, 5, 9});
  EXPECT_EQ(dosDateText(packed), Text("11-30-03"));
  // Second 9 is packed as 4 and comes back as 8.
  EXPECT_EQ(dosTimeText(packed), Text("07:05:08"));  // seconds are stored halved
  const uint32_t first = packDosDateTime({1980, 1, 1, 0, 0, 0});
  EXPECT_EQ(dosDateText(first), Text("01-01-80"));
  EXPECT_EQ(dosTimeText(first), Text("00:00:00"));
  // The date text shows the fields as stored, without checking them, and only the last two digits
  // of the year.
  EXPECT_EQ(dosDateText(0xFFFFFFFFu), Text("15-31-07"));  // 2107, out-of-range fields
  EXPECT_EQ(dosTimeText(0xFFFFFFFFu), Text("31:63:62"));
}

TEST(TextUtilsTest, MonthNames) {
  EXPECT_EQ(monthName(1), Text("Jan"));
  EXPECT_EQ(monthName(3), Text("Mar"));
  EXPECT_EQ(monthName(12), Text("Dec"));
  // Numbers outside 1 to 12, negative ones included, give a placeholder of the same
  // three-character width as a real name.
  for (const int bad : {0, 13, -1, 65535}) EXPECT_EQ(monthName(bad), Text("???")) << bad;
}

TEST(TextUtilsTest, FormatDateTimeFillsTokensInPlace) {
  const DateTime dt{1996, 3, 5, 9, 7, 4};
  struct Case {
    const char* mask;
    const char* out;
  };
  // Tokens match in either case and are replaced by text of their own width. Hours are filled with
  // a blank, the other numbers with a zero, so 9:07 appears as " 9:07". Shorter runs such as "Y",
  // "D" or "NN" are no tokens and stay as written, which is why the 'D' of "Date:" survives.
  const Case cases[] = {
      {"MM-DD-YY", "03-05-96"},
      {"HH:II", " 9:07"},
      {"DD NNN YYYY", "05 Mar 1996"},
      {"yy/mm/dd", "96/03/05"},
      {"Hh:iI:sS", " 9:07:04"},
      {"Date: DD.MM.YYYY at HH:II", "Date: 05.03.1996 at  9:07"},
      {"nnn", "Mar"},
      {"xyz", "xyz"},  // no tokens: the mask as written
      {"", ""},
      {"DD-DD", "05-DD"},      // first occurrence only
      {"YYYY-YY", "1996-YY"},  // the four digits cover the first YYYY
      {"Y", "Y"},
      {"NN", "NN"},
      {"YY", "96"},
      {"D", "D"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatDateTime(dt, Text(c.mask)), Text(c.out)) << c.mask;

  // Fields that do not fit are cut, never lengthen the result.
  EXPECT_EQ(formatDateTime({12345, 13, 31, 23, 59, 58}, Text("YYYY NNN")), Text("1234 ???"));
  EXPECT_EQ(formatDateTime({1996, 3, 5, 9, 7, 4}, Text("NN")), Text("NN"));
  EXPECT_EQ(formatDateTime({1996, 3, 5, 14, 7, 4}, Text("H")), Text("H"));
  // A two-digit hour fills the token and needs no blank.
  EXPECT_EQ(formatDateTime({2000, 1, 2, 14, 0, 0}, Text("HH")), Text("14"));
  // The year is taken modulo 100 and filled with zeros, so 2000 gives "00" and not "0".
  EXPECT_EQ(formatDateTime({2000, 1, 2, 14, 0, 0}, Text("xYY")), Text("x00"));
}

}  // namespace
}  // namespace norvask
