// A SCAN of a Hudson bad-echo board that creates an area and announces it in
// another board of the same base, run in this process once for every system
// call it makes, with that call failing: each run ends with a documented
// exit code, and the base is left as other programs need it: its files agree
// in record count, its counters count its live messages, no message number
// is given out twice, and the announcement is either stored whole or not at
// all.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <set>
#include <string>

#include "driver/program.h"
#include "msgbase/hudson/hudson_message_base.h"
#include "platform/console.h"
#include "platform/linux_system_calls.h"
#include "scan_fixture.h"
#include "support/fault_loop.h"
#include "support/fault_system_calls.h"
#include "support/hudson_files.h"
#include "support/temp_dir.h"
#include "support/temp_dir_drives.h"

namespace norvask::testing {
namespace {

constexpr const char* kBaseDir = "GECHO/MSGBASE";

// A system whose bad-echo board is board 42 of C:\GECHO\MSGBASE\, holding
// one message that creates an area, with board 5 of the base as the
// announce area, which holds a message already.
void arrange(ScanSystem& system) {
  system.setup = defaultHostSetup(3, 42);
  AreaRecord board = areaRecord("BADECHO", BaseType::kHudson, 42);
  board.areaKind = AreaRecord::kKindBadEcho;
  system.areas[0].record = board;
  system.addArea(areaRecord("LOCAL.ANNOUNCE", BaseType::kHudson, 5));
  system.config.announceArea.areaNumber = 5;
  system.config.areaTemplate = areaRecord("", BaseType::kPassthru, 0);
  system.write();
  RawMessage welcome = message(1, 5, "Welcome.\r");
  RawMessage echo = message(2, 42, "AREA:FAULT.AREA\rHello.\r");
  echo.origNode = 2;  // 2:5020/2, the allowed node
  writeBaseFiles(system.path(kBaseDir), encodeBase({welcome, echo}));
}

// What other programs rely on in a base: the per-message files agree, the
// text file holds whole blocks and every header's blocks, the counters count
// the live index records, numbers are unique and not above highNumber.
void expectConsistent(const RawBase& b) {
  ASSERT_EQ(b.info.size(), kHudsonInfoSize);
  ASSERT_EQ(b.headers.size() % kHudsonHeaderSize, 0u);
  const std::size_t records = b.headers.size() / kHudsonHeaderSize;
  ASSERT_EQ(b.index.size(), records * kHudsonIndexSize);
  ASSERT_EQ(b.names.size(), records * kHudsonNameSize);
  ASSERT_EQ(b.text.size() % kHudsonBlockSize, 0u);
  const std::size_t blocks = b.text.size() / kHudsonBlockSize;

  std::array<uint16_t, 200> live{};
  uint16_t total = 0;
  std::set<uint16_t> numbers;
  for (std::size_t r = 0; r < records; ++r) {
    SCOPED_TRACE("record " + std::to_string(r));
    const StoredHeader h = headerAt(b.headers, r);
    EXPECT_LE(std::size_t{h.startBlock} + h.blockCount, blocks);
    EXPECT_TRUE(numbers.insert(h.number).second) << "number " << h.number << " twice";
    EXPECT_LE(h.number, le16(b.info, 2));
    const uint16_t indexNumber = le16(b.index, r * kHudsonIndexSize);
    const auto board = static_cast<uint8_t>(b.index[r * kHudsonIndexSize + 2]);
    EXPECT_EQ(board, h.board);
    if (indexNumber == 65535) continue;
    EXPECT_EQ(indexNumber, h.number);
    ++total;
    if (board >= 1 && board <= 200) ++live[board - 1];
  }
  EXPECT_EQ(b.info, rawInfo(1, le16(b.info, 2), total, live));
}

// An arranged system with its base as it was before the run.
struct ArrangedScan {
  ScanSystem system;
  RawBase before;
};

TEST(HudsonFaultLoopTest, EveryFailingCallOfAScanLeavesTheHudsonBaseWholeAndItsCountersRight) {
  const std::set<int> documented{0, 1, 200, 201, 202, 203, 204};
  const auto prepare = [](ArrangedScan& s) {
    arrange(s.system);
    s.before = readBaseFiles(s.system.path(kBaseDir));
  };
  const auto scan = [](ArrangedScan& s, uint64_t n, int err) {
    return scanInProcess(s.system, failingNth(n, err));
  };
  const auto check = [&](const ArrangedScan& s, const InProcessScan& o) {
    const RawBase& before = s.before;
    const RawBase after = readBaseFiles(s.system.path(kBaseDir));
    if (!o.injected) {
      EXPECT_EQ(o.code, 1);  // no fault left to inject: the area is made and announced
      EXPECT_EQ(after.headers.size(), before.headers.size() + kHudsonHeaderSize);
      return;
    }
    EXPECT_TRUE(documented.count(o.code)) << o.code;
    expectConsistent(after);
    // The messages that were there stay as they were.
    EXPECT_EQ(after.headers.substr(0, before.headers.size()), before.headers);
    EXPECT_EQ(after.index.substr(0, before.index.size()), before.index);
    EXPECT_EQ(after.names.substr(0, before.names.size()), before.names);
    EXPECT_EQ(after.text.substr(0, before.text.size()), before.text);
    const std::size_t added = (after.headers.size() - before.headers.size()) / kHudsonHeaderSize;
    EXPECT_LE(added, 1u);
    if (added == 0) {
      EXPECT_EQ(after.info, before.info);
    }
  };
  for (const FailedCalls& f :
       failEveryCallInTurn<ArrangedScan>({EIO, ENOSPC, EACCES}, prepare, scan, check)) {
    EXPECT_GE(f.calls, 40u) << f.err;  // the loop went through the run
  }
}

// A Hudson base holding one message and an export list holding another
// program's entry, opened through a fault layer on a fake clock, with an
// echomail message composed and ready to be stored.
struct ComposedStore {
  ScopedTempDir tmp{"hudson-store"};
  RawBase before = encodeBase({message(1, 5, "Welcome.\r")});
  std::string listBefore = le16Bytes(7);  // a message of another program waits
  platform::LinuxSystemCalls real;
  FaultSystemCalls faults{real};
  norvask::testing::TestEnv files{faults};
  ScopedDriveMap drives{{'M', tmp.str()}};
  HudsonMessageBase base{files};
};

// What a store with a failing call answered.
struct StoreResult {
  uint16_t status = 0;
  bool injected = false;
};

// The store of an echomail message marked for export, as the announcement
// makes it but listed in ECHOMAIL.BBS, with each of its calls failing in
// turn: the message and its export entry are stored whole, or the base and
// the list are as they were, and the lock is given back either way.
TEST(HudsonFaultLoopTest, EveryFailingCallOfAStoreLeavesTheMessageAndItsExportEntryWholeOrGone) {
  const auto compose = [](ComposedStore& s) {
    writeBaseFiles(s.tmp.path() / "HUDSON", s.before);
    s.tmp.writeFile("HUDSON/ECHOMAIL.BBS", s.listBefore);
    s.faults.useFakeClock();
    s.base.setPath("005M:\\HUDSON");
    ASSERT_EQ(s.base.open(), 0);
    s.base.setMailType(kMailTypeEcho);
    s.base.startNewMessage();
    s.base.setFromName("Norvask 1.06");
    s.base.setToName("All");
    s.base.setEchoed(true);
    s.base.writeLine("New areas.");
  };
  const auto store = [](ComposedStore& s, uint64_t n, int err) {
    s.faults.failNth(std::nullopt, n, err);
    StoreResult result;
    result.status = s.base.writeMessage();
    result.injected = s.faults.injected();
    s.faults.clearFaults();
    return result;
  };
  const auto check = [](ComposedStore& s, const StoreResult& r) {
    const uint16_t status = r.status;
    HudsonMessageBase& base = s.base;
    EXPECT_FALSE(base.isLocked());

    const RawBase after = readBaseFiles(s.tmp.path() / "HUDSON");
    const std::string list = s.tmp.readFile("HUDSON/ECHOMAIL.BBS");
    const bool stored = after.headers.size() > s.before.headers.size();
    expectConsistent(after);
    if (stored) {
      EXPECT_TRUE(status == 0 || status == HudsonMessageBase::kLockFailed) << status;
      EXPECT_EQ(headerAt(after.headers, 1).number, 2);
      EXPECT_EQ(list, s.listBefore + le16Bytes(1));  // header record 1
    } else {
      EXPECT_NE(status, 0);
      EXPECT_EQ(after.info, s.before.info);
      EXPECT_EQ(after.text, s.before.text);
      EXPECT_EQ(list, s.listBefore);
    }
    // The next store takes the next number, none twice.
    base.startNewMessage();
    base.writeLine("Again.");
    EXPECT_EQ(base.writeMessage(), 0);
    EXPECT_EQ(base.msgNumber(), stored ? 3 : 2);
    expectConsistent(readBaseFiles(s.tmp.path() / "HUDSON"));
    base.close();
    if (!r.injected) {
      EXPECT_EQ(status, 0);
    }
  };
  for (const FailedCalls& f : failEveryCallInTurn<ComposedStore>({EIO}, compose, store, check)) {
    EXPECT_GE(f.calls, 10u);  // the loop went through the store
  }
}

}  // namespace
}  // namespace norvask::testing
