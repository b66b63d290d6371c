// The base lock between processes: a store waits for another process's lock
// and succeeds when it is released, or fails after the retries with the base
// unchanged; two processes storing at the same time get consecutive numbers
// and counters that add up.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "hudson_fixture.h"
#include "hudson_writer_helper.h"
#include "msgbase/hudson/hudson_message_base.h"
#include "support/child_process.h"
#include "support/lock_helper.h"

namespace norvask {
namespace {

using Clock = std::chrono::steady_clock;
using testing::ChildProcess;
using testing::le16;
using testing::message;

class HudsonLockTest : public testing::HudsonFixture {
 protected:
  // Starts a process that holds byte 406 of MSGINFO.BBS and returns once it has reported the lock.
  // With a delay the helper is told to release after that many milliseconds; without one it holds
  // on until the test writes "release" to it.
  std::unique_ptr<ChildProcess> holder(const char* kind, int releaseAfterMs = -1) {
    std::vector<std::string> args{testing::kLockHolderSwitch, hostFile("MSGINFO.BBS"), "406", "1",
                                  kind};
    if (releaseAfterMs >= 0) args.push_back(std::to_string(releaseAfterMs));
    auto child = std::make_unique<ChildProcess>(testing::selfExecutable(), args);
    std::string line;
    EXPECT_TRUE(child->readLine(line, 10000));
    EXPECT_EQ(line, "locked");
    return child;
  }

  // Begins an echo message on an open base and leaves writeMessage to the caller. Marking it
  // echoed is what puts its record into ECHOMAIL.BBS, which the tests check.
  static void compose(HudsonMessageBase& base, const char* text) {
    base.setMailType(kMailTypeEcho);
    base.startNewMessage();
    base.setEchoed(true);
    base.writeLine(text);
  }
};

TEST_F(HudsonLockTest, AStoreWaitsForAnotherProcessesLockAndSucceedsWhenItIsReleased) {
  for (const char* kind : {"ofd", "posix"}) {
    SCOPED_TRACE(kind);
    writeBase({message(1, 1, "a")});
    // The list left by the first round would otherwise add an entry to what the second round
    // compares.
    std::filesystem::remove(hostFile("ECHOMAIL.BBS"));
    auto child = holder(kind, 300);
    // 200 tries of 20 ms allow about four seconds, well beyond the 300 ms the helper holds the
    // lock.
    shortenRetries(200, 20);
    auto base = makeBase(1);
    compose(*base, "waited");
    const auto start = Clock::now();
    EXPECT_EQ(base->writeMessage(), 0);
    // The bound is below 300 ms because the helper's delay is already running while the base is
    // opened and the message composed, before the clock starts.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(200));
    EXPECT_EQ(base->msgNumber(), 2);
    EXPECT_EQ(le16(fileBytes("MSGINFO.BBS"), 2), 2);
    EXPECT_EQ(fileBytes("MSGHDR.BBS").size(), 2u * 187u);
    // ECHOMAIL.BBS lists record positions counted from 0, not message numbers: message 2 is record
    // 1.
    EXPECT_EQ(fileBytes("ECHOMAIL.BBS"), testing::le16Bytes(1));
  }
}

// After a refused store the same object must still be usable: once the holder lets go, a newly
// composed message is stored under number 3, so the failed attempt used up no number.
TEST_F(HudsonLockTest, AStoreFailsAfterTheRetriesAndLeavesTheBaseAsItWas) {
  for (const char* kind : {"ofd", "posix"}) {
    SCOPED_TRACE(kind);
    writeBase({message(1, 1, "a"), message(2, 2, "b")});
    std::filesystem::remove(hostFile("ECHOMAIL.BBS"));
    const testing::RawBase before = readBase();
    auto child = holder(kind);
    shortenRetries(4, 5);
    auto base = makeBase(1);
    compose(*base, "refused");
    EXPECT_EQ(base->writeMessage(), HudsonMessageBase::kLockFailed);
    EXPECT_FALSE(base->isLocked());
    const testing::RawBase after = readBase();
    EXPECT_EQ(after.info, before.info);
    EXPECT_EQ(after.index, before.index);
    EXPECT_EQ(after.names, before.names);
    EXPECT_EQ(after.headers, before.headers);
    EXPECT_EQ(after.text, before.text);
    EXPECT_FALSE(tmp_.exists("HUDSON/ECHOMAIL.BBS"));
    // Deleting needs the lock too. The call returns no status, so the unchanged counters are the
    // evidence that it did nothing.
    base->seekFirst(1);
    base->readHeader();
    base->deleteMessage();  // refused the same way
    EXPECT_EQ(readBase().info, before.info);

    ASSERT_TRUE(child->writeLine("release"));
    std::string line;
    // Waiting for the answer makes sure the byte is free before the next store, which would
    // otherwise give up after its four short tries.
    ASSERT_TRUE(child->readLine(line, 10000));
    ASSERT_EQ(line, "released");
    compose(*base, "now");
    EXPECT_EQ(base->writeMessage(), 0);
    EXPECT_EQ(base->msgNumber(), 3);
  }
}

TEST_F(HudsonLockTest, TwoProcessesStoringAtOnceGetConsecutiveNumbersAndCountersThatAddUp) {
  writeBase({message(1, 5, "first")});
  constexpr int kEach = 40;
  // The writers are separate processes and learn where M: lies from this variable, so that both
  // open the same temporary base.
  const std::vector<std::string> env{std::string(platform::kDrivesVariable) + "=M=" + tmp_.str()};
  std::vector<std::unique_ptr<ChildProcess>> writers;
  for (const char* board : {"003", "004"}) {
    writers.push_back(std::make_unique<ChildProcess>(
        testing::selfExecutable(),
        std::vector<std::string>{testing::kHudsonWriterSwitch, std::string(board) + kDir,
                                 std::to_string(kEach)},
        env));
    std::string line;
    ASSERT_TRUE(writers.back()->readLine(line, 10000));
    ASSERT_EQ(line, "ready");
  }
  // Both writers have reported ready by now, so neither spends its stores while the other is still
  // starting up.
  for (auto& w : writers) ASSERT_TRUE(w->writeLine("go"));
  std::vector<int> numbers;
  for (auto& w : writers) {
    std::string line;
    int previous = 0;
    while (w->readLine(line, 30000) && line != "done") {
      ASSERT_EQ(line.find("failed"), std::string::npos) << line;
      const int n = std::stoi(line);
      // Numbers within one writer must rise, though not by one, since the other writer takes
      // numbers in between.
      EXPECT_GT(n, previous);
      previous = n;
      numbers.push_back(n);
    }
    EXPECT_EQ(line, "done");
    EXPECT_EQ(w->wait(10000), 0);
  }
  std::sort(numbers.begin(), numbers.end());
  std::vector<int> expected;
  // Message 1 was there before, so 80 stores must give exactly 2 to 81. A number given out twice
  // or skipped breaks the comparison of the sorted lists.
  for (int n = 2; n <= 1 + 2 * kEach; ++n) expected.push_back(n);
  EXPECT_EQ(numbers, expected);

  // The files agree with each other and with the counters.
  const testing::RawBase b = readBase();
  constexpr std::size_t kRecords = 1 + 2 * kEach;
  EXPECT_EQ(le16(b.info, 2), kRecords);
  EXPECT_EQ(le16(b.info, 4), kRecords);
  // Boards 3, 4 and 5 have their counters at offsets 10, 12 and 14; the 1 belongs to the message
  // written at the start.
  EXPECT_EQ(le16(b.info, 6 + 2 * 2), kEach);
  EXPECT_EQ(le16(b.info, 6 + 2 * 3), kEach);
  EXPECT_EQ(le16(b.info, 6 + 2 * 4), 1);
  ASSERT_EQ(b.headers.size(), kRecords * 187);
  ASSERT_EQ(b.index.size(), kRecords * 3);
  ASSERT_EQ(b.names.size(), kRecords * 36);
  ASSERT_EQ(b.text.size(), kRecords * 256);
  std::set<uint16_t> blocks;
  for (std::size_t r = 0; r < kRecords; ++r) {
    // Record r of the header file and of the index must describe the same message: same number,
    // and same board, at byte 26 of the header and byte 2 of the index record.
    EXPECT_EQ(le16(b.headers, r * 187), le16(b.index, r * 3));
    EXPECT_EQ(b.headers[r * 187 + 26], b.index[r * 3 + 2]);
    blocks.insert(le16(b.headers, r * 187 + 8));
  }
  EXPECT_EQ(blocks.size(), kRecords);  // every message has its own text block
  const std::string list = fileBytes("ECHOMAIL.BBS");
  ASSERT_EQ(list.size(), 2 * kEach * 2u);
  std::set<uint16_t> listed;
  for (std::size_t i = 0; i < list.size(); i += 2) listed.insert(le16(list, i));
  // 80 different entries with lowest 1 and highest 80 can only be each new record once. Record 0
  // is the first message, which wasn't stored by a writer.
  EXPECT_EQ(listed.size(), 2u * kEach);
  EXPECT_EQ(*listed.begin(), 1);
  EXPECT_EQ(*listed.rbegin(), 2 * kEach);
}

}  // namespace
}  // namespace norvask
