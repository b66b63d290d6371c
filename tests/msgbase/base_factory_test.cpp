// The factory: which base each type gets, where it lives, and what counts as
// a name already taken.
#include "msgbase/base_factory.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/temp_dir.h"
#include "support/temp_dir_drives.h"
#include "support/test_env.h"

namespace norvask {
namespace {

using testing::testEnv;

// M: maps to a fresh temporary directory for each test; cases looped over inside one test share
// it, so what an earlier case made is still there unless the test removes it.
class BaseFactoryTest : public ::testing::Test {
 protected:
  testing::ScopedTempDir tmp_{"factory"};
  // Must stay declared after tmp_: members are initialised in declaration order, and the map takes
  // the directory's path.
  testing::ScopedDriveMap drives_{{'M', tmp_.str()}};
};

TEST_F(BaseFactoryTest, EachTypeGetsItsBaseOrNone) {
  struct Case {
    const char* name;
    BaseType type;
    bool made;
    // Expected answer of createEmptyBase(); 0 means the base was made.
    uint16_t createStatus;
  };
  const Case cases[] = {
      {"pass-through", BaseType::kPassthru, false, kFormatNotAvailable},
      {"Hudson", BaseType::kHudson, true, 0},
      {"*.MSG", BaseType::kFido, true, 0},
      {"JAM", BaseType::kJam, true, 0},
      {"unknown type 4", static_cast<BaseType>(4), false, kFormatNotAvailable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tmp_.makeDir("HUDSON");
    // One location carries the parts for all types: the text path for *.MSG and JAM, board 7 and
    // the last directory for Hudson.
    const BaseLocation location{c.type, Text("M:\\BASES\\AREA"), 7, Text("M:\\HUDSON\\")};
    // Making the object and creating the files are separate steps, and a type without a base must
    // fail in both: null here, kFormatNotAvailable below.
    EXPECT_EQ(makeMessageBase(testEnv(), location, 2) != nullptr, c.made);
    EXPECT_EQ(createEmptyBase(testEnv(), location), c.createStatus);
  }
}

TEST_F(BaseFactoryTest, AMadeFidoBaseHasItsPathAndDefaultZoneSet) {
  tmp_.makeDir("NET");
  // A message with a header address but no INTL line: its zone is the default.
  std::string bytes(190, '\0');
  bytes[166] = 17;  // destination node
  bytes[174] = 1;   // destination net
  // 190 header bytes, then the text and its zero byte. The header addresses are words, low byte
  // first; 17 and 1 fit in the low byte alone.
  tmp_.writeFile("NET/1.MSG", bytes + "Hello\r" + std::string(1, '\0'));
  auto base = makeMessageBase(testEnv(), {BaseType::kFido, Text("M:\\NET"), 0, Text()}, 3);
  ASSERT_NE(base, nullptr);
  ASSERT_EQ(base->open(), 0);
  base->seekFirst(1);
  ASSERT_TRUE(base->seekFound());
  base->readHeader();
  // Net 1 and node 17 come from the header, zone 3 from the last argument of makeMessageBase(),
  // and the point is 0 without a TOPT line.
  EXPECT_EQ(base->destAddress(), (NetAddress{3, 1, 17, 0}));
}

TEST_F(BaseFactoryTest, TakenNamesByType) {
  EXPECT_FALSE(baseNameTaken(testEnv(), BaseType::kFido, "M:\\NET"));
  ASSERT_EQ(createEmptyBase(testEnv(), {BaseType::kFido, Text("M:\\NET"), 0, Text()}), 0);
  EXPECT_TRUE(baseNameTaken(testEnv(), BaseType::kFido, "M:\\NET"));
  // The same directory counts as taken in other letter case and with a closing backslash.
  EXPECT_TRUE(baseNameTaken(testEnv(), BaseType::kFido, "m:\\net\\"));

  // A JAM name is taken when any file of a base of that name is there, in
  // any case (it may be a read-only base of another user's); a file of the
  // bare name is no base.
  tmp_.writeFile("JAM/FIRST", "");
  EXPECT_FALSE(baseNameTaken(testEnv(), BaseType::kJam, "M:\\JAM\\FIRST"));
  for (const char* file : {"JAM/first.jlr", "JAM/First.JHR", "JAM/FIRST.jdx", "JAM/first.JDT"}) {
    SCOPED_TRACE(file);
    tmp_.writeFile(file, "");
    EXPECT_TRUE(baseNameTaken(testEnv(), BaseType::kJam, "M:\\JAM\\FIRST"));
    // Each file is removed again so that the next extension has to prove the name taken on its
    // own.
    std::filesystem::remove(tmp_.path() / file);
  }

  // Bases without a name of their own are never taken.
  tmp_.writeFile("HUDSON/MSGINFO.BBS", "");
  // Both places exist by now, the Hudson file just written and the NET directory created above, so
  // the answer depends on the type and not on what is on the disk.
  EXPECT_FALSE(baseNameTaken(testEnv(), BaseType::kHudson, "M:\\HUDSON\\"));
  EXPECT_FALSE(baseNameTaken(testEnv(), BaseType::kPassthru, "M:\\NET"));
}

TEST_F(BaseFactoryTest, LocationTextsNameTheHudsonBoardAndItsDirectory) {
  struct Case {
    BaseLocation location;
    const char* text;
  };
  // A closing backslash is shown as it was given, neither added nor removed. An empty Hudson
  // directory drops the " in " part, and board numbers outside 1 to 200, such as 0 and 1234, are
  // still printed. For the other types the board and the Hudson directory are ignored.
  const Case cases[] = {
      {{BaseType::kHudson, Text("ignored"), 5, Text("C:\\MAIL\\HUDSON")},
       "board 5 in C:\\MAIL\\HUDSON"},
      {{BaseType::kHudson, Text(), 200, Text("C:\\HUDSON\\")}, "board 200 in C:\\HUDSON\\"},
      {{BaseType::kHudson, Text(), 0, Text()}, "board 0"},
      {{BaseType::kHudson, Text(), 1234, Text("D:\\")}, "board 1234 in D:\\"},
      {{BaseType::kFido, Text("C:\\MSG\\BAD\\"), 7, Text("C:\\HUDSON\\")}, "C:\\MSG\\BAD\\"},
      {{BaseType::kJam, Text("C:\\JAM\\AREA"), 7, Text()}, "C:\\JAM\\AREA"},
      {{BaseType::kPassthru, Text("C:\\X\\"), 7, Text()}, "C:\\X\\"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(locationText(c.location), Text(c.text)) << c.text;
  }
}

// What opening answers for each kind of location: the opened base, or the
// reason a caller turns into its own diagnostic.
TEST_F(BaseFactoryTest, OpeningAnswersTheBaseOrWhyThereIsNone) {
  struct Case {
    const char* name;
    BaseLocation location;
    BaseAccess access;
    OpenProblem problem;
    // A part of the expected text, looked for with find(), so a case may leave out the words in
    // front of it.
    const char* statusText;  // for kOpenFailed
    bool hudsonMade;         // the Hudson base's files exist afterwards
  };
  const Text hudsonDir("M:\\HUDSON\\");
  // The last two cases differ only in the access: kReadOnlyExisting leaves a missing Hudson base
  // alone and answers kNotThereYet, while kReadOnly creates its files. For the missing *.MSG
  // directory the explanation names M:\NONE, the first level that is absent, and not the full
  // path.
  const Case cases[] = {
      {"pass-through",
       {BaseType::kPassthru, Text("M:\\NET\\"), 0, Text()},
       BaseAccess::kReadWrite,
       OpenProblem::kHoldsNoMessages,
       "",
       false},
      {"unknown type",
       {static_cast<BaseType>(4), Text("M:\\NET\\"), 0, Text()},
       BaseAccess::kReadOnly,
       OpenProblem::kHoldsNoMessages,
       "",
       false},
      {"*.MSG directory there",
       {BaseType::kFido, Text("M:\\NET\\"), 0, Text()},
       BaseAccess::kReadOnlyExisting,
       OpenProblem::kNone,
       "",
       false},
      {"*.MSG directory missing",
       {BaseType::kFido, Text("M:\\NONE\\SUB\\"), 0, Text()},
       BaseAccess::kReadWrite,
       OpenProblem::kOpenFailed,
       "(the *.MSG directory does not exist, status 500): directory M:\\NONE does not exist",
       false},
      {"*.MSG directory a file",
       {BaseType::kFido, Text("M:\\NETFILE"), 0, Text()},
       BaseAccess::kReadWrite,
       OpenProblem::kOpenFailed,
       "(the *.MSG directory does not exist, status 500): M:\\NETFILE is a file, not a directory",
       false},
      {"JAM base on an unmapped drive",
       {BaseType::kJam, Text("Q:\\JAM\\AREA"), 0, Text()},
       BaseAccess::kReadOnly,
       OpenProblem::kOpenFailed,
       ": drive Q: is not mapped",
       false},
      {"Hudson missing, left unmade",
       {BaseType::kHudson, Text(), 7, hudsonDir},
       BaseAccess::kReadOnlyExisting,
       OpenProblem::kNotThereYet,
       "",
       false},
      {"Hudson missing, made by a read-only open",
       {BaseType::kHudson, Text(), 7, hudsonDir},
       BaseAccess::kReadOnly,
       OpenProblem::kNone,
       "",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the MSGINFO.BBS made by one case would still be there for the next and spoil
    // both the missing-base cases and the check at the end of the loop.
    std::filesystem::remove_all(tmp_.path() / "HUDSON");
    tmp_.makeDir("HUDSON");
    tmp_.makeDir("NET");
    tmp_.writeFile("NETFILE", "not a board");
    const OpenedBase opened = openMessageBase(testEnv(), c.location, 2, c.access);
    EXPECT_EQ(opened.problem, c.problem);
    // A base comes back exactly when there is no problem, so callers can test either one.
    EXPECT_EQ(opened.base != nullptr, c.problem == OpenProblem::kNone);
    if (c.problem == OpenProblem::kOpenFailed) {
      EXPECT_NE(opened.status, 0);
      EXPECT_NE(opened.statusText().find(c.statusText), std::string::npos) << opened.statusText();
    }
    EXPECT_EQ(std::filesystem::exists(tmp_.path() / "HUDSON" / "MSGINFO.BBS"), c.hudsonMade);
  }
}

TEST(OpenedBaseTest, StatusTextAddsTheExplanationOnlyWhenThereIsOne) {
  OpenedBase opened;
  opened.type = BaseType::kHudson;
  opened.status = 5000;
  EXPECT_EQ(opened.statusText(), "(the files do not form a Hudson base, status 5000)");
  // A non-empty why is added after a colon; the part in brackets stays the same.
  opened.why = "directory C:\\X\\ does not exist";
  EXPECT_EQ(opened.statusText(),
            "(the files do not form a Hudson base, status 5000): directory C:\\X\\ does not exist");
}

// A format's own number is worded by the format it belongs to; the same
// number of another format, and every DOS error, as the DOS error it is.
TEST(BaseStatusTextTest, EachFormatWordsItsOwnNumbersAndLeavesTheRestToDos) {
  struct Case {
    BaseType type;
    uint16_t status;
    const char* text;
  };
  // The ending tells how a number was understood: "status N" for a format's own number, "DOS error
  // N" for the rest. So 5000 is a Hudson status but a plain DOS error for JAM and *.MSG, and 1 has
  // its own words for Hudson, *.MSG and pass-through but is DOS error 1 for JAM.
  const Case cases[] = {
      {BaseType::kJam, 501, "the .JHR is shorter than its 1024-byte header info, status 501"},
      {BaseType::kJam, 502, "a message header in the .JHR is damaged, status 502"},
      {BaseType::kJam, 503,
       "the .JHR is missing or short while another file of the JAM base holds bytes, status 503"},
      {BaseType::kJam, 1005,
       "the JAM base is full (an offset or number would pass 2^31 - 1), "
       "status 1005"},
      {BaseType::kJam, 5, "access denied, DOS error 5"},
      {BaseType::kJam, 1, "function not supported, DOS error 1"},
      {BaseType::kJam, 5000, "DOS error 5000"},
      {BaseType::kHudson, 5000, "the files do not form a Hudson base, status 5000"},
      {BaseType::kHudson, 5001, "the board is not 1 to 200, status 5001"},
      {BaseType::kHudson, 5002, "the Hudson base is open for reading only, status 5002"},
      {BaseType::kHudson, 99, "the Hudson MSGTXT.BBS is full, status 99"},
      {BaseType::kHudson, 1,
       "the Hudson directory could not be made or its MSGINFO.BBS not read, status 1"},
      {BaseType::kHudson, 80, "file exists, DOS error 80"},
      {BaseType::kHudson, 503, "DOS error 503"},
      {BaseType::kFido, 500, "the *.MSG directory does not exist, status 500"},
      {BaseType::kFido, 1, "the *.MSG directory could not be made, status 1"},
      {BaseType::kFido, 1003,
       "the *.MSG directory has no free message number (1 to 31999), status 1003"},
      {BaseType::kFido, 101, "the disk or quota is full (a short write), DOS error 101"},
      {BaseType::kFido, 5000, "DOS error 5000"},
      {BaseType::kPassthru, kFormatNotAvailable, "no base can be made of this type, status 1"},
      {BaseType::kPassthru, 3, "path not found, DOS error 3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(baseStatusText(c.type, c.status), c.text)
        << baseTypeName(baseTypeNumber(c.type)) << " " << c.status;
  }
}

// Which files make a base, and how long a location the format keeps: what
// norvask-setup looks for before it makes a base.
TEST(BaseFactoryNamesTest, EachTypeNamesItsFilesAndItsLocationLimit) {
  const std::vector<Text> jam = {Text(".JHR"), Text(".JDT"), Text(".JDX"), Text(".JLR")};
  // Comparing vectors also fixes the order of the names, not just the set.
  EXPECT_EQ(baseFileNames(BaseType::kJam), jam);
  const std::vector<Text> hudson = {Text("MSGINFO.BBS"),  Text("MSGIDX.BBS"), Text("MSGTOIDX.BBS"),
                                    Text("MSGHDR.BBS"),   Text("MSGTXT.BBS"), Text("LASTREAD.BBS"),
                                    Text("ECHOMAIL.BBS"), Text("NETMAIL.BBS")};
  EXPECT_EQ(baseFileNames(BaseType::kHudson), hudson);
  // A *.MSG board has no fixed files, since its messages are named by number, and pass-through
  // stores nothing.
  EXPECT_TRUE(baseFileNames(BaseType::kFido).empty());
  EXPECT_TRUE(baseFileNames(BaseType::kPassthru).empty());

  EXPECT_EQ(baseLocationLimit(BaseType::kJam), 124U);
  EXPECT_EQ(baseLocationLimit(BaseType::kFido), 110U);
  EXPECT_EQ(baseLocationLimit(BaseType::kHudson), Text::kMaxLength);
}

TEST(BaseFactoryNamesTest, ANetmailMessageFileIsItsNumberWithTheMsgExtension) {
  // The number is written without leading zeros.
  EXPECT_EQ(fidoMessageFileName(17), Text("17.MSG"));
  EXPECT_EQ(fidoMessageFileName(31999), Text("31999.MSG"));
}

}  // namespace
}  // namespace norvask
