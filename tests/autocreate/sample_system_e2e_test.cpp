// The newcomer's first run: norvask-setup writes the sample system, and a
// SCAN in it creates the new areas of its bad-echo board.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "autocreate/scan_fixture.h"
#include "support/temp_dir.h"

namespace norvask::testing {
namespace {

namespace fs = std::filesystem;

TEST(SampleSystemE2eTest, ScanOnTheSampleSystemCreatesItsThreeNewAreasAndRefusesOne) {
  const std::string setupExe = NORVASK_SETUP_EXE;
  if (setupExe.empty()) GTEST_SKIP() << "norvask-setup is not built";
  ScopedTempDir dir("sample-system");
  const ProcessResult made = runProcess(setupExe, {"sample", dir.str()});
  ASSERT_EQ(made.exitCode, 0) << made.err;

  const std::map<std::string, std::string> env = {
      {"NORVASK_DRIVES", "C=" + dir.str()}, {"GE", ""}, {"PATH", ""}};
  const ProcessResult r = runNorvask(dir.path() / "NORVASK", {"SCAN"}, env);
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_EQ(r.err, "");

  const std::string log = readText(dir.path() / "NORVASK" / "NORVASK.LOG");
  EXPECT_NE(log.find("Created new areas: 3\r\n"), std::string::npos) << log;
  for (const char* tag : {"FIDO.NEWS", "LINUX.TALK", "RETRO.COMPUTING"}) {
    EXPECT_NE(log.find(std::string("Processing AREA:") + tag + " from "), std::string::npos) << tag;
  }
  EXPECT_NE(log.find("Processing AREA:SPAM.ZONE from 2:451/66\r\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("Processing AREA:FIDO.SYSOP"), std::string::npos) << log;
  // The sample's NORVASK.CFG refuses *.WAREZ.
  EXPECT_NE(log.find("Processing AREA:FREE.WAREZ from 2:450/1\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Area FREE.WAREZ refused by NORVASK.CFG (Refuse *.WAREZ), not created\r\n"),
            std::string::npos)
      << log;

  const CrLfLines defs = readCrLfLines(dir.path() / "GOLDED" / "AREADEF.CFG");
  ASSERT_EQ(defs.lines.size(), 3u);
  // Its echo list describes two of the new areas; the third has the
  // template's description.
  EXPECT_TRUE(defs.lines[0].starts_with("AreaDef FIDO.NEWS       \"The weekly news of the net\" "))
      << defs.lines[0];
  EXPECT_TRUE(
      defs.lines[1].starts_with("AreaDef LINUX.TALK      \"Running FidoNet software on Linux\" "))
      << defs.lines[1];
  EXPECT_TRUE(defs.lines[2].starts_with("AreaDef RETRO.COMPUTING \"Created ")) << defs.lines[2];
  EXPECT_EQ(fs::exists(dir.path() / "FIDO" / "ECHO" / "FREEWARE"), false);
  EXPECT_EQ(msgFilesIn(dir.path() / "FIDO" / "NETMAIL").size(), 1u);
}

}  // namespace
}  // namespace norvask::testing
