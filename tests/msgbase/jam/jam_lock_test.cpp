// The base lock between processes: a holder of byte 0 of the .JHR file
// (open-file-description and classic record locks) makes writeMessage wait,
// or fail with 5 and write nothing; two processes storing at once lose
// nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fileio/dos_file.h"
#include "jam_fixture.h"
#include "jam_writer_helper.h"
#include "msgbase/jam/jam_records.h"
#include "support/child_process.h"
#include "support/lock_helper.h"

namespace norvask::testing {
namespace {

using namespace jam;
using Clock = std::chrono::steady_clock;

class JamLockTest : public JamTest, public ::testing::WithParamInterface<const char*> {
 protected:
  JamLockTest()
      : savedRetries_(testEnv().retries().tries), savedWait_(testEnv().retries().lockWaitMs) {}
  // The retry settings belong to the Env all tests of the process share, so they are put back for
  // the tests that follow.
  ~JamLockTest() override {
    testEnv().retries().tries = savedRetries_;
    testEnv().retries().lockWaitMs = savedWait_;
  }

  std::string hostHeaderFile() const { return tmp_.sub("JAM/AREA.JHR"); }

  // The lock is taken by a child process, since a process does not conflict with its own classic
  // record locks. Waiting for "locked" makes sure that the byte is held when this returns. With a
  // negative releaseAfterMs no time is passed on, and the child holds the lock until it is told to
  // release it.
  std::unique_ptr<ChildProcess> holder(const char* kind, int releaseAfterMs = -1) {
    std::vector<std::string> args{kLockHolderSwitch, hostHeaderFile(), "0", "1", kind};
    if (releaseAfterMs >= 0) args.push_back(std::to_string(releaseAfterMs));
    auto child = std::make_unique<ChildProcess>(selfExecutable(), args);
    std::string line;
    EXPECT_TRUE(child->readLine(line, 10000));
    EXPECT_EQ(line, "locked");
    return child;
  }

  // Asks from another process as well, for the same reason, and returns the first line of the
  // answer, "free" or "held".
  std::string probe() {
    const ProcessResult result = runProcess(
        selfExecutable(), {kLockHolderSwitch, hostHeaderFile(), "0", "1", "probe"}, {}, {}, 10000);
    return result.out.substr(0, result.out.find('\n'));
  }

  static void compose(JamMessageBase& base, const char* to) {
    base.setMailType(1);
    base.startNewMessage();
    base.setToName(to);
    base.writeLine("text");
  }

  uint16_t savedRetries_;
  uint16_t savedWait_;
};

TEST_P(JamLockTest, WriteMessageWaitsForTheHolder) {
  auto base = createdBase();
  // 40 tries with waits of 50 ms give about two seconds of patience, well beyond the 300 ms the
  // holder keeps the lock.
  testEnv().retries().tries = 40;
  testEnv().retries().lockWaitMs = 50;
  auto child = holder(GetParam(), 300);
  compose(*base, "All");
  const auto start = Clock::now();
  EXPECT_EQ(base->writeMessage(), 0);
  // The bound is half the holding time because the holder's 300 ms may already be running while
  // its answer is read and the message composed, before `start` is taken.
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(150));
  EXPECT_EQ(base->msgNumber(), 1);
  EXPECT_EQ(readLe32(file(".JHR"), 12), 1u);
  EXPECT_EQ(probe(), "free");
}

TEST_P(JamLockTest, WriteMessageGivesUpWith5AndWritesNothing) {
  auto base = createdBase();
  store(*base, "First", {"one"});
  const std::string files[] = {file(".JHR"), file(".JDT"), file(".JDX")};
  // Three short waits, so the store gives up soon; this holder has no release time and cannot let
  // go by itself.
  testEnv().retries().tries = 3;
  testEnv().retries().lockWaitMs = 20;
  auto child = holder(GetParam());
  compose(*base, "All");
  EXPECT_EQ(base->writeMessage(), 5);
  EXPECT_EQ(file(".JHR"), files[0]);
  EXPECT_EQ(file(".JDT"), files[1]);
  EXPECT_EQ(file(".JDX"), files[2]);
  // A lock that was not obtained must not be counted, or a later unlock would act on a lock nobody
  // holds.
  EXPECT_EQ(base->lockCount(), 0);
  base->seekFirst(1);
  base->readHeader();
  base->deleteMessage();  // gives up as well
  EXPECT_EQ(file(".JDX"), files[2]);
  // Once the holder lets go, the same composition is stored.
  ASSERT_TRUE(child->writeLine("release"));
  std::string line;
  // The answer is awaited before storing again. The number 2 that follows shows that the failed
  // attempt used up none.
  ASSERT_TRUE(child->readLine(line, 10000));
  EXPECT_EQ(base->writeMessage(), 0);
  EXPECT_EQ(base->msgNumber(), 2);
}

INSTANTIATE_TEST_SUITE_P(Kinds, JamLockTest, ::testing::Values("ofd", "posix"));

class JamLockNestingTest : public JamTest {};

TEST_F(JamLockNestingTest, OnlyTheOuterLockTakesTheByteAndReadsTheHeaderInfo) {
  auto base = createdBase();
  std::string jhr = file(".JHR");
  jhr.replace(12, 4, le32(7));  // another program stored seven messages
  putFile(".JHR", jhr);
  const auto probe = [this] {
    const ProcessResult r =
        runProcess(selfExecutable(),
                   {kLockHolderSwitch, tmp_.sub("JAM/AREA.JHR"), "0", "1", "probe"}, {}, {}, 10000);
    return r.out.substr(0, r.out.find('\n'));
  };
  // The count still comes from the time the base was opened; only taking the lock brings in the 7
  // now in the file.
  EXPECT_EQ(base->activeCount(), 0);
  ASSERT_TRUE(base->lock());
  EXPECT_EQ(base->activeCount(), 7);
  EXPECT_EQ(probe(), "held");
  // Changed while the lock is held, purely to show which calls touch the header info: the inner
  // lock keeps 7 in memory, the inner unlock leaves 9 in the file, and the outer unlock writes 7
  // over it.
  jhr.replace(12, 4, le32(9));
  putFile(".JHR", jhr);
  ASSERT_TRUE(base->lock());
  EXPECT_EQ(base->activeCount(), 7);  // not read again
  EXPECT_EQ(base->lockCount(), 2);
  EXPECT_TRUE(base->unlock());
  EXPECT_EQ(probe(), "held");
  EXPECT_EQ(readLe32(file(".JHR"), 12), 9u);  // not written yet
  EXPECT_TRUE(base->unlock());
  EXPECT_EQ(probe(), "free");
  EXPECT_EQ(readLe32(file(".JHR"), 12), 7u);  // written back
  // An unlock without a matching lock answers false.
  EXPECT_FALSE(base->unlock());
}

TEST_F(JamLockNestingTest, TwoProcessesStoringAtOnceLoseNothing) {
  { auto base = createdBase(); }
  constexpr int kEach = 1000;
  // drives_ maps M: only inside this process, so the writers get the same mapping through their
  // environment.
  const std::vector<std::string> env{"NORVASK_DRIVES=M=" + tmp_.str()};
  ChildProcess a(selfExecutable(), {kJamWriterSwitch, kBase, std::to_string(kEach), "Alpha"}, env);
  ChildProcess b(selfExecutable(), {kJamWriterSwitch, kBase, std::to_string(kEach), "Beta"}, env);
  std::string line;
  ASSERT_TRUE(a.readLine(line, 60000));
  ASSERT_EQ(line, "ready");
  ASSERT_TRUE(b.readLine(line, 60000));
  ASSERT_EQ(line, "ready");
  // Both start while the base is locked, so both are waiting for the lock
  // when it is released.
  ChildProcess lockHolder(selfExecutable(),
                          {kLockHolderSwitch, tmp_.sub("JAM/AREA.JHR"), "0", "1", "ofd"});
  ASSERT_TRUE(lockHolder.readLine(line, 10000));
  ASSERT_EQ(line, "locked");
  a.writeLine("go");
  b.writeLine("go");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  lockHolder.writeLine("release");
  ASSERT_TRUE(a.readLine(line, 120000));
  EXPECT_EQ(line, "stored");
  ASSERT_TRUE(b.readLine(line, 120000));
  EXPECT_EQ(line, "stored");

  auto base = openBase(true);
  EXPECT_EQ(base->highestMsgNumber(), 2 * kEach);
  EXPECT_EQ(base->activeCount(), 2 * kEach);
  EXPECT_EQ(base->headerInfo().modCounter, static_cast<uint32_t>(2 * kEach));
  std::set<std::string> names;
  std::map<std::string, int> lastOf;
  std::string previousTag;
  int switches = 0;
  int32_t expectedNumber = 0;
  int32_t textEnd = 0;
  for (base->seekFirst(1); base->seekFound(); base->seekNext()) {
    const std::vector<std::string> lines = bodyLines(*base);
    ++expectedNumber;
    EXPECT_EQ(base->msgNumber(), expectedNumber);
    // Each text must begin exactly where the one before it ended. An overlap or a gap between the
    // two writers would show here, and the comparison with the size of the .JDT at the end covers
    // the tail.
    EXPECT_EQ(base->header().textOffset, textEnd);  // texts follow one another
    textEnd += base->header().textLength;
    ASSERT_EQ(lines.size(), 1u);
    // Each message carries its writer's tag and counter both as the name and as the text, so a
    // header joined to the other writer's text would not match.
    EXPECT_EQ(lines[0], base->toName().str());
    names.insert(lines[0]);
    // Each writer's messages keep their order.
    const std::string tag = lines[0].substr(0, lines[0].find(' '));
    const int i = std::stoi(lines[0].substr(lines[0].find(' ') + 1));
    // A new entry of the map starts at 0, so the first message of each writer has to be 1, and
    // each later one exactly one more than the last.
    EXPECT_EQ(i, lastOf[tag] + 1);
    if (!previousTag.empty() && tag != previousTag) ++switches;
    previousTag = tag;
    lastOf[tag] = i;
  }
  // A set drops repeats, so its size shows that no message was stored twice in place of another.
  EXPECT_EQ(names.size(), static_cast<std::size_t>(2 * kEach));
  EXPECT_GE(switches, 1);
  EXPECT_EQ(textEnd, static_cast<int32_t>(file(".JDT").size()));
}

}  // namespace
}  // namespace norvask::testing
