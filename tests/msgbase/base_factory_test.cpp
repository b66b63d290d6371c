// The factory: which base each type gets, where it lives, and what counts as
// a name already taken.
#include "msgbase/base_factory.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "support/temp_dir_drives.h"
#include "support/test_env.h"

namespace norvask {
namespace {

using testing::testEnv;

class BaseFactoryTest : public ::testing::Test {
 protected:
  testing::ScopedTempDir tmp_{"factory"};
  testing::ScopedDriveMap drives_{{'M', tmp_.str()}};
};

TEST_F(BaseFactoryTest, EachTypeGetsItsBaseOrNone) {
  struct Case {
    const char* name;
    BaseType type;
    bool made;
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
    const BaseLocation location{c.type, Text("M:\\BASES\\AREA"), 7, Text("M:\\HUDSON\\")};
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
  tmp_.writeFile("NET/1.MSG", bytes + "Hello\r" + std::string(1, '\0'));
  auto base = makeMessageBase(testEnv(), {BaseType::kFido, Text("M:\\NET"), 0, Text()}, 3);
  ASSERT_NE(base, nullptr);
  ASSERT_EQ(base->open(), 0);
  base->seekFirst(1);
  ASSERT_TRUE(base->seekFound());
  base->readHeader();
  EXPECT_EQ(base->destAddress(), (NetAddress{3, 1, 17, 0}));
}

TEST_F(BaseFactoryTest, TakenNamesByType) {
  EXPECT_FALSE(baseNameTaken(testEnv(), BaseType::kFido, "M:\\NET"));
  ASSERT_EQ(createEmptyBase(testEnv(), {BaseType::kFido, Text("M:\\NET"), 0, Text()}), 0);
  EXPECT_TRUE(baseNameTaken(testEnv(), BaseType::kFido, "M:\\NET"));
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
    std::filesystem::remove(tmp_.path() / file);
  }

  // Bases without a name of their own are never taken.
  tmp_.writeFile("HUDSON/MSGINFO.BBS", "");
  EXPECT_FALSE(baseNameTaken(testEnv(), BaseType::kHudson, "M:\\HUDSON\\"));
  EXPECT_FALSE(baseNameTaken(testEnv(), BaseType::kPassthru, "M:\\NET"));
}

TEST_F(BaseFactoryTest, LocationTextsNameTheHudsonBoardAndItsDirectory) {
  struct Case {
    BaseLocation location;
    const char* text;
  };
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
    const char* statusText;  // for kOpenFailed
    bool hudsonMade;         // the Hudson base's files exist afterwards
  };
  const Text hudsonDir("M:\\HUDSON\\");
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
       "(status 500): directory M:\\NONE does not exist",
       false},
      {"*.MSG directory a file",
       {BaseType::kFido, Text("M:\\NETFILE"), 0, Text()},
       BaseAccess::kReadWrite,
       OpenProblem::kOpenFailed,
       "(status 500): M:\\NETFILE is a file, not a directory",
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
    std::filesystem::remove_all(tmp_.path() / "HUDSON");
    tmp_.makeDir("HUDSON");
    tmp_.makeDir("NET");
    tmp_.writeFile("NETFILE", "not a board");
    const OpenedBase opened = openMessageBase(testEnv(), c.location, 2, c.access);
    EXPECT_EQ(opened.problem, c.problem);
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
  opened.status = 5;
  EXPECT_EQ(opened.statusText(), "(status 5)");
  opened.why = "directory C:\\X\\ does not exist";
  EXPECT_EQ(opened.statusText(), "(status 5): directory C:\\X\\ does not exist");
}

TEST(BaseFactoryNamesTest, ANetmailMessageFileIsItsNumberWithTheMsgExtension) {
  EXPECT_EQ(fidoMessageFileName(17), Text("17.MSG"));
  EXPECT_EQ(fidoMessageFileName(31999), Text("31999.MSG"));
}

}  // namespace
}  // namespace norvask
