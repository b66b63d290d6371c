// NORVASK.CFG on its own: the settings a file's lines give, each mistake
// with its line, the echo lists' descriptions (first list wins), the
// code page of a line, and the wildcard match of the Refuse patterns.
#include "run/norvask_config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/test_env.h"

namespace norvask::testing {
namespace {

// A SETUP.NV path in the directory (as a host path), beside which
// NORVASK.CFG is looked for; SETUP.NV itself need not exist.
Text setupIn(const ScopedTempDir& dir) { return Text(dir.sub("SETUP.NV")); }

TEST(NorvaskConfigTest, TheSettingsOfAFileWithCommentsAnyCaseAndEitherLineEnd) {
  NorvaskConfig c;
  const std::vector<std::string> problems = parseNorvaskConfig(
      "; settings\r\n"
      "\r\n"
      "  echolist  C:\\NORVASK\\A.NA   ; first\r\n"
      "ECHOLIST\t/srv/lists/b.na\n"
      "Refuse *.test\r\n"
      "refuse SPAM*   ; and more\r\n"
      "Refuse A.*  b.?\t C\r\r\n"
      "MaxNewAreas 25\r\n"
      "Origin   My BBS,\x01Somewhere   \r\r\n",
      "NORVASK.CFG", c);
  EXPECT_EQ(problems, std::vector<std::string>{});
  ASSERT_EQ(c.echoLists.size(), 2u);
  EXPECT_EQ(c.echoLists[0].name, Text("C:\\NORVASK\\A.NA"));
  EXPECT_EQ(c.echoLists[0].line, 3u);
  EXPECT_EQ(c.echoLists[1].name, Text("/srv/lists/b.na"));
  // Tags hold no blank: a line of several patterns gives each.
  EXPECT_EQ(c.refusePatterns, (std::vector<Text>{Text("*.TEST"), Text("SPAM*"), Text("A.*"),
                                                 Text("B.?"), Text("C")}));
  EXPECT_EQ(c.maxNewAreas, 25);
  EXPECT_TRUE(c.hasOrigin);
  // Control characters are blanks: a stray CR stays out of the patterns and
  // out of the Origin line of a message.
  EXPECT_EQ(c.origin, Text("My BBS, Somewhere"));
}

TEST(NorvaskConfigTest, EachMistakeIsNamedWithItsLine) {
  struct Case {
    const char* line;
    const char* problem;
  };
  // "Refuse   ; nothing" has no value because the comment is cut off first. The numbers lie just
  // outside 1 to 6500 on both sides, and one is too large for 32 bits; "12abc" must not be read as
  // 12.
  const Case cases[] = {
      {"Refuze SPAM*",
       "unknown keyword \"Refuze\"; the keywords are EchoList, Refuse, MaxNewAreas, Origin"},
      {"EchoList", "EchoList has no value; give the file of an echo list"},
      {"Refuse   ; nothing", "Refuse has no value; give a pattern of the tags to refuse"},
      {"Origin \t", "Origin has no value; give the text of the Origin line"},
      {"MaxNewAreas", "MaxNewAreas has no value; give a number from 1 to 6500"},
      {"MaxNewAreas 0", "MaxNewAreas \"0\" is not a number from 1 to 6500"},
      {"MaxNewAreas 6501", "MaxNewAreas \"6501\" is not a number from 1 to 6500"},
      {"MaxNewAreas 99999999999", "MaxNewAreas \"99999999999\" is not a number from 1 to 6500"},
      {"MaxNewAreas -5", "MaxNewAreas \"-5\" is not a number from 1 to 6500"},
      {"MaxNewAreas 12abc", "MaxNewAreas \"12abc\" is not a number from 1 to 6500"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    NorvaskConfig settings;
    // The line under test is the fourth, behind a comment, a setting and a blank line. The setting
    // also shows that 6500, the upper end of the range, is accepted, since just one problem may
    // come back.
    const std::vector<std::string> problems =
        parseNorvaskConfig(std::string("; first\r\nMaxNewAreas 6500\r\n\r\n") + c.line + "\r\n",
                           "C:\\X\\NORVASK.CFG", settings);
    // An ASSERT, because problems[0] is read next.
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_TRUE(problems[0].starts_with(std::string("C:\\X\\NORVASK.CFG line 4: ") + c.problem))
        << problems[0];
  }
  // Every mistake of a file is told, in the order of its lines.
  NorvaskConfig settings;
  // The good line between the two mistakes is counted but gives no problem, so the numbers are 1
  // and 3.
  const std::vector<std::string> problems =
      parseNorvaskConfig("Foo 1\nRefuse A*\nBar\n", "NORVASK.CFG", settings);
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_TRUE(problems[0].starts_with("NORVASK.CFG line 1: unknown keyword \"Foo\""));
  EXPECT_TRUE(problems[1].starts_with("NORVASK.CFG line 3: unknown keyword \"Bar\""));
}

TEST(NorvaskConfigTest, DescriptionsComeFromTheFirstListThatNamesTheTag) {
  ScopedTempDir dir("norvask-cfg");
  // The names on disk differ in case from those asked for: norvask.cfg for NORVASK.CFG, and
  // FIRST.NA and SECOND.NA for the lists. On a host that tells cases apart, the lookup has to
  // bridge that.
  dir.writeFile("norvask.cfg",
                "EchoList first.na\r\nEchoList " + dir.sub("LISTS/second.na") + "\r\n");
  // Ten characters more than the 60 a description keeps.
  const std::string longDescription(70, 'D');
  // A tag ends at the first blank or tab, and blanks after the description are dropped. FIDO.NEWS
  // stands in lower case here and is still found in upper case.
  dir.writeFile("FIRST.NA",
                "; a comment line\r\n"
                "\r\n"
                "fido.news\tThe news, first list   \t\r\n"
                "LONG.ONE   " +
                    longDescription +
                    "\r\n"
                    ";COMMENTED    Not an area\r\n"
                    "NO.DESCRIPTION\r\n"
                    "DUP.TAG    The first line wins\r\n"
                    "dup.tag    Not this one\r\n");
  dir.makeDir("LISTS");
  dir.writeFile("LISTS/SECOND.NA",
                "FIDO.NEWS  The news, second list\n"
                "ONLY.SECOND   From the second list ; not a comment here\n");
  NorvaskConfig c;
  ASSERT_EQ(readNorvaskConfig(testEnv(), setupIn(dir), c), std::vector<std::string>{});
  // "NORVASK.CFG" has 11 characters. The path ends in the name that was looked for, not in the
  // lower-case spelling on disk.
  EXPECT_EQ(c.path.view().substr(c.path.length() - 11), "NORVASK.CFG");
  struct Case {
    const char* tag;
    bool listed;
    std::string description;
    std::size_t list;
  };
  // The last number is the index of the list, counted from zero. A tag without a description is
  // not listed at all, and unlike in NORVASK.CFG a ";" inside a description is part of it.
  const Case cases[] = {
      {"FIDO.NEWS", true, "The news, first list", 0},
      {"LONG.ONE", true, std::string(60, 'D'), 0},
      {"DUP.TAG", true, "The first line wins", 0},
      {"ONLY.SECOND", true, "From the second list ; not a comment here", 1},
      {";COMMENTED", false, "", 0},
      {"NO.DESCRIPTION", false, "", 0},
      {"UNLISTED", false, "", 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.tag);
    const std::optional<EchoDescriptions::Found> found = c.descriptions.find(k.tag);
    ASSERT_EQ(found.has_value(), k.listed);
    // For a tag that is rightly absent there is nothing more to compare, and found must not be
    // dereferenced.
    if (!found) continue;
    EXPECT_EQ(found->description, k.description);
    EXPECT_EQ(found->list, k.list);
  }
  // A bare name is taken from the directory of SETUP.NV and keeps the case in which it was
  // written.
  EXPECT_EQ(c.echoLists[0].path, Text(dir.sub("first.na")));
}

TEST(NorvaskConfigTest, AnEchoListFromOutsideCannotBreakTheRecordOrTheAreaDefLine) {
  ScopedTempDir dir("norvask-cfg");
  // Both files as an editor that writes a byte order mark saves them.
  dir.writeFile("NORVASK.CFG",
                "\xEF\xBB\xBF"
                "EchoList LIST.NA\r\n");
  // The byte order mark must not become part of the first tag, or FIRST.TAG would not be found.
  // The literal is split after \x01 because a hex escape takes in each hex digit that follows,
  // here the "be" of "bell".
  dir.writeFile("LIST.NA",
                "\xEF\xBB\xBF"
                "FIRST.TAG   The first line\r\n"
                "QUOTED      The \"weekly\" news\r\r\n"
                "CONTROL     Tab\tand\x01"
                "bell\x07\r\n");
  NorvaskConfig c;
  ASSERT_EQ(readNorvaskConfig(testEnv(), setupIn(dir), c), std::vector<std::string>{});
  ASSERT_EQ(c.echoLists.size(), 1u);
  struct Case {
    const char* tag;
    const char* description;
  };
  // Double quotes become single ones, so a description cannot end a quoted text early. Control
  // characters become blanks, and those at the end are dropped along with the stray CR.
  const Case cases[] = {
      {"FIRST.TAG", "The first line"},
      {"QUOTED", "The 'weekly' news"},
      {"CONTROL", "Tab and bell"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.tag);
    const std::optional<EchoDescriptions::Found> found = c.descriptions.find(k.tag);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->description, k.description);
  }
}

TEST(NorvaskConfigTest, NoFileIsNoSettingAndAListThatCannotBeReadIsAProblemOfItsLine) {
  ScopedTempDir dir("norvask-cfg");
  NorvaskConfig c;
  // A missing NORVASK.CFG is an ordinary case: no problem is reported, the path stays empty and
  // the settings keep their defaults.
  EXPECT_EQ(readNorvaskConfig(testEnv(), setupIn(dir), c), std::vector<std::string>{});
  EXPECT_TRUE(c.path.empty());
  EXPECT_TRUE(c.echoLists.empty());
  EXPECT_EQ(c.maxNewAreas, 0);
  EXPECT_FALSE(c.hasOrigin);

  dir.writeFile("NORVASK.CFG", "Refuse X*\r\nEchoList MISSING.NA\r\nEchoList NODIR/LIST.NA\r\n");
  const std::vector<std::string> problems = readNorvaskConfig(testEnv(), setupIn(dir), c);
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_TRUE(problems[0].starts_with(dir.sub("NORVASK.CFG") +
                                      " line 2: cannot read the echo list " +
                                      dir.sub("MISSING.NA") + ": "))
      << problems[0];
  EXPECT_TRUE(problems[1].starts_with(dir.sub("NORVASK.CFG") +
                                      " line 3: cannot read the echo list " +
                                      dir.sub("NODIR/LIST.NA") + ": "))
      << problems[1];
}

TEST(NorvaskConfigTest, UtfEightLinesAreConvertedAndOtherBytesAreCodePage437) {
  struct Case {
    const char* name;
    std::string line;
    std::string cp437;
  };
  // The UTF-8 forms of ü, ß and ▒ become the single bytes 0x81, 0xE1 and 0xB1, and a character
  // without a code, such as the euro sign, becomes "?". A line is judged as a whole: because the
  // last case ends in a cut sequence, its valid ü at the start is left as two bytes too. Literals
  // are split before "e", which would otherwise be read as part of the hex escape.
  const Case cases[] = {
      {"ASCII", "Plain text", "Plain text"},
      {"UTF-8",
       "Gr\xC3\xBC\xC3\x9F"
       "e \xE2\x96\x92",
       "Gr\x81\xE1"
       "e \xB1"},
      {"code page 437 bytes",
       "Gr\x81\xE1"
       "e",
       "Gr\x81\xE1"
       "e"},
      {"UTF-8 outside code page 437", "Euro \xE2\x82\xAC \xC3\xBC", "Euro ? \x81"},
      {"a cut sequence is not UTF-8", "\xC3\xBC \xE2\x96", "\xC3\xBC \xE2\x96"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lineToCp437(c.line), c.cp437);
  }
  // Both in NORVASK.CFG and in an echo list.
  ScopedTempDir dir("norvask-cfg");
  dir.writeFile("NORVASK.CFG", "Origin M\xC3\xBCnchen BBS\r\nEchoList LIST.NA\r\n");
  // The two lines spell é differently, as UTF-8 and as the code page byte 0x82. Both give 0x82,
  // since each line is judged on its own and not the file as a whole.
  dir.writeFile("LIST.NA", "A.TAG  Caf\xC3\xA9 talk\r\nB.TAG  Caf\x82 bytes\r\n");
  NorvaskConfig c;
  ASSERT_EQ(readNorvaskConfig(testEnv(), setupIn(dir), c), std::vector<std::string>{});
  EXPECT_EQ(c.origin, Text("M\x81nchen BBS"));
  EXPECT_EQ(c.descriptions.find("A.TAG")->description, "Caf\x82 talk");
  EXPECT_EQ(c.descriptions.find("B.TAG")->description, "Caf\x82 bytes");
}

TEST(NorvaskConfigTest, RefusePatternsMatchTheWholeTagWithoutRegardToCase) {
  struct Case {
    const char* pattern;  // as written in the file
    const char* tag;      // as the scan has it, upper-cased
    bool refused;
  };
  // A star also stands for nothing, so "SPAM*" matches "SPAM" and "*.TEST" matches ".TEST". A
  // question mark stands for exactly one character, a dot included. Nothing may be left over:
  // "FIDO" does not match "FIDO.NEWS".
  const Case cases[] = {
      {"*.TEST", "FIDO.TEST", true},
      {"*.test", "FIDO.TEST", true},
      {"*.TEST", "FIDO.TESTING", false},
      {"*.TEST", ".TEST", true},
      {"SPAM*", "SPAM", true},
      {"SPAM*", "SPAM.A.B.C", true},
      {"SPAM*", "NOSPAM", false},
      {"???", "ABC", true},
      {"???", "AB", false},
      {"???", "ABCD", false},
      {"A?C", "A.C", true},
      {"*", "ANYTHING", true},
      {"FIDO", "FIDO.NEWS", false},
      {"*A*B*", "XXAYYBZZ", true},
      {"*A*B*", "XXBYYAZZ", false},
      {"F*O*.N?WS", "FIDO.NEWS", true},
      {"**.*", "X.Y", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " " + c.tag);
    NorvaskConfig settings;
    // The pattern goes through the parser, which turns it into upper case. That is how "*.test"
    // comes to match an upper-case tag.
    ASSERT_TRUE(parseNorvaskConfig(std::string("Refuse ") + c.pattern, "N", settings).empty());
    // The result points to the pattern that refuses the tag, and is null when none does.
    EXPECT_EQ(settings.refusingPattern(Text(c.tag)) != nullptr, c.refused);
  }
  // Many stars against a long tag that nearly matches: answered, not after
  // trying every way to split the tag (which would not end in a lifetime).
  const std::string stars = "*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*B";
  // The tag supplies more than enough As for the pattern and lacks just the final B, so the
  // failure shows only at the very end. With a B added the same pattern matches.
  const std::string tag(50, 'A');
  EXPECT_FALSE(wildcardMatch(stars, tag));
  EXPECT_TRUE(wildcardMatch(stars, tag + "B"));
}

}  // namespace
}  // namespace norvask::testing
