/*
 * Checks the written form of a SETUP.NV record in both directions: configToText prints a decoded
 * record as "name = value" lines, and configFromText reads such lines over a base record. The
 * tests start from raw bytes, the sample or seeded noise, or from the text of defaultToolConfig
 * with single lines exchanged. The base matters as much as the text: reserved bytes and the
 * garbage behind a short text are taken from it, and an empty base counts as zeros. Results are
 * judged by their bytes, by decoding them again, or by an error's line, field and problem.
 */
#include "run/config_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "driver/sample_system.h"
#include "support/ge_system.h"
#include "support/temp_dir.h"
#include "support/temp_dir_drives.h"
#include "support/test_env.h"
#include "util/le_coding.h"

namespace norvask::testing {
namespace {

using Config = ToolConfig;

// Must come after the last change to the record: the CRC is computed from the bytes as they stand,
// so a byte set later would leave it stale.
void sealRecord(Bytes& b) { putLe32(b, Config::kOffCrc, Config::computeCrc(b)); }

// The SETUP.NV that `norvask-setup sample` writes.
Bytes sampleRecord() {
  // The directory stands in for drive C while the sample is written. The file is read into the
  // return value before the drive map and the directory go out of scope.
  ScopedTempDir dir("config-text-sample");
  ScopedDriveMap drives{{'C', dir.str()}};
  // An empty string means that the sample was written. This is an EXPECT because gtest's ASSERT
  // macros return without a value and so do not compile in a function that returns Bytes.
  EXPECT_EQ(writeSampleSystem(testEnv().calls(), dir.str()), "");
  return readBytes(dir.path() / "NORVASK" / "SETUP.NV");
}

// A record Norvask loads in which every byte it does not read is garbage:
// random reserved regions, random bytes behind every text, random texts
// (control and high bytes included), addresses, export entries, boards and
// record bytes; some table entries empty, with garbage behind empty names.
Bytes noisyRecord(unsigned seed) {
  // The standard fixes the sequence mt19937 gives for a seed, so a failing "noisy 7" can be built
  // again anywhere. Each call of next moves the sequence on: a call added in the middle changes
  // the noise of the fields set after it.
  std::mt19937 random(seed);
  // Gives 0 to below - 1; below must not be 0, as it is the divisor. A plain remainder is used,
  // since the results of the standard distributions differ between libraries.
  const auto next = [&](unsigned below) { return static_cast<unsigned>(random() % below); };
  Bytes b(Config::kEncodedSize);
  // The whole record is filled first. What follows overwrites just the bytes whose values are
  // restricted, so the rest stays random.
  for (std::byte& x : b) x = static_cast<std::byte>(next(256));
  const auto put = [&](std::size_t at, unsigned v) { b[at] = static_cast<std::byte>(v); };
  putLe16(b, Config::kOffVersion, 1);
  // Both indexes count from 1. next(11) gives 0 to 10, hence 1 to 11 here, and 1 to 10 for the
  // name below; these are the ranges the error test expects make to name.
  put(Config::kOffReportAddressIndex, 1 + next(11));
  put(Config::kOffReportNameIndex, 1 + next(10));
  // Sets just the length byte of a counted text, from 0 to room inclusive. The random bytes behind
  // it then serve as the text and as the garbage after it: with room 50 and length 7, seven bytes
  // are text and 43 are left over.
  const auto countedText = [&](std::size_t at, std::size_t room, bool empty) {
    put(at, empty ? 0 : next(static_cast<unsigned>(room) + 1));
  };
  // An entry is a length byte and 50 characters, hence the step of 51. Entries 1, 4, 7 and so on,
  // counted from zero, are empty with garbage behind them.
  for (std::size_t i = 0; i < Config::kNameCount; ++i)
    countedText(Config::kOffNames + 51 * i, 50, i % 3 == 1);
  countedText(Config::kOffHostDirectory, 255, false);
  // Empty for even seeds, so that a run over consecutive seeds meets both an empty and a filled
  // directory name.
  countedText(Config::kOffReportDirectory, 255, seed % 2 == 0);
  countedText(Config::kOffLogFileName, 128, false);
  countedText(Config::kOffAreaDefFileName, 130, false);
  // The month names follow the day names directly and have the same size, a length byte and 12
  // characters, so one loop with a step of 13 sets both tables.
  for (std::size_t i = 0; i < Config::kDayCount + Config::kMonthCount; ++i)
    countedText(Config::kOffDayNames + 13 * i, 12, false);
  // An entry is four 16-bit address parts and one byte of flags, 9 bytes. It counts as empty only
  // when the flags are zero too: 0:0/0 with flags 3 is still shown.
  for (std::size_t i = 0; i < Config::kExportCount; i += 3) {
    for (std::size_t k = 0; k < 9; ++k) put(Config::kOffExportList + 9 * i + k, 0);
  }
  for (std::size_t i = 0; i < Config::kAddressCount; i += 2) {
    for (std::size_t k = 0; k < 8; ++k) put(Config::kOffAddresses + 8 * i + k, 0);
  }
  // Empties entries 1, 5, 9 and so on, so the first one stays filled and gaps lie between filled
  // entries. The text then has to carry the entry numbers.
  for (std::size_t i = 1; i < Config::kAllowedNodeCount; i += 4) {
    for (std::size_t k = 0; k < 8; ++k) put(Config::kOffAllowedNodes + 8 * i + k, 0);
  }
  for (std::size_t record : {Config::kOffAreaTemplate, Config::kOffAnnounceArea}) {
    for (auto [at, size] : {std::pair{AreaRecord::kOffTag, AreaRecord::kTagSize},
                            {AreaRecord::kOffDescription, AreaRecord::kDescriptionSize},
                            {AreaRecord::kOffPath, AreaRecord::kPathSize},
                            {AreaRecord::kOffOrigin, AreaRecord::kOriginSize}}) {
      // These texts end at a zero byte instead of having a length byte. next(size) gives 0 to size
      // - 1, so the zero falls inside the field; at 0 the text is empty, and the random bytes
      // behind it must survive a round trip.
      put(record + at + next(static_cast<unsigned>(size)), 0);
    }
    // A base type is one of a few numbers, so the random byte is replaced by one from 0 to 3.
    put(record + AreaRecord::kOffBaseType, next(4));
  }
  sealRecord(b);
  return b;
}

// Exchanges the first place where `from` runs up to a line end. The line end is part of the
// search, so "addresses[1] = 2:5020/1" does not match a line that goes on with ".5". It is not
// part of what is replaced: an empty `to` leaves a blank line and the later lines keep their
// numbers.
std::string replaceLine(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from + "\n");
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The whole line of the text that begins with `start`.
std::string lineStartingWith(const std::string& text, const std::string& start) {
  // Searching from the line end before it keeps `start` from matching inside a line, and means the
  // very first line cannot be found this way. In "a\nbc\n" with start "b", at is 1 and the next
  // line end is at 4, so 4 - 1 - 1 = 2 characters are returned: "bc".
  const std::size_t at = text.find("\n" + start);
  EXPECT_NE(at, std::string::npos) << start;
  if (at == std::string::npos) return start;
  return text.substr(at + 1, text.find('\n', at + 1) - at - 1);
}

std::string showBytes(const Bytes& b) { return configToText(Config::decodeFrom(b)); }

// The text holds the fields and nothing of the reserved bytes or the garbage, so equality of whole
// records proves that make takes those from its base and puts each field back where it was.
TEST(ConfigTextTest, MakeOfShowGivesTheRecordBackByteForByte) {
  std::vector<std::pair<std::string, Bytes>> records = {{"sample", sampleRecord()}};
  for (unsigned seed = 1; seed <= 25; ++seed) {
    records.emplace_back("noisy " + std::to_string(seed), noisyRecord(seed));
  }
  for (const auto& [name, x] : records) {
    SCOPED_TRACE(name);
    const std::string text = showBytes(x);
    Bytes out;
    const auto error = configFromText(text, x, out);
    ASSERT_FALSE(error) << error->describe() << "\n" << text;
    EXPECT_EQ(out, x);

    // Over a record of zeros the same fields come out, with a right CRC.
    Bytes fresh;
    ASSERT_FALSE(configFromText(text, Bytes{}, fresh));
    // The size has to be right before going on, as the checks below read the record at fixed
    // offsets.
    ASSERT_EQ(fresh.size(), Config::kEncodedSize);
    EXPECT_EQ(showBytes(fresh), text);
    EXPECT_EQ(getLe32(fresh, Config::kOffCrc), Config::computeCrc(fresh));
    // In a noisy record this byte is random. Over zeros it must stay zero, since the text has no
    // line for it.
    EXPECT_EQ(fresh[Config::kOffReserved856], std::byte{0});
  }
}

TEST(ConfigTextTest, AnEditChangesOnlyItsFieldAndTheCrc) {
  // Noise makes a stray write visible: over a base of zeros, a zero written outside the field
  // would go unnoticed.
  const Bytes x = noisyRecord(99);
  const std::string text = showBytes(x);
  const ToolConfig before = Config::decodeFrom(x);
  struct Edit {
    std::string from, to;
    std::size_t first, last;  // the bytes that may change besides the CRC
  };
  // The ranges follow from how each field is stored. "D:\" is a length byte and three characters,
  // offsets 0 to 3; "E:" is two characters and the closing zero byte, offsets 0 to 2; lineWidth is
  // a 16-bit number, offsets 0 and 1. Characters of the old text beyond the new one must stay. The
  // first two old lines are looked up, since their content is random.
  const std::vector<Edit> cases = {
      {lineStartingWith(text, "hostDirectory = "), "hostDirectory = \"D:\\\"",
       Config::kOffHostDirectory, Config::kOffHostDirectory + 3},
      {lineStartingWith(text, "areaTemplate.path = "), "areaTemplate.path = \"E:\"",
       Config::kOffAreaTemplate + AreaRecord::kOffPath,
       Config::kOffAreaTemplate + AreaRecord::kOffPath + 2},
      {"lineWidth = " + std::to_string(before.lineWidth), "lineWidth = 132", Config::kOffLineWidth,
       Config::kOffLineWidth + 1},
  };
  for (const Edit& e : cases) {
    SCOPED_TRACE(e.to);
    Bytes out;
    const auto error = configFromText(replaceLine(text, e.from, e.to), x, out);
    ASSERT_FALSE(error) << error->describe();
    // Stops before the CRC, which has to follow the edit and is compared on its own below.
    for (std::size_t i = 0; i < Config::kOffCrc; ++i) {
      if (i < e.first || i > e.last) {
        EXPECT_EQ(out[i], x[i]) << "byte " << i;
      }
    }
    EXPECT_EQ(getLe32(out, Config::kOffCrc), Config::computeCrc(out));
  }
}

// What show prints for a field, and that make reads it back.
TEST(ConfigTextTest, ValuesAreShownAsASysopWritesThem) {
  ToolConfig c = defaultToolConfig();
  // The length is given because a view made from the bare literal would end at the zero byte.
  // Index 1 is shown as names[2], since the text counts entries from 1. The three controls are
  // shown as the symbols U+2401, U+2421 and U+2400, and the inner quotes stand as they are, the
  // last quote of the line being the closing one.
  c.names[1] = std::string_view("J\x94rg \x01\x7F\x00 \"x\"", 12);  // ö, controls, byte 0, quotes
  c.addresses[10] = address(65535, 1, 2, 3);
  c.exportList[4] = ExportEntry{address(2, 5020, 7), 8};
  // A zero address does not make an entry empty when its flags are set, so it must be shown, while
  // the untouched exportList[2] is left out.
  c.exportList[5] = ExportEntry{address(0, 0, 0), 3};
  // Three boards in a row are shown as the range 0-2 and single ones by their number; 0 and 255
  // are the two ends of the allowed numbers.
  c.excludeBoard(0);
  c.excludeBoard(1);
  c.excludeBoard(2);
  c.excludeBoard(5);
  c.excludeBoard(255);
  c.areaTemplate.group = 'B';
  c.announceArea.baseType = 1;
  c.announceArea.group = 'Q';  // not shown: kept from the base
  const std::string text = configToText(c);
  for (const char* line : {
           "names[2] = \"J\xC3\xB6rg \xE2\x90\x81\xE2\x90\xA1\xE2\x90\x80 \"x\"\"\n",
           "addresses[11] = 65535:1/2.3\n",
           "exportList[1] = 2:5020/2 flags 8\n",
           "exportList[5] = 2:5020/7 flags 8\n",
           "exportList[6] = 0:0/0 flags 3\n",
           "excludedBoards = 0-2 5 255\n",
           "areaTemplate.group = \"B\"\n",
           "areaTemplate.baseType = JAM\n",
           "announceArea.baseType = Hudson\n",
           "announceArea.areaNumber = 0\n",
       }) {
    EXPECT_NE(text.find(line), std::string::npos) << line << text;
  }
  // Searched as bare names, so a mention anywhere in the text fails, not just a line that sets the
  // field.
  for (const char* absent : {"names[3]", "exportList[2]", "allowedNodes[2]", "areaTemplate.tag",
                             "announceArea.group", "reserved"}) {
    EXPECT_EQ(text.find(absent), std::string::npos) << absent;
  }
  Bytes out;
  ASSERT_FALSE(configFromText(text, Bytes{}, out));
  const ToolConfig back = Config::decodeFrom(out);
  EXPECT_EQ(back.names[1], c.names[1]);
  EXPECT_EQ(back.exportList[5].flags, 3);
  EXPECT_TRUE(back.boardExcluded(255));
  EXPECT_FALSE(back.boardExcluded(3));
  EXPECT_EQ(back.areaTemplate.group, 'B');
  // The 'Q' had no line in the text and the base is empty, so the field comes back as zero.
  EXPECT_EQ(back.announceArea.group, 0);
}

// The forms make takes besides those show prints.
TEST(ConfigTextTest, MakeTakesTheOtherWrittenForms) {
  const std::string text = configToText(defaultToolConfig());
  struct Case {
    std::string from, to;
    std::function<bool(const ToolConfig&)> holds;
  };
  // Each case exchanges one line of the default text: names in any case and with blanks around the
  // brackets, a point of 0 written out, a base type by another name or by number, boards separated
  // by commas, a group as a number, and a raw tab inside a text.
  const std::vector<Case> cases = {
      {"addresses[1] = 2:5020/1", "ADDRESSES [ 1 ]  =  2:5020/1.0",
       [](const ToolConfig& c) { return c.addresses[0] == address(2, 5020, 1); }},
      {"areaTemplate.baseType = JAM", "areatemplate.basetype = msg",
       [](const ToolConfig& c) { return c.areaTemplate.baseType == 2; }},
      {"areaTemplate.baseType = JAM", "areaTemplate.baseType = 1",
       [](const ToolConfig& c) { return c.areaTemplate.baseType == 1; }},
      {"excludedBoards = none", "excludedBoards = 7,9, 10-11",
       [](const ToolConfig& c) {
         // Tests the edges of "7,9, 10-11": 8 lies between two single boards and must stay out, 11
         // is the inclusive end of the range and 12 is just past it.
         return c.boardExcluded(7) && !c.boardExcluded(8) && c.boardExcluded(11) &&
                !c.boardExcluded(12);
       }},
      {"areaTemplate.group = \"A\"", "areaTemplate.group = \"a\"",
       [](const ToolConfig& c) { return c.areaTemplate.group == 'a'; }},
      {"areaTemplate.group = \"A\"", "areaTemplate.group = 200",
       [](const ToolConfig& c) { return c.areaTemplate.group == static_cast<char>(200); }},
      {"names[1] = \"Sysop\"", "names[1] = \"\ta\"",
       [](const ToolConfig& c) { return c.names[0] == Text("\ta"); }},
      {"exportList[1] = 2:5020/2 flags 8", "exportList[350] = 1:2/3 FLAGS 255",
       [](const ToolConfig& c) {
         // The line of entry 1 was exchanged for entry 350, which is index 349. A table entry
         // without a line is no error; over an empty base it comes out empty.
         return c.exportList[0].address == NetAddress{} && c.exportList[349].flags == 255;
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.to);
    Bytes out;
    const auto error = configFromText(replaceLine(text, k.from, k.to), Bytes{}, out);
    ASSERT_FALSE(error) << error->describe();
    EXPECT_TRUE(k.holds(Config::decodeFrom(out)));
  }

  // Windows line ends and a byte order mark.
  std::string crlf = "\xEF\xBB\xBF";
  // Puts a CR before each line end, behind a byte order mark. The marks must leave no trace: the
  // two records are compared whole, CRC included.
  for (char ch : text) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  Bytes a;
  Bytes b;
  ASSERT_FALSE(configFromText(crlf, Bytes{}, a));
  ASSERT_FALSE(configFromText(text, Bytes{}, b));
  EXPECT_EQ(a, b);
}

// The line number of a text line that starts with `start`, from 1.
std::size_t lineOf(const std::string& text, const std::string& start) {
  // Counts the line ends before the first match. `start` must occur in the text, since the
  // position is used as an iterator offset without a check for npos.
  const std::size_t at = text.find(start);
  return 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + at, '\n'));
}

TEST(ConfigTextTest, EveryErrorNamesTheLineTheFieldAndWhatIsAllowed) {
  const std::string text = configToText(defaultToolConfig());
  // The number of the last line. A missing field is noticed only when the text has been read to
  // its end, so its error carries this number; exchanging one line for another does not change it.
  const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  struct Case {
    std::string from, to;  // a line and its replacement
    std::string field;     // the field the error names
    std::string problem;   // a part of its problem
    std::size_t line = 0;  // 0: the line of `from`
  };
  // Some pairs differ in a detail that matters. The euro sign is valid UTF-8 but has no place in
  // the record's character set, while a lone 0xC3 is not UTF-8 at all. The symbol for byte 0 is
  // refused in areaTemplate.path, which ends at a zero byte, though names accept it. A "#" after a
  // value does not begin a comment. The entry number 99999999999 is too large for 32 bits and must
  // still get the range message.
  const std::vector<Case> cases = {
      {"lineWidth = 79", "lineWidth = 65536", "lineWidth",
       "expected a number from 0 to 65535, not \"65536\""},
      {"lineWidth = 79", "lineWidth = -1", "lineWidth", "a number from 0 to 65535"},
      {"reportAddressIndex = 1", "reportAddressIndex = 12", "reportAddressIndex",
       "a number from 1 to 11"},
      {"reportNameIndex = 1", "reportNameIndex = 0", "reportNameIndex", "a number from 1 to 10"},
      {"version = 1", "version = 2", "version", "expected the number 1, not \"2\""},
      {"addresses[1] = 2:5020/1", "addresses[1] = 2:5020", "addresses[1]",
       "zone:net/node or zone:net/node.point"},
      {"addresses[1] = 2:5020/1", "addresses[1] = 2:5020/1@fidonet", "addresses[1]",
       "zone:net/node"},
      {"addresses[1] = 2:5020/1", "addresses[1] = 70000:1/1", "addresses[1]", "0 to 65535"},
      {"addresses[1] = 2:5020/1", "addresses[12] = 2:5020/1", "addresses[12]",
       "entry number from 1 to 11"},
      {"addresses[1] = 2:5020/1", "addresses = 2:5020/1", "addresses", "entry number"},
      {"addresses[1] = 2:5020/1", "addresses[99999999999] = 2:5020/1", "addresses[99999999999]",
       "entry number from 1 to 11"},
      {"lineWidth = 79", "lineWidth[1] = 79", "lineWidth[1]", "takes no entry number"},
      {"names[1] = \"Sysop\"", "names[1] = \"" + std::string(51, 'n') + "\"", "names[1]",
       "has 51 characters; allowed is a text in double quotes of at most 50"},
      {"names[1] = \"Sysop\"", "names[1] = \"5 \xE2\x82\xAC\"", "names[1]",
       "the character \"\xE2\x82\xAC\" (U+20AC) cannot be stored"},
      {"names[1] = \"Sysop\"", "names[1] = \"\xC3\"", "names[1]", "0xC3, which is not UTF-8"},
      {"names[1] = \"Sysop\"", "names[1] = Sysop", "names[1]", "expected a text in double quotes"},
      {"names[1] = \"Sysop\"", "names[1] = \"Sysop\" # the sysop", "names[1]",
       "expected a text in double quotes"},
      {"areaTemplate.path = \"C:\\JAM\\\"", "areaTemplate.path = \"a\xE2\x90\x80\"",
       "areaTemplate.path", "byte 0"},
      {"areaTemplate.baseType = JAM", "areaTemplate.baseType = Squish", "areaTemplate.baseType",
       "Passthru, Hudson, Opus"},
      {"excludedBoards = none", "excludedBoards = 5-2", "excludedBoards", "not \"5-2\""},
      {"excludedBoards = none", "excludedBoards = 256", "excludedBoards", "0 to 255"},
      {"exportList[1] = 2:5020/2 flags 8", "exportList[1] = 2:5020/2 flags 256", "exportList[1]",
       "\"flags N\" (0 to 255)"},
      {"areaTemplate.group = \"A\"", "areaTemplate.group = \"AB\"", "areaTemplate.group",
       "at most 1 characters"},
      {"lineWidth = 79", "lineWdth = 79", "lineWdth", "not a field of SETUP.NV"},
      {"lineWidth = 79", "lineWidth 79", "", "expected \"name = value\""},
      {"reportNameIndex = 1", "reportNameIndex = 1\nreportNameIndex = 2", "reportNameIndex",
       "given twice (first on line "},
      {"lineWidth = 79", "# lineWidth = 79", "lineWidth", "missing: every field must be given",
       lines},
      {"dayNames[7] = \"Saturday\"", "", "dayNames[7]", "missing", lines},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.to);
    const std::string changed = replaceLine(text, k.from, k.to);
    Bytes out;
    const std::optional<ConfigTextError> error = configFromText(changed, Bytes{}, out);
    ASSERT_TRUE(error);
    // For a two-line replacement the error belongs to the second line: `from` is still there as
    // the first, so its line plus 1 is expected. Otherwise it is the line that was put in, unless
    // the case gives a number.
    const std::size_t line = k.line != 0                            ? k.line
                             : k.to.find('\n') != std::string::npos ? lineOf(changed, k.from) + 1
                                                                    : lineOf(changed, k.to);
    EXPECT_EQ(error->line, line);
    EXPECT_EQ(error->field, k.field);
    EXPECT_NE(error->problem.find(k.problem), std::string::npos) << error->problem;
  }
}

TEST(ConfigTextTest, DescribeJoinsLineFieldAndProblem) {
  // The extra parentheses keep the macro from splitting its arguments at the commas between the
  // braces.
  EXPECT_EQ((ConfigTextError{7, "lineWidth", "expected x"}).describe(), "7: lineWidth: expected x");
  // Without a field name its colon goes too, as for a line that is not "name = value".
  EXPECT_EQ((ConfigTextError{3, "", "expected y"}).describe(), "3: expected y");
}

}  // namespace
}  // namespace norvask::testing
