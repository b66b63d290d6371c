// norvask-setup check and pending against the built executable on the
// sample system: what they say, their exit codes, and that they write
// nothing at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "support/child_process.h"
#include "support/ge_system.h"
#include "support/temp_dir.h"

namespace norvask::testing {
namespace {
namespace fs = std::filesystem;

// Every file below the directory with its bytes.
std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    files[e.path().string()] = e.is_regular_file() ? readText(e.path()) : "(directory)";
  }
  return files;
}

ProcessResult setupTool(const fs::path& root, const std::vector<std::string>& args,
                        const std::string& drives) {
  return runProcess(NORVASK_SETUP_EXE, args, {"NORVASK_DRIVES=" + drives, "GE=", "PATH="}, {},
                    60000, (root / "NORVASK").string());
}

TEST(SystemCheckE2eTest, CheckAndPendingOnTheSampleSayWhatAScanWouldDoAndWriteNothing) {
  ScopedTempDir dir("check");
  ASSERT_EQ(runProcess(NORVASK_SETUP_EXE, {"sample", dir.str()}).exitCode, 0);
  const std::string drives = "C=" + dir.str();
  const auto before = snapshot(dir.path());

  const ProcessResult check = setupTool(dir.path(), {"check"}, drives);
  EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
  EXPECT_NE(
      check.out.find("SETUP.NV C:\\NORVASK\\SETUP.NV (host " + dir.str() + "/NORVASK/SETUP.NV)"),
      std::string::npos)
      << check.out;
  EXPECT_NE(check.out.find("Bad-echo board Opus C:\\FIDO\\BADECHO\\, 7 messages"),
            std::string::npos)
      << check.out;
  EXPECT_NE(check.out.find("NORVASK.CFG C:\\NORVASK\\NORVASK.CFG (host " + dir.str() +
                           "/NORVASK/NORVASK.CFG)\n         EchoList C:\\NORVASK\\ECHOLIST.NA"),
            std::string::npos)
      << check.out;
  EXPECT_NE(check.out.find("A SCAN would start."), std::string::npos) << check.out;

  const ProcessResult pending = setupTool(dir.path(), {"pending"}, drives);
  EXPECT_EQ(pending.exitCode, 1) << pending.out << pending.err;
  for (const char* line :
       {"FIDO.NEWS from 2:450/1: create Opus area number 0 at C:\\FIDO\\ECHO\\FIDONEWS\\, "
        "description \"The weekly news of the net\" from C:\\NORVASK\\ECHOLIST.NA\n",
        "RETRO.COMPUTING from 2:450/1: create Opus area number 0 at C:\\FIDO\\ECHO\\RETROCOM\\, "
        "description \"Created ",
        "FREE.WAREZ from 2:450/1: refused by NORVASK.CFG (Refuse *.WAREZ), not created",
        "SPAM.ZONE from 2:451/66: sender not allowed, not created",
        "FIDO.SYSOP from 2:450/1: known (GEcho has the area)", "3 areas would be created."}) {
    EXPECT_NE(pending.out.find(line), std::string::npos) << line << "\n" << pending.out;
  }
  EXPECT_EQ(snapshot(dir.path()), before);

  // The SCAN then does what pending said.
  const ProcessResult scan =
      runProcess(NORVASK_EXE, {"SCAN"}, {"NORVASK_DRIVES=" + drives, "GE=", "PATH="}, {}, 60000,
                 (dir.path() / "NORVASK").string());
  EXPECT_EQ(scan.exitCode, 1) << scan.err;
  EXPECT_TRUE(fs::is_directory(dir.path() / "FIDO/ECHO/FIDONEWS"));
}

TEST(SystemCheckE2eTest, CheckNamesWhatIsMissingAndEndsWithTheScansCode) {
  ScopedTempDir dir("check");
  ASSERT_EQ(runProcess(NORVASK_SETUP_EXE, {"sample", dir.str()}).exitCode, 0);
  struct Case {
    const char* name;
    const char* drives;  // "" for the sample's
    const char* removed;
    int code;
    const char* said;
  };
  const Case cases[] = {
      {"bad drive entry", "C:/x", "", 200, "NORVASK_DRIVES entry \"C:/x\" cannot be read"},
      {"no SETUP.GE", "", "GECHO/SETUP.GE", 200, "PROBLEM  SETUP.GE: cannot find SETUP.GE"},
      {"no board", "", "FIDO/BADECHO", 201, "PROBLEM  bad-echo board"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (*c.removed != '\0')
      fs::rename(dir.path() / c.removed, dir.path() / (std::string(c.removed) + ".away"));
    const ProcessResult r =
        setupTool(dir.path(), {"check"}, *c.drives ? c.drives : "C=" + dir.str());
    EXPECT_EQ(r.exitCode, c.code) << r.out;
    EXPECT_NE(r.out.find(c.said), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("A SCAN would end with exit code " + std::to_string(c.code)),
              std::string::npos)
        << r.out;
    if (*c.removed != '\0')
      fs::rename(dir.path() / (std::string(c.removed) + ".away"), dir.path() / c.removed);
  }
}

}  // namespace
}  // namespace norvask::testing
