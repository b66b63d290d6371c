#include "fileio/file_helpers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "fileio_fixture.h"
#include "support/test_env.h"

using norvask::testing::testEnv;

namespace norvask {
namespace {

using norvask::testing::ScopedTempDir;
using norvask::testing::ScopedWorkingDir;

class FileHelpersTest : public DriveCTest {
 protected:
  FileHelpersTest() {
    c_.writeFile("Mail/17.msg", "x");
    c_.writeFile("Mail/empty", "");
    c_.writeFile("Mail/.hidden", "h");
    c_.makeDir("Mail/Sub.Dir");
    mkfifo(c_.sub("Mail/fifo").c_str(), 0600);
  }
};

TEST_F(FileHelpersTest, ExistenceOpenabilityAndSize) {
  struct Case {
    const char* name;
    bool exists;
    bool openable;
    int32_t size;
  };
  const Case cases[] = {
      {"C:\\MAIL\\17.MSG", true, true, 1},
      {"c:\\mail\\17.Msg", true, true, 1},
      {"C:\\MAIL\\EMPTY", true, true, 0},
      {"C:\\MAIL\\.HIDDEN", true, true, 1},
      {"C:\\MAIL\\SUB.DIR", false, false, 0},  // a directory: only its entry
      {"C:\\MAIL\\FIFO", false, false, 0},     // a special file is "system", never opened
      {"C:\\MAIL\\18.MSG", false, false, -1},
      {"C:\\NONE\\18.MSG", false, false, -1},
      {"Q:\\X", false, false, -1},
      {"C:\\MAIL\\Nul", true, true, 0},
      {"C:\\MAIL\\SUB.DIR\\NUL", true, true, 0},
      {"C:\\NONE\\NUL", false, false, -1},
      {"C:\\MAIL\\*.MSG", true, false, 1},  // a pattern that matches
      {"C:\\MAIL\\*.JHR", false, false, -1},
      {"", false, false, -1},  // no name, no entry
  };
  ScopedWorkingDir cwd(c_.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fileExists(testEnv(), c.name), c.exists);
    EXPECT_EQ(canOpenFile(testEnv(), c.name, kOpenReadDenyNone), c.openable);
    EXPECT_EQ(fileSizeOf(testEnv(), c.name), c.size);
  }
}

TEST_F(FileHelpersTest, CanOpenFileHonoursTheModeItIsGiven) {
  // The kernel refuses to open the file for writing, as it refuses a
  // read-only file to anyone but root; the fault layer refuses it to root too.
  c_.writeFile("RO.DAT", "r");
  std::filesystem::permissions(c_.path() / "RO.DAT", std::filesystem::perms::owner_read);
  faults_.refuseWritableOpens("RO.DAT", EACCES);
  EXPECT_TRUE(canOpenFile(testEnv(), "C:\\RO.DAT", kOpenReadDenyNone));
  EXPECT_FALSE(canOpenFile(testEnv(), "C:\\RO.DAT", kOpenReadWriteDenyNone));
}

TEST_F(FileHelpersTest, SearchAlongADirectoryList) {
  c_.writeFile("GE/SETUP.NV", "ge");
  c_.writeFile("BIN/setup.nv", "bin");
  c_.writeFile("BIN/only.bin", "bin");
  c_.makeDir("DIRS/SETUP.NV");  // a directory of that name is no hit
  ScopedTempDir outside("outside");
  outside.writeFile("Conf/setup.nv", "host");

  struct Case {
    const char* cwd;  // relative to C's directory, nullptr: outside
    const char* name;
    const char* list;
    std::string expected;
  };
  const Case cases[] = {
      {"", "SETUP.NV", "C:\\GE;C:\\BIN", "C:\\GE\\SETUP.NV"},
      {"", "setup.nv", "C:\\DIRS;C:\\BIN\\;C:\\GE", "C:\\BIN\\SETUP.NV"},
      {"", "ONLY.BIN", "C:\\GE:C:\\BIN", "C:\\BIN\\ONLY.BIN"},  // ':' separates too
      {"BIN", "setup.nv", "C:\\GE", "C:\\BIN\\SETUP.NV"},       // the current directory first
      {"BIN", "SETUP.NV", "C:", "C:\\BIN\\SETUP.NV"},           // current dir first
      {"GE", "only.bin", "C:;C:\\BIN", "C:\\BIN\\ONLY.BIN"},
      {"", "NONE", "C:\\GE;C:\\BIN", ""},
      {"", "SETUP.NV", "", ""},
      {"", "SETUP.NV", "Q:\\X;C:\\GE", "C:\\GE\\SETUP.NV"},  // unmapped entries are skipped
      {nullptr, "setup.nv", "Conf", outside.sub("Conf/setup.nv")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " in " + c.list);
    ScopedWorkingDir cwd(c.cwd ? c_.path() / c.cwd : outside.path());
    EXPECT_EQ(searchFile(testEnv(), c.name, c.list).str(), c.expected);
  }
  {
    // 'C:' joins without a '\': "C:NAME" is the name in C's current directory.
    ScopedWorkingDir cwd(c_.path() / "BIN");
    EXPECT_EQ(searchFile(testEnv(), "ONLY.BIN", "C:").str(), "C:\\BIN\\ONLY.BIN");
    EXPECT_EQ(searchFile(testEnv(), "ONLY.BIN", "X").str(), "C:\\BIN\\ONLY.BIN");
  }
}

TEST_F(FileHelpersTest, OpenBySearchBindsAndOpensTheHit) {
  c_.writeFile("GE/AREAFILE.GE", "areas");
  DosFile f;
  ASSERT_EQ(bindFile(f, "C:\\UNTOUCHED"), 0);
  EXPECT_FALSE(openBySearch(testEnv(), f, "C:\\MAIL", "AREAFILE.GE", 2));
  EXPECT_EQ(f.name().str(), "C:\\UNTOUCHED");
  EXPECT_TRUE(openBySearch(testEnv(), f, "C:\\MAIL;C:\\GE", "areafile.ge", 2));
  EXPECT_EQ(f.name().str(), "C:\\GE\\AREAFILE.GE");
  EXPECT_TRUE(f.isOpen());
  EXPECT_EQ(f.recordSize(), 1);
}

TEST_F(FileHelpersTest, MakePathCreatesWhatIsMissing) {
  c_.makeDir("A");
  c_.writeFile("F/FILE", "in the way");
  struct Case {
    const char* path;
    bool result;
    const char* created;  // host path below C that must be a directory afterwards
  };
  const Case cases[] = {
      {"C:\\A\\B", true, "A/B"},
      {"C:\\a\\b\\", true, "A/B"},  // the same, ending in '\'
      {"C:\\A\\X", true, "A/X"},    // one-letter last component
      {"C:\\N1\\N2\\N3", true, "N1/N2/N3"},
      {"C:\\F\\FILE\\SUB", false, nullptr},  // an inner file: the next creation fails
      {"C:\\F\\FILE", true, nullptr},        // the last component is a file: counts as present
      {"Q:\\A", false, nullptr},
      {"C:\\", true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(makePath(testEnv(), c.path) == 0, c.result);
    if (c.created) {
      EXPECT_TRUE(std::filesystem::is_directory(c_.path() / c.created));
    }
  }
  ScopedWorkingDir cwd(c_.path() / "A");
  EXPECT_EQ(makePath(testEnv(), "REL\\SUB"), 0);
  EXPECT_TRUE(std::filesystem::is_directory(c_.path() / "A/REL/SUB"));
  // Existing directories in another case are entered, not made again.
  EXPECT_EQ(makePath(testEnv(), "C:\\MAIL\\SUB.DIR\\NEW"), 0);
  EXPECT_TRUE(std::filesystem::is_directory(c_.path() / "Mail/Sub.Dir/NEW"));
  EXPECT_FALSE(std::filesystem::exists(c_.path() / "MAIL"));
}

TEST_F(FileHelpersTest, EnsureDirectoryMakesTheWholePath) {
  EXPECT_TRUE(ensureDirectory(testEnv(), "C:\\NETMAIL\\NEW"));
  EXPECT_TRUE(std::filesystem::is_directory(c_.path() / "NETMAIL/NEW"));
  EXPECT_TRUE(ensureDirectory(testEnv(), "C:\\netmail\\new\\"));
  EXPECT_TRUE(ensureDirectory(testEnv(), "c:\\Mail"));  // 'Mail' entered as 'MAIL'
  EXPECT_FALSE(std::filesystem::exists(c_.path() / "MAIL"));
  EXPECT_TRUE(ensureDirectory(testEnv(), "C:\\"));
  EXPECT_FALSE(ensureDirectory(testEnv(), "C:\\MAIL\\17.MSG\\X"));
  EXPECT_FALSE(ensureDirectory(testEnv(), "Q:\\MAIL"));
  ScopedWorkingDir cwd(c_.path() / "Mail");
  EXPECT_TRUE(ensureDirectory(testEnv(), "ECHO"));
  EXPECT_TRUE(std::filesystem::is_directory(c_.path() / "Mail/ECHO"));
}

TEST_F(FileHelpersTest, TempFileNameIsUnusedAndLeavesNothing) {
  Text name = tempFileName(testEnv(), "C:\\MAIL");
  ASSERT_TRUE(name.startsWith("C:\\MAIL\\"));
  EXPECT_EQ(name.length(), 8u + 8u);
  EXPECT_FALSE(fileExists(testEnv(), name));
  EXPECT_NE(tempFileName(testEnv(), "C:\\MAIL\\"), name);
  EXPECT_TRUE(tempFileName(testEnv(), "C:\\NONE").empty());
  Text host = tempFileName(testEnv(), Text(c_.sub("Mail")));
  EXPECT_EQ(host.substr(0, host.length() - 8).str(), c_.sub("Mail") + "/");
  ScopedWorkingDir cwd(c_.path() / "Mail");
  Text here = tempFileName(testEnv(), "");
  EXPECT_EQ(here.length(), 8u);
  EXPECT_FALSE(fileExists(testEnv(), here));
  // The caller creates the file itself afterwards.
  EXPECT_EQ(writeFile(testEnv(), name, "m", 1), 0);
  EXPECT_TRUE(fileExists(testEnv(), name));
}

TEST_F(FileHelpersTest, ListingByPatternSeesFilesOnly) {
  c_.writeFile("Mail/2.MSG", "x");
  c_.writeFile("Mail/10.Msg", "x");
  using V = std::vector<Text>;
  EXPECT_EQ(listDirectory(testEnv(), "C:\\MAIL\\*.MSG"), (V{"10.Msg", "17.msg", "2.MSG"}));
  EXPECT_EQ(listDirectory(testEnv(), "C:\\MAIL\\*.*").size(), 5u);  // no directory, no FIFO
  EXPECT_EQ(listDirectory(testEnv(), "C:\\NONE\\*.MSG"), V{});
  // A file made by another program after a listing is seen by the next one.
  c_.writeFile("Mail/3.msg", "x");
  EXPECT_EQ(listDirectory(testEnv(), "C:\\mail\\*.msg").size(), 4u);
}

TEST_F(FileHelpersTest, VisitingByPatternSeesFilesOnlyAndNothingElse) {
  c_.writeFile("Mail/2.MSG", "x");
  c_.writeFile("Mail/10.Msg", "x");
  std::vector<std::string> names;
  const auto collect = [&names](std::string_view name) { names.emplace_back(name); };
  ASSERT_TRUE(visitDirectoryFiles(testEnv(), "C:\\MAIL\\*.MSG", collect));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"10.Msg", "17.msg", "2.MSG"}));
  names.clear();
  ASSERT_TRUE(visitDirectoryFiles(testEnv(), "C:\\mail\\*.*", collect));
  EXPECT_EQ(names.size(), listDirectory(testEnv(), "C:\\MAIL\\*.*").size());
  EXPECT_FALSE(visitDirectoryFiles(testEnv(), "C:\\NONE\\*.MSG", collect));
}

TEST_F(FileHelpersTest, AFileRemovedByAnotherProgramAfterItWasListed) {
  // fileExists trusts the listing; the operations that then find the file
  // gone answer as for a missing file, or create it where they create one.
  c_.writeFile("Mail/gone.dat", "0123456789");
  const Text name("C:\\MAIL\\GONE.DAT");
  ASSERT_TRUE(fileExists(testEnv(), name));
  std::filesystem::remove(c_.path() / "Mail/gone.dat");
  EXPECT_TRUE(fileExists(testEnv(), name));
  char buf[4];
  EXPECT_EQ(readFileAt(testEnv(), name, buf, 4, 0), kErrNoSuchFile);
  EXPECT_FALSE(fileExists(testEnv(), name));

  c_.writeFile("Mail/gone.dat", "0123456789");
  ASSERT_TRUE(fileExists(testEnv(), name));
  std::filesystem::remove(c_.path() / "Mail/gone.dat");
  EXPECT_EQ(writeFileAt(testEnv(), name, "ab", 2, 0), 0);
  EXPECT_EQ(c_.readFile("Mail/GONE.DAT"), "ab");
}

TEST_F(FileHelpersTest, ProblemsAreExplainedForDiagnostics) {
  EXPECT_NE(explainPathProblem(testEnv(), "D:\\GECHO\\SETUP.GE").find("drive D: is not mapped"),
            std::string::npos);
  EXPECT_EQ(explainPathProblem(testEnv(), "C:\\MAIL\\17.MSG"), "");
}

}  // namespace
}  // namespace norvask
