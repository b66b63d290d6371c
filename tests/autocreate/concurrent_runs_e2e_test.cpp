// Two SCANs of one system at the same time, and a run that finds the run
// lock held: one run at a time, nothing duplicated, nothing overwritten.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/area_file.h"
#include "scan_fixture.h"
#include "support/child_process.h"
#include "support/lock_helper.h"

namespace norvask::testing {
namespace {

// Each of the five rounds builds its own system, so one round's files can't hide a failure in
// another. How the two runs overlap is left to the scheduler, which is why the race is tried more
// than once.
TEST(ConcurrentRunsE2eTest, TwoRunsAtOnceMakeEveryAreaOnceAndKeepEveryLine) {
  for (int pair = 0; pair < 5; ++pair) {
    SCOPED_TRACE(pair);
    ScanSystem system;
    system.useAreaDefFile();
    system.config.areaTemplate = areaRecord("", BaseType::kFido, 0, "C:\\MSG\\");
    system.writeWith({echoMessage("FIRST.AREA", kAllowed), echoMessage("SECOND.AREA", kAllowed),
                      echoMessage("THIRD.AREA", kAllowed)});
    ProcessResult a, b;
    // Each thread writes its own result through a reference. Both joins must come before the first
    // read of a and b, or the checks would race with the runs.
    std::thread one([&] { a = runScan(system); });
    std::thread two([&] { b = runScan(system); });
    one.join();
    two.join();
    // The multiset leaves open which run got the lock first. The run that creates the areas exits
    // with 1 and the one that then finds nothing to do exits with 0, so {1, 0} and {0, 1} both
    // pass.
    EXPECT_EQ(std::multiset<int>({a.exitCode, b.exitCode}), (std::multiset<int>{0, 1}))
        << a.err << b.err;

    const std::vector<StoredArea> records = readAreaFile(system);
    std::vector<std::string> tags;
    for (const StoredArea& r : records) tags.push_back(r.record.tag.str());
    // Comparing whole vectors checks order as well as number: the bad-echo record first, then the
    // new areas in the order of the board's messages.
    EXPECT_EQ(tags,
              (std::vector<std::string>{"BADECHO", "FIRST.AREA", "SECOND.AREA", "THIRD.AREA"}));
    const std::vector<AreaIndexEntry> index = readAreaIndex(system);
    ASSERT_EQ(index.size(), records.size());
    // A set drops repeats, so equal sizes mean that no two index entries point at the same record.
    std::set<uint32_t> offsets;
    for (const AreaIndexEntry& e : index) offsets.insert(e.recordOffset);
    EXPECT_EQ(offsets.size(), index.size());

    const std::string defs = readText(system.areaDefFile());
    // One line for each of the three new tags. A second run that defined them again would raise
    // the count.
    EXPECT_EQ(std::count(defs.begin(), defs.end(), '\n'), 3) << defs;
    // Both runs' log lines are whole: two run headers, each line a log line.
    const std::string log = readText(system.logFile());
    std::size_t headers = 0;
    std::size_t at = 0;
    // Walks the log one CRLF-ended line at a time. A last line cut off before its CRLF gives npos
    // and stops the test.
    while (at < log.size()) {
      const std::size_t end = log.find("\r\n", at);
      ASSERT_NE(end, std::string::npos) << log;
      const std::string line = log.substr(at, end - at);
      if (line.starts_with("----------  ")) {
        ++headers;
      } else {
        // One character, a space, the time as hh:mm:ss, two spaces, then text without a line feed.
        // A line of one run broken into by the other would not fit.
        EXPECT_TRUE(std::regex_match(line, std::regex(". \\d\\d:\\d\\d:\\d\\d  [^\\n]*"))) << line;
      }
      at = end + 2;
    }
    EXPECT_EQ(headers, 2u);
  }
}

TEST(ConcurrentRunsE2eTest, ARunLockHeldThroughEveryRetryEndsWith201AndTouchesNothing) {
  ScanSystem system;
  system.config.areaTemplate = areaRecord("", BaseType::kFido, 0, "C:\\MSG\\");
  system.writeWith({echoMessage("NEW.AREA", kAllowed)});
  // The bytes are read before the scan starts, so the comparisons below show that the locked-out
  // run left both files as they were.
  const Bytes areaBefore = readBytes(system.areaFile());
  const Bytes indexBefore = readBytes(system.areaIndexFile());
  // Another run holds the run lock's byte of AREAFILE.GE.
  ChildProcess holder(selfExecutable(), {kLockHolderSwitch, system.areaFile().string(),
                                         std::to_string(kRunLockOffset), "1", "ofd"});
  std::string said;
  // The scan may start only after the child reports its lock; otherwise it could take the lock
  // first and create the area.
  ASSERT_TRUE(holder.readLine(said, 10000));
  ASSERT_EQ(said, "locked");
  const InProcessScan run = scanInProcess(system);
  EXPECT_EQ(run.code, 201);
  // 150 waits of 100 ms make 15000 ms in all.
  EXPECT_EQ(run.sleptMs, 150u * 100u);  // the usual retries, on the run's clock
  EXPECT_EQ(readBytes(system.areaFile()), areaBefore);
  EXPECT_EQ(readBytes(system.areaIndexFile()), indexBefore);
  EXPECT_FALSE(std::filesystem::exists(system.path("MSG/NEWAREA")));
  const std::vector<std::string> why = logTextsStartingWith(system, "another Norvask run");
  // Asserted before why[0] is read, and it also shows that the reason is logged once and not at
  // each retry.
  ASSERT_EQ(why.size(), 1u);
  EXPECT_NE(why[0].find("C:\\GECHO\\AREAFILE.GE"), std::string::npos) << why[0];
}

}  // namespace
}  // namespace norvask::testing
