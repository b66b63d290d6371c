/*
 * Checks DOS path text, drive letters and directory lists by comparing the results of calls with
 * literal values; these checks open no file. The first tests take a path apart, fold its dots and
 * match names against patterns. The drive map tests parse a text of entries, then look up both
 * ways, from letter to host directory and from host path to letter. The last tests join the two: a
 * directory list is split through the shared test environment, and host directories come out as
 * drive paths where a mapping holds them.
 */
#include "platform/dos_path.h"

#include <gtest/gtest.h>

#include "platform/drive_map.h"
#include "platform/environment.h"
#include "support/temp_dir_drives.h"
#include "support/test_env.h"

using norvask::testing::testEnv;

namespace norvask::platform {
namespace {

TEST(DosPathTest, SplitsDriveRootAndComponents) {
  struct Case {
    const char* path;
    char drive;
    bool rooted;
    bool trailing;
    std::vector<std::string> components;
  };
  // Splitting keeps "." and ".." as components and drops the empty one between doubled separators.
  // "D:NAME" has a drive yet is not rooted, so the two flags are independent.
  const Case cases[] = {
      {"C:\\FIDO\\JAM\\FIDODEV-", 'C', true, false, {"FIDO", "JAM", "FIDODEV-"}},
      {"c:/fido/mail/", 'C', true, true, {"fido", "mail"}},
      {"D:NAME", 'D', false, false, {"NAME"}},
      {"C:", 'C', false, false, {}},
      {"\\FIDO\\\\X", 0, true, false, {"FIDO", "X"}},
      {"MAIL\\..\\.\\NEW", 0, false, false, {"MAIL", "..", ".", "NEW"}},
      {"", 0, false, false, {}},
      {"1:\\X", 0, false, false, {"1:", "X"}},  // not a drive letter
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    DosPathParts p = splitDosPath(c.path);
    EXPECT_EQ(p.drive, c.drive);
    EXPECT_EQ(p.rooted, c.rooted);
    EXPECT_EQ(p.trailingSeparator, c.trailing);
    EXPECT_EQ(p.components, c.components);
  }
}

TEST(DosPathTest, DotsFoldLexicallyAndStopAtTheRoot) {
  using V = std::vector<std::string>;
  EXPECT_EQ(joinLexically({"FIDO"}, {"MAIL", "..", "JAM", "."}), (V{"FIDO", "JAM"}));
  // The first two ".." remove B and A; the third finds nothing left and is ignored, so C lands at
  // the root.
  EXPECT_EQ(joinLexically({"A", "B"}, {"..", "..", "..", "C"}), (V{"C"}));
  EXPECT_EQ(joinLexically({}, {".."}), V{});
}

TEST(DosPathTest, WildcardsFollowDosRules) {
  struct Case {
    const char* name;
    const char* pattern;
    bool match;
  };
  // A pattern without a dot, such as "*", refuses a name with an extension, while "*.*" also takes
  // a name that has none.
  const Case cases[] = {
      {"17.MSG", "*.MSG", true},    {"17.msg", "*.MSG", true},      {"17.MSGX", "*.MSG", false},
      {"LASTREAD", "*.MSG", false}, {"README", "*", true},          {"README.TXT", "*", false},
      {"README.TXT", "*.*", true},  {"README", "*.*", true},        {"A1.MSG", "A?.MSG", true},
      {"A.MSG", "A?.MSG", true},  // '?' matches nothing at the end
      {"AB1.MSG", "A?.MSG", false}, {"SETUP.GE", "setup.ge", true}, {"X.TAR.GZ", "*.GZ", true},
      {"MSG", "*.MSG", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(matchesDosPattern(c.name, c.pattern), c.match) << c.name << " ~ " << c.pattern;
  }
}

TEST(DosPathTest, NamesOfTheNullDeviceAndShortNames) {
  for (const char* nul : {"NUL", "Nul", "nul", "NUL.TXT", "nul.x"})
    EXPECT_TRUE(isNulDeviceName(nul)) << nul;
  for (const char* other : {"NULL", "NU", "ANUL", "X.NUL"})
    EXPECT_FALSE(isNulDeviceName(other)) << other;
  for (const char* s : {"A", "12345678", "12345678.ABC", "17.MSG"})
    EXPECT_TRUE(isShortName(s)) << s;
  for (const char* l : {"", "123456789", "A.ABCD", "A.", ".X", "A B", "A.B.C", "A*"})
    EXPECT_FALSE(isShortName(l)) << l;
  EXPECT_TRUE(equalsIgnoreCase("17.Msg", "17.MSG"));
  EXPECT_FALSE(equalsIgnoreCase("\x82", "\x90"));  // only a-z fold
  // The escape ends before x because x is no hex digit; a letter from a to f there would become
  // part of it.
  EXPECT_EQ(upperAscii("Mail\x82x"), "MAIL\x82X");
}

TEST(DriveMapTest, ParsesEntriesAndListsTheBadOnes) {
  // Spaces around an entry, a colon after the letter and a trailing slash are accepted, and the
  // empty entry in ";;" is not reported.
  DriveMap m = DriveMap::parse("C=/srv/fido/c;d=/mnt/d/; E:=/e ;bad;F=relative;GG=/x;;H=");
  ASSERT_NE(m.hostDir('C'), nullptr);
  EXPECT_EQ(*m.hostDir('c'), "/srv/fido/c");
  EXPECT_EQ(*m.hostDir('D'), "/mnt/d");
  EXPECT_EQ(*m.hostDir('E'), "/e");
  EXPECT_EQ(m.hostDir('F'), nullptr);
  EXPECT_EQ(m.hostDir('Z'), nullptr);
  EXPECT_EQ(m.problems(), (std::vector<std::string>{"bad", "F=relative", "GG=/x", "H="}));
  // A second entry for a drive is a problem even in the other case: D=/d stands, d=/e is listed.
  EXPECT_EQ(DriveMap::parse("C:/x;CC=/x;=/x;C=;C=relative/dir;D=/d;d=/e").problems(),
            (std::vector<std::string>{"C:/x", "CC=/x", "=/x", "C=", "C=relative/dir", "d=/e"}));
  EXPECT_EQ(m.describe(), "C=/srv/fido/c;D=/mnt/d;E=/e");
  EXPECT_EQ(DriveMap().describe(), "(none)");
}

TEST(DriveMapTest, TheLongestHostDirectoryHoldsAPath) {
  DriveMap m = DriveMap::parse("C=/srv/fido;D=/srv/fido/d;R=/");
  std::string rest;
  EXPECT_EQ(m.driveHolding("/srv/fido/d/MAIL", &rest), 'D');
  EXPECT_EQ(rest, "MAIL");
  // A match must end at a component boundary: "/srv/fido/dx" merely starts with D's directory, so
  // C holds it, with "dx" left over.
  EXPECT_EQ(m.driveHolding("/srv/fido/dx", &rest), 'C');
  EXPECT_EQ(rest, "dx");
  EXPECT_EQ(m.driveHolding("/srv/fido", &rest), 'C');
  EXPECT_EQ(rest, "");
  EXPECT_EQ(m.driveHolding("/etc/x", &rest), 'R');
  EXPECT_EQ(rest, "etc/x");
  EXPECT_FALSE(DriveMap::parse("C=/srv").driveHolding("/srvx", nullptr).has_value());
}

TEST(EnvironmentTest, DirectoryListsSplitAtSemicolonAndColon) {
  using V = std::vector<std::string>;
  EXPECT_EQ(splitDirectoryList(testEnv(), "C:\\FIDO;D:\\GE"), (V{"C:\\FIDO", "D:\\GE"}));
  EXPECT_EQ(splitDirectoryList(testEnv(), "/usr/bin:/bin"), (V{"//usr/bin", "//bin"}));
  EXPECT_EQ(splitDirectoryList(testEnv(), "C:\\FIDO;/srv/x:D:\\Y"),
            (V{"C:\\FIDO", "//srv/x", "D:\\Y"}));
  EXPECT_EQ(splitDirectoryList(testEnv(), "C:"), (V{"C:"}));
  // A colon after a single letter that begins an entry belongs to a drive; after "AB" it
  // separates, which leaves "C:D" whole.
  EXPECT_EQ(splitDirectoryList(testEnv(), "AB:C:D"), (V{"AB", "C:D"}));
  EXPECT_EQ(splitDirectoryList(testEnv(), ";;x;:"), (V{"x"}));
  EXPECT_EQ(splitDirectoryList(testEnv(), ""), V{});
}

TEST(EnvironmentTest, HostDirectoriesInAListAreTheirDrivesPathsOrTheHostsOwn) {
  using V = std::vector<std::string>;
  // The mapping must be in place before the split, which turns the host paths below into drive
  // paths. C's own directory becomes "C:\\" with its backslash, as a bare "C:" is not rooted.
  const norvask::testing::ScopedDriveMap drives{{'C', "/srv/fido/c"}, {'D', "/mnt/d"}};
  EXPECT_EQ(
      splitDirectoryList(testEnv(),
                         "/srv/fido/c/norvask;/srv/fido/c;/mnt/d/x/../y/;/usr/local/bin;//already"),
      (V{"C:\\norvask", "C:\\", "D:\\y", "//usr/local/bin", "//already"}));
}

}  // namespace
}  // namespace norvask::platform
