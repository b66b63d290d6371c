// A SCAN killed at random moments while it creates areas: GEcho's files stay
// loadable, every base made opens, and the next SCAN finishes the job with
// every area once and every record indexed.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "autocreate/scan_fixture.h"
#include "support/child_process.h"

namespace norvask::testing {
namespace {

TEST(CrashE2eTest, AScanKilledAnywhereIsFinishedByTheNextOne) {
  // The delays follow GoogleTest's seed, so the same seed draws the same delays. Where in the scan
  // a kill lands still depends on the machine's timing.
  std::mt19937 random(::testing::UnitTest::GetInstance()->random_seed());
  std::vector<std::string> tags;
  for (int i = 0; i < 25; ++i) tags.push_back("CRASH.AREA" + std::to_string(i));
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    ScanSystem system;
    system.useAreaDefFile();
    system.config.areaTemplate = areaRecord("", BaseType::kJam, 0, "C:\\JAM\\");
    std::vector<BoardMessage> board;
    for (const std::string& tag : tags) board.push_back(echoMessage(tag, kAllowed));
    system.writeWith(board);

    std::vector<std::string> env;
    for (const auto& [name, value] : system.environment()) env.push_back(name + "=" + value);
    // exec puts the scan in the shell's place, so the kill hits the scan itself and not a shell
    // that would leave it running.
    ChildProcess run(
        "/bin/sh",
        {"-c", "cd '" + system.workDir().string() + "' && exec " + NORVASK_EXE + " SCAN"}, env);
    ASSERT_TRUE(run.running());
    // Up to 30 ms. A short delay can kill the run before its first write and a long one can come
    // after its end; the checks below hold for both.
    std::this_thread::sleep_for(
        std::chrono::microseconds(std::uniform_int_distribution<int>(0, 30000)(random)));
    run.kill();

    const ProcessResult next = runScan(system);
    // 1 when this run still had areas to create, 0 when the killed one had left nothing to do.
    EXPECT_TRUE(next.exitCode == 0 || next.exitCode == 1) << next.err;
    const std::vector<StoredArea> records = readAreaFile(system);
    std::map<std::string, int> seen;
    for (const StoredArea& a : records) ++seen[a.record.tag.str()];
    // operator[] gives 0 for a tag without a record, so a lost area fails here just as a doubled
    // one does.
    for (const std::string& tag : tags) EXPECT_EQ(seen[tag], 1) << tag;
    const std::vector<AreaIndexEntry> index = readAreaIndex(system);
    std::set<uint32_t> offsets;
    for (const AreaIndexEntry& e : index) offsets.insert(e.recordOffset);
    EXPECT_EQ(index.size(), records.size());
    // Together with the equal sizes above this pairs records and entries: no record lacks its
    // entry and no entry is left over.
    for (const StoredArea& a : records) EXPECT_TRUE(offsets.count(a.offset)) << a.record.tag.str();
    for (const StoredArea& a : records) {
      if (a.record.baseType != static_cast<uint8_t>(BaseType::kJam)) continue;
      // For example C:\JAM\X becomes JAM\X, then JAM/X, and JAM/X.JHR is looked for below the
      // system's root.
      const std::string base = a.record.path.str().substr(3);  // below C:\ .
      std::string host = base;
      for (char& c : host) c = c == '\\' ? '/' : c;
      EXPECT_TRUE(std::filesystem::exists(system.path(host + ".JHR"))) << a.record.path.str();
    }
  }
}

}  // namespace
}  // namespace norvask::testing
