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
#include "fileio/file_services.h"
#include "msgbase/hudson/hudson_message_base.h"
#include "platform/console.h"
#include "platform/linux_system_calls.h"
#include "scan_fixture.h"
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

InProcessScan scanWithFault(uint64_t n, int err, ScanSystem& system) {
  return scanInProcess(system, [&](FaultSystemCalls& f) { f.failNth(std::nullopt, n, err); });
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

TEST(HudsonFaultLoopTest, EveryFailingCallOfAScanLeavesTheHudsonBaseWholeAndItsCountersRight) {
  const std::set<int> documented{0, 1, 200, 201, 202, 203, 204};
  for (int err : {EIO, ENOSPC, EACCES}) {
    uint64_t n = 1;
    for (;; ++n) {
      SCOPED_TRACE("errno " + std::to_string(err) + ", call " + std::to_string(n));
      ScanSystem system;
      arrange(system);
      const RawBase before = readBaseFiles(system.path(kBaseDir));
      const InProcessScan o = scanWithFault(n, err, system);
      const RawBase after = readBaseFiles(system.path(kBaseDir));
      if (!o.injected) {
        EXPECT_EQ(o.code, 1);  // no fault left to inject: the area is made and announced
        EXPECT_EQ(after.headers.size(), before.headers.size() + kHudsonHeaderSize);
        break;
      }
      SCOPED_TRACE("failed call kind " + std::to_string(o.call) + " " + o.path + ", exit " +
                   std::to_string(o.code));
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
    }
    EXPECT_GT(n, 40u);  // the loop went through the run
  }
}

// The store of an echomail message marked for export, as the announcement
// makes it but listed in ECHOMAIL.BBS, with each of its calls failing in
// turn: the message and its export entry are stored whole, or the base and
// the list are as they were, and the lock is given back either way.
TEST(HudsonFaultLoopTest, EveryFailingCallOfAStoreLeavesTheMessageAndItsExportEntryWholeOrGone) {
  for (uint64_t n = 1;; ++n) {
    SCOPED_TRACE("call " + std::to_string(n));
    ScopedTempDir tmp("hudson-store");
    const RawBase before = encodeBase({message(1, 5, "Welcome.\r")});
    writeBaseFiles(tmp.path() / "HUDSON", before);
    const std::string listBefore = le16Bytes(7);  // a message of another program waits
    tmp.writeFile("HUDSON/ECHOMAIL.BBS", listBefore);

    platform::LinuxSystemCalls real;
    FaultSystemCalls faults(real);
    FileLayer files(faults);
    faults.useFakeClock();
    ScopedDriveMap drives{{'M', tmp.str()}};
    HudsonMessageBase base;
    base.setPath("005M:\\HUDSON");
    ASSERT_EQ(base.open(), 0);
    base.setMailType(kMailTypeEcho);
    base.startNewMessage();
    base.setFromName("Norvask 1.06");
    base.setToName("All");
    base.setEchoed(true);
    base.writeLine("New areas.");
    faults.failNth(std::nullopt, n, EIO);
    const uint16_t status = base.writeMessage();
    const bool injected = faults.injected();
    faults.clearFaults();
    EXPECT_FALSE(base.isLocked());

    const RawBase after = readBaseFiles(tmp.path() / "HUDSON");
    const std::string list = tmp.readFile("HUDSON/ECHOMAIL.BBS");
    const bool stored = after.headers.size() > before.headers.size();
    expectConsistent(after);
    if (stored) {
      EXPECT_TRUE(status == 0 || status == HudsonMessageBase::kLockFailed) << status;
      EXPECT_EQ(headerAt(after.headers, 1).number, 2);
      EXPECT_EQ(list, listBefore + le16Bytes(1));  // header record 1
    } else {
      EXPECT_NE(status, 0);
      EXPECT_EQ(after.info, before.info);
      EXPECT_EQ(after.text, before.text);
      EXPECT_EQ(list, listBefore);
    }
    // The next store takes the next number, none twice.
    base.startNewMessage();
    base.writeLine("Again.");
    EXPECT_EQ(base.writeMessage(), 0);
    EXPECT_EQ(base.msgNumber(), stored ? 3 : 2);
    expectConsistent(readBaseFiles(tmp.path() / "HUDSON"));
    base.close();
    if (!injected) {
      EXPECT_EQ(status, 0);
      EXPECT_GT(n, 10u);  // the loop went through the store
      break;
    }
  }
}

}  // namespace
}  // namespace norvask::testing
