// The store of a new *.MSG message under faults and kills: a store that
// fails at any system call answers the error and leaves neither a message
// nor a temporary file; a run killed between any two calls leaves no
// message or the whole one, and no file but those whose names the Env's
// notes heard of before they were made.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "msgbase/fido/fido_message_base.h"
#include "platform/env.h"
#include "platform/linux_system_calls.h"
#include "support/fault_loop.h"
#include "support/fault_system_calls.h"
#include "support/temp_dir.h"
#include "support/temp_dir_drives.h"
#include "support/test_env.h"

namespace norvask {
namespace {

using testing::Call;
using testing::FaultSystemCalls;
using testing::ScopedDriveMap;
using testing::ScopedTempDir;
using testing::TestEnv;

constexpr const char* kBase = "M:\\NET";

// The names the notes heard of, as host paths.
class RecordedNotes final : public platform::TempFileNotes {
 public:
  void aboutToMake(const std::string& hostPath) override { names.insert(hostPath); }
  std::set<std::string> names;
};

// A board NET holding message 1 (another program's), on drive M:, with
// the clock fixed so that two stores give the same bytes.
struct Board {
  Board() {
    tmp.makeDir("NET");
    tmp.writeFile("NET/1.MSG", std::string(190, '\0') + "old\r" + std::string(1, '\0'));
    faults.fixLocalTime({2024, 5, 10, 14, 42, 46});
    files.env().setTempFileNotes(&notes);
  }

  std::vector<std::string> entries() const { return tmp.entryNames("NET"); }

  ScopedTempDir tmp{"fidostore"};
  RecordedNotes notes;
  platform::LinuxSystemCalls real;
  FaultSystemCalls faults{real};
  TestEnv files{faults};
  ScopedDriveMap drives{{'M', tmp.str()}};
};

// Composes a message that spills over the base's 4000-byte window, so that
// it is written in several pieces, and stores it. `arm` runs once the base
// is open, before the message is begun.
template <class Arm>
uint16_t storeLongMessage(Board& board, Arm arm, int32_t& number) {
  FidoMessageBase base(board.files.env());
  base.setPath(kBase);
  if (base.open() != 0) return 0xFFFF;
  arm();
  base.setMailType(kMailTypeNet);
  base.startNewMessage();
  base.setFromName("Norvask");
  base.setToName("Sysop");
  base.setSubject("New areas");
  base.setOrigAddress({2, 5020, 1, 0});
  base.setDestAddress({2, 5020, 1, 0});
  base.setDateText("05-10-24");
  base.setTimeText("14:42");
  for (int line = 0; line < 90; ++line) base.writeLine(Text(std::string(70, 'a' + line % 26)));
  const uint16_t status = base.writeMessage();
  number = base.msgNumber();
  return status;
}

std::string wholeMessage() {
  Board board;
  int32_t number = 0;
  EXPECT_EQ(storeLongMessage(
                board, [] {}, number),
            0);
  EXPECT_EQ(number, 2);
  const std::string bytes = board.tmp.readFile("NET/2.MSG");
  EXPECT_GT(bytes.size(), FidoMessageBase::kBufferSize + 1000u);
  return bytes;
}

TEST(FidoStoreTest, AStoreFailingAtAnyCallAnswersTheErrorAndLeavesNoFile) {
  const std::string whole = wholeMessage();
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  struct Outcome {
    bool injected = false;
    int call = 0;  // the failed call, named in the checks' messages
    std::string path;
    int code = 0;  // writeMessage's status
    uint16_t status = 0;
    int32_t number = 0;
  };
  int failedStores = 0;
  const auto failed = testing::failEveryCallInTurn<Board>(
      {EIO, ENOSPC}, [](Board&) {},
      [](Board& board, uint64_t n, int err) {
        Outcome out;
        out.status = storeLongMessage(
            board, [&] { testing::failingNth(n, err)(board.faults); }, out.number);
        out.injected = board.faults.injected();
        out.call = static_cast<int>(board.faults.injectedCall());
        out.path = board.faults.injectedPath();
        out.code = out.status;
        board.faults.clearFaults();
        return out;
      },
      [&](Board& board, const Outcome& out) {
        if (out.status == 0) {
          EXPECT_EQ(out.number, 2);
          EXPECT_EQ(board.entries(), (std::vector<std::string>{"1.MSG", "2.MSG"}));
          EXPECT_EQ(board.tmp.readFile("NET/2.MSG"), whole) << "stored, so whole";
        } else {
          ++failedStores;
          EXPECT_EQ(out.number, 0) << "no number for a message not stored";
          // A file is left only where its removal was the call that failed,
          // and its name was noted before it was made.
          std::vector<std::string> expected = {"1.MSG"};
          const std::filesystem::path left(out.path);
          if (out.call == static_cast<int>(Call::kUnlink) && board.notes.names.count(out.path)) {
            expected.push_back(left.filename().string());
            std::sort(expected.begin(), expected.end());
          }
          EXPECT_EQ(board.entries(), expected);
        }
      });
  ASSERT_EQ(failed.size(), 2u);
  for (const auto& f : failed) EXPECT_GT(f.calls, 10u) << f.err;
  EXPECT_GT(failedStores, 10);
}

TEST(FidoStoreTest, AKillBetweenAnyTwoCallsLeavesNoMessageOrTheWholeOne) {
  const std::string whole = wholeMessage();
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  Board board;
  const std::filesystem::path dir = board.tmp.path() / "NET";
  int states = 0;
  int withTempFile = 0;
  // What the disk holds at each moment: what a kill then would leave.
  const auto look = [&] {
    ++states;
    for (const std::string& name : board.entries()) {
      if (name == "1.MSG") continue;
      if (name == "2.MSG") {
        EXPECT_EQ(board.tmp.readFile("NET/2.MSG"), whole) << "call " << states;
      } else {
        ++withTempFile;
        EXPECT_TRUE(board.notes.names.count((dir / name).string()))
            << name << " made before its name was noted, call " << states;
      }
    }
  };
  board.faults.beforeCall = [&](Call, const std::string&) { look(); };
  int32_t number = 0;
  EXPECT_EQ(storeLongMessage(
                board, [] {}, number),
            0);
  board.faults.beforeCall = nullptr;
  look();
  EXPECT_EQ(number, 2);
  EXPECT_GT(states, 10);
  EXPECT_GT(withTempFile, 0) << "the message is composed under another name";
  EXPECT_EQ(board.entries(), (std::vector<std::string>{"1.MSG", "2.MSG"}));
}

TEST(FidoStoreTest, AFailedRenameAnswersItsErrorAndLeavesNoTemporaryFile) {
  Board board;
  int32_t number = -1;
  const uint16_t status = storeLongMessage(
      board, [&] { board.faults.failPath("NET", EIO, Call::kRename); }, number);
  board.faults.clearFaults();
  EXPECT_NE(status, 0);
  EXPECT_EQ(number, 0);
  EXPECT_EQ(board.entries(), (std::vector<std::string>{"1.MSG"}));
}

}  // namespace
}  // namespace norvask
