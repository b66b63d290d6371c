// norvask-setup as a sysop runs it: a sample system, its SETUP.NV shown as
// text, one value edited, the file made again, and Norvask running on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/ge_system.h"
#include "support/temp_dir.h"
#include "util/le_coding.h"

namespace norvask::testing {
namespace {

namespace fs = std::filesystem;

// Runs the built norvask-setup as a child process, so the tests see just what a user gets: exit
// code, standard output, standard error and files.
class SetupToolE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so no test tries to start a program
    // without a path.
    if (exe_.empty()) GTEST_SKIP() << "norvask-setup is not built";
  }
  ProcessResult run(const std::vector<std::string>& args, const fs::path& cwd = {}) const {
    return runProcess(exe_, args, {}, {}, 60000, cwd.string());
  }

  const std::string exe_ = NORVASK_SETUP_EXE;
};

TEST_F(SetupToolE2eTest, ShowEditMakeKeepsEveryOtherByteAndNorvaskRunsOnIt) {
  ScopedTempDir dir("setup-tool");
  const fs::path root = dir.path() / "new" / "system";  // made by sample
  ASSERT_EQ(run({"sample", root.string()}).exitCode, 0);
  const fs::path work = root / "NORVASK";
  const Bytes before = readBytes(work / "SETUP.NV");

  const ProcessResult shown = run({"show"}, work);  // SETUP.NV of the working directory
  ASSERT_EQ(shown.exitCode, 0) << shown.err;
  EXPECT_EQ(shown.err, "");
  // The line ends on both sides make this match the whole line, not a longer name that ends in
  // lineWidth or a number that begins with 79.
  const std::string from = "\nlineWidth = 79\n";
  std::string text = shown.out;
  const std::size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << text;
  text.replace(at, from.size(), "\nlineWidth = 132\n");
  dir.writeFile("setup.txt", text);

  // With no FILE given, make writes to SETUP.NV in the working directory, as show reads from
  // there.
  const ProcessResult made = run({"make", dir.sub("setup.txt")}, work);
  ASSERT_EQ(made.exitCode, 0) << made.err;
  const Bytes after = readBytes(work / "SETUP.NV");
  // Must stop the test on failure, since the loop below reads both files at the same positions.
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(ToolConfig::decodeFrom(after).lineWidth, 132);
  EXPECT_EQ(getLe32(after, ToolConfig::kOffCrc), ToolConfig::computeCrc(after));
  // Going from 79 to 132 changes one byte, as both values fit in the low byte of the field. A
  // value above 255 would change the next byte too and fail here. The loop ends before the CRC,
  // which has to differ and is checked above.
  for (std::size_t i = 0; i < ToolConfig::kOffCrc; ++i) {
    if (i != ToolConfig::kOffLineWidth) {
      EXPECT_EQ(after[i], before[i]) << "byte " << i;
    }
  }

  // Norvask refuses a setup whose CRC fails, so this run shows that it accepts the file make
  // wrote.
  const ProcessResult scan = runNorvask(
      work, {"SCAN"}, {{"NORVASK_DRIVES", "C=" + root.string()}, {"GE", ""}, {"PATH", ""}});
  EXPECT_EQ(scan.exitCode, 1) << scan.err;  // areas created

  // The text of the new file is the edited text.
  const ProcessResult again = run({"show", (work / "SETUP.NV").string()});
  EXPECT_EQ(again.out, text);
}

TEST_F(SetupToolE2eTest, AnErrorNamesTheTextItsLineAndTheFieldAndLeavesTheFileAlone) {
  ScopedTempDir dir("setup-tool-error");
  ASSERT_EQ(run({"sample", dir.str()}).exitCode, 0);
  const fs::path file = dir.path() / "NORVASK" / "SETUP.NV";
  const Bytes before = readBytes(file);
  std::string text = run({"show", file.string()}).out;
  const std::size_t at = text.find("\nlineWidth = 79\n");
  ASSERT_NE(at, std::string::npos);
  // 16 is the length of the line searched for, with the line end before it and the one after it.
  text.replace(at, 16, "\nlineWidth = wide\n");
  const std::size_t line =
      2 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + at, '\n'));
  dir.writeFile("bad.txt", text);

  const ProcessResult r = run({"make", dir.sub("bad.txt"), file.string()});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "norvask-setup: " + dir.sub("bad.txt") + ":" + std::to_string(line) +
                       ": lineWidth: expected a number from 0 to 65535, not \"wide\"\n");
  EXPECT_EQ(readBytes(file), before);

  // A file that is no SETUP.NV is not written over.
  const fs::path areaFile = dir.path() / "GECHO" / "AREAFILE.GE";
  const Bytes areas = readBytes(areaFile);
  dir.writeFile("good.txt", run({"show", file.string()}).out);
  // The text is a good one, so the refusal can only come from the target file.
  const ProcessResult refused = run({"make", dir.sub("good.txt"), areaFile.string()});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("is not a SETUP.NV"), std::string::npos) << refused.err;
  EXPECT_EQ(readBytes(areaFile), areas);

  // A damaged file is shown all the same, with a warning; a short one is not.
  Bytes damaged = before;
  // One flipped bit is enough to fail the CRC. Byte 100 lies outside lineWidth, which must still
  // show as 79.
  damaged[100] ^= std::byte{1};
  writeBytes(dir.path() / "DAMAGED.NV", damaged);
  const ProcessResult warned = run({"show", dir.sub("DAMAGED.NV")});
  EXPECT_EQ(warned.exitCode, 0);
  EXPECT_NE(warned.out.find("lineWidth = 79\n"), std::string::npos);
  EXPECT_EQ(warned.err, "norvask-setup: warning: " + dir.sub("DAMAGED.NV") +
                            " fails its CRC check; Norvask refuses it until it is made again\n");
  // One byte less than the record needs, the nearest length that has to be refused.
  damaged.resize(6148);
  writeBytes(dir.path() / "SHORT.NV", damaged);
  const ProcessResult shortFile = run({"show", dir.sub("SHORT.NV")});
  EXPECT_EQ(shortFile.exitCode, 1);
  EXPECT_EQ(shortFile.out, "");
  EXPECT_NE(shortFile.err.find("holds 6148 bytes; a SETUP.NV has 6149"), std::string::npos);

  // A longer file keeps what follows the record.
  Bytes longer = before;
  longer.insert(longer.end(), {std::byte{1}, std::byte{2}, std::byte{3}});
  writeBytes(dir.path() / "LONG.NV", longer);
  EXPECT_EQ(run({"make", dir.sub("good.txt"), dir.sub("LONG.NV")}).exitCode, 0);
  // The text came from the same setup, so the record and its CRC come out as they were, and the
  // three added bytes must survive behind them.
  EXPECT_EQ(readBytes(dir.path() / "LONG.NV"), longer);

  // A new file needs no base.
  const ProcessResult fresh = run({"make", dir.sub("good.txt"), dir.sub("FRESH.NV")});
  EXPECT_EQ(fresh.exitCode, 0) << fresh.err;
  // Compares the shown text, not the bytes, so it covers just what the text carries.
  EXPECT_EQ(run({"show", dir.sub("FRESH.NV")}).out, run({"show", file.string()}).out);
}

TEST_F(SetupToolE2eTest, HelpAndBadArguments) {
  const ProcessResult help = run({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("norvask-setup make TEXT [FILE]"), std::string::npos) << help.out;
  EXPECT_EQ(help.err, "");
  // Wrong arguments give 2, while a command that was understood but failed gives 1. The first
  // entry is a call without arguments, and --help is accepted only on its own.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {}, {"make"}, {"show", "a", "b"}, {"sample"}, {"frobnicate"}, {"--help", "x"}}) {
    const ProcessResult r = run(args);
    EXPECT_EQ(r.exitCode, 2) << ::testing::PrintToString(args);
    EXPECT_NE(r.err.find("Usage:"), std::string::npos);
    EXPECT_EQ(r.out, "");
  }
  // The word at fault comes first.
  EXPECT_EQ(run({"frobnicate"}).err.rfind("norvask-setup: unknown command 'frobnicate'\n", 0), 0u);
  // rfind from position 0 can match only at the start, so a result of 0 means the message begins
  // with this text.
  EXPECT_EQ(run({"show", "a", "b"}).err.rfind("norvask-setup: show takes [FILE]\n", 0), 0u);
  EXPECT_EQ(run({"check", "x"}).err.rfind("norvask-setup: check takes no arguments\n", 0), 0u);
  ScopedTempDir dir("setup-tool-help");
  const ProcessResult missing = run({"show"}, dir.path());
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.err, "norvask-setup: cannot read SETUP.NV\n");
}

}  // namespace
}  // namespace norvask::testing
