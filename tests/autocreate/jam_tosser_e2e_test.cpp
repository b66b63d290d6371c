// SCAN over a JAM bad-echo board that a real JAM tosser wrote: Debian's
// crashmail tosses packets made by its crashwrite for areas it does not
// know into its bad area, a JAM base, which is then GEcho's bad-echo board.
// The test is skipped where the two programs are not installed
// (scripts/setup tries to install them).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "autocreate/jam_e2e_fixture.h"

namespace norvask::testing {
namespace {

namespace fs = std::filesystem;
using namespace jam_e2e;

constexpr const char* kBoardPath = "C:\\GECHO\\BADJAM";

// The program's path along PATH, nothing when it is not there.
std::optional<std::string> onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "";
  for (std::size_t from = 0; from <= dirs.size();) {
    std::size_t end = dirs.find(':', from);
    if (end == std::string::npos) end = dirs.size();
    const fs::path candidate = fs::path(dirs.substr(from, end - from)) / program;
    if (end > from && fs::exists(candidate)) return candidate.string();
    from = end + 1;
  }
  return std::nullopt;
}

void putText(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
}

TEST(JamTosserE2eTest, ABadAreaCrashmailWroteIsScannedAsTheJamBadEchoBoard) {
  const std::optional<std::string> crashmail = onPath("crashmail");
  const std::optional<std::string> crashwrite = onPath("crashwrite");
  if (!crashmail || !crashwrite) GTEST_SKIP() << "crashmail and crashwrite are not installed";

  ScanSystem system;
  system.areas[0].record = jamBadEchoRecord(0, kBoardPath);
  system.config.areaTemplate = areaRecord("", BaseType::kJam, 0, "C:\\JAM\\");
  system.write();
  const fs::path work = system.makeDir("TOSSER");
  for (const char* dir : {"IN", "OUT", "TMP", "PKT"}) fs::create_directories(work / dir);
  putText(work / "text.txt", "Hello from the net.\nAREA:NOT.FIRST\n");
  struct Posted {
    const char* area;
    const char* from;
  };
  const Posted posted[] = {{"FIDO.DEV-NEWS", "2:5020/2"}, {"NET.TALK", "2:5020/3"}};
  for (const Posted& p : posted) {
    const ProcessResult w =
        runProcess(*crashwrite,
                   {"DIR", (work / "IN").string(), "FROMNAME", "A. Writer", "FROMADDR", p.from,
                    "TONAME", "All", "SUBJECT", "Hello", "AREA", p.area, "TEXT",
                    (work / "text.txt").string(), "ORIGIN", "Far system"},
                   {}, {}, 30000, work.string());
    ASSERT_EQ(w.exitCode, 0) << w.out << w.err;
  }
  const std::string prefs =
      "SYSOP \"Sysop\"\n"
      "LOGFILE \"" +
      (work / "crashmail.log").string() +
      "\"\n"
      "DEFAULTZONE 2\n"
      "INBOUND \"" +
      (work / "IN").string() +
      "\"\n"
      "OUTBOUND \"" +
      (work / "OUT").string() +
      "\"\n"
      "TEMPDIR \"" +
      (work / "TMP").string() +
      "\"\n"
      "CREATEPKTDIR \"" +
      (work / "TMP").string() +
      "\"\n"
      "PACKETDIR \"" +
      (work / "PKT").string() +
      "\"\n"
      "AKA 2:5020/1\n"
      "NODE 2:5020/2 \"\" \"\"\n"
      "NODE 2:5020/3 \"\" \"\"\n"
      "AREA \"BAD\" 2:5020/1 JAM \"" +
      hostPath(system, kBoardPath).string() + "\"\n";
  putText(work / "crashmail.prefs", prefs);
  const ProcessResult t = runProcess(*crashmail,
                                     {"SETTINGS", (work / "crashmail.prefs").string(), "TOSSDIR",
                                      (work / "IN").string(), "NOSECURITY"},
                                     {}, {}, 60000, work.string());
  ASSERT_EQ(t.exitCode, 0) << t.out << t.err;
  const std::optional<JamReadBase> board = readJamBase(hostPath(system, kBoardPath));
  ASSERT_TRUE(board.has_value()) << t.out;
  ASSERT_EQ(board->messages.size(), 2u) << t.out;

  EXPECT_TRUE(board->faults.empty());
  const auto before = filesBelow(system.path("GECHO"));

  const ProcessResult r = runScan(system);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Both messages are walked (the tosser names the files in lower case) and
  // each gives the tag of its first AREA: line of the text. The tosser puts
  // its own "PKTORIG:" line after it where GEcho puts "FROM: ", so the
  // sender read from that line is no allowed node and nothing is created.
  const std::vector<std::string> processed = logTextsStartingWith(system, "Processing AREA:");
  ASSERT_EQ(processed.size(), 2u);
  EXPECT_TRUE(processed[0].starts_with("Processing AREA:FIDO.DEV-NEWS from ")) << processed[0];
  EXPECT_TRUE(processed[1].starts_with("Processing AREA:NET.TALK from ")) << processed[1];
  EXPECT_EQ(logTextsStartingWith(system, "\xC0\xC4 Don`t allowed auto-creation").size(), 2u);
  EXPECT_EQ(readAreaFile(system).size(), 1u);
  EXPECT_EQ(filesBelow(system.path("GECHO")), before);
}

}  // namespace
}  // namespace norvask::testing
