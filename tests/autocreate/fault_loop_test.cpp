// A SCAN that creates one area, run in this process once for every system
// call it makes, with that call failing: each run ends with one of the
// documented exit codes, and AREAFILE.GE and AREAFILE.GEX are either as
// they were or hold whole records on their stride, each record of the new
// area with its index entry.
#include "support/fault_loop.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <set>
#include <string>

#include "msgbase/base_factory.h"
#include "scan_fixture.h"
#include "support/temp_dir_drives.h"
#include "support/test_env.h"

namespace norvask::testing {
namespace {

// A system whose bad-echo board holds one message that creates FAULT.AREA,
// with its area files as they were before the run.
struct OneNewArea {
  ScanSystem system;
  Bytes areaBefore;
  Bytes indexBefore;
};

TEST(FaultLoopTest, EveryFailingCallOfAScanEndsDocumentedAndLeavesTheAreaFilesWhole) {
  const std::set<int> documented{0, 1, 200, 201, 202, 203, 204};
  const auto arrange = [](OneNewArea& s) {
    s.system.writeWith({echoMessage("FAULT.AREA", kAllowed)});
    s.areaBefore = readBytes(s.system.areaFile());
    s.indexBefore = readBytes(s.system.areaIndexFile());
  };
  const auto scan = [](OneNewArea& s, uint64_t n, int err) {
    return scanInProcess(s.system, failingNth(n, err));
  };
  const auto check = [&](const OneNewArea& s, const InProcessScan& o) {
    if (!o.injected) {
      EXPECT_EQ(o.code, 1);  // no fault left to inject: the area is made
      return;
    }
    EXPECT_TRUE(documented.count(o.code)) << o.code;
    const Bytes area = readBytes(s.system.areaFile());
    const Bytes index = readBytes(s.system.areaIndexFile());
    if (area == s.areaBefore) {
      EXPECT_EQ(index, s.indexBefore);
      return;
    }
    // The new record is whole and on the stride; its entry may be missing
    // (the run ended between them) but is never torn or wrong.
    const std::size_t stride = s.system.areaHeader.stride();
    ASSERT_EQ(area.size(), s.areaBefore.size() + stride);
    const std::vector<StoredArea> stored = readAreaFile(s.system);
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(stored.back().record.tag, "FAULT.AREA");
    ASSERT_TRUE(index.size() == s.indexBefore.size() || index.size() == s.indexBefore.size() + 10)
        << index.size();
    if (index.size() > s.indexBefore.size()) {
      const std::vector<AreaIndexEntry> entries = readAreaIndex(s.system);
      EXPECT_EQ(entries.back().recordOffset, stored.back().offset);
      EXPECT_EQ(entries.back().crc, indexCrc("FAULT.AREA"));
    }
    if (o.code == 1) {
      EXPECT_EQ(index.size(), s.indexBefore.size() + 10);
    }
  };
  for (const FailedCalls& f :
       failEveryCallInTurn<OneNewArea>({EIO, ENOSPC, EACCES}, arrange, scan, check)) {
    EXPECT_GE(f.calls, 20u) << f.err;  // the loop went through the run
    ::testing::Test::RecordProperty("calls_failed_errno_" + std::to_string(f.err),
                                    std::to_string(f.calls));
  }
}

TEST(FaultLoopTest, AnAreaDefLineThatCannotBeWrittenLeavesTheFileAsItWasAndIsReported) {
  ScanSystem system;
  system.useAreaDefFile();
  system.config.areaTemplate = areaRecord("", BaseType::kFido, 0, "C:\\MSG\\");
  system.writeWith({echoMessage("FULL.DISK", kAllowed)});
  writeBytes(system.areaDefFile(), Bytes{std::byte{'o'}, std::byte{'l'}, std::byte{'d'},
                                         std::byte{'\r'}, std::byte{'\n'}});
  const InProcessScan run = scanInProcess(
      system, [](FaultSystemCalls& f) { f.failPath("AREADEF.CFG", ENOSPC, Call::kPwrite); });
  EXPECT_EQ(run.code, 1);  // the area is made all the same
  EXPECT_EQ(readText(system.areaDefFile()), "old\r\n");
  ASSERT_EQ(run.warnings.size(), 1u);
  EXPECT_NE(run.warnings[0].find("FULL.DISK"), std::string::npos) << run.warnings[0];
  EXPECT_EQ(
      logTextsStartingWith(system, "the AreaDef lines from area FULL.DISK on were not written")
          .size(),
      1u);
  EXPECT_TRUE(logTextsStartingWith(system, "GoldEd AreaDef files is updated").empty());
}

TEST(FaultLoopTest, AReportTheDiskHasNoRoomForIsNotLeftBehindNorLoggedAsWritten) {
  ScanSystem system;
  system.config.areaTemplate = areaRecord("", BaseType::kFido, 0, "C:\\MSG\\");
  system.writeWith({echoMessage("NO.ROOM", kAllowed)});
  const InProcessScan scan = scanInProcess(
      system, [](FaultSystemCalls& f) { f.failPath("NETMAIL", ENOSPC, Call::kPwrite); });
  EXPECT_EQ(scan.code, 1);  // the area is made all the same
  EXPECT_TRUE(msgFilesIn(system.path("GECHO/NETMAIL")).empty());
  EXPECT_TRUE(std::filesystem::is_empty(system.path("GECHO/NETMAIL")));  // no temporary file either
  EXPECT_TRUE(logTextsStartingWith(system, "Created report").empty());
  ASSERT_EQ(scan.warnings.size(), 1u);
  EXPECT_NE(scan.warnings[0].find("the report"), std::string::npos) << scan.warnings[0];
  EXPECT_EQ(logTextsStartingWith(system, "the report to ").size(), 1u);
}

TEST(FaultLoopTest, AReportOrAnnounceDirectoryThatCannotBeWrittenEndsTheScanBeforeAnyArea) {
  struct Case {
    const char* name;
    const char* part;  // of the directory's host path
    int err;
  };
  const Case cases[] = {
      {"report directory on a read-only file system", "NETMAIL", EROFS},
      {"announce directory its user may not write", "ANNOUNCE", EACCES},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScanSystem system;
    system.useAreaDefFile();
    system.config.areaTemplate = areaRecord("", BaseType::kFido, 0, "C:\\MSG\\");
    system.addArea(areaRecord("LOCAL.ANNOUNCE", BaseType::kFido, 5, "C:\\FIDO\\ANNOUNCE\\"));
    system.config.announceArea.areaNumber = 5;
    system.makeDir("FIDO/ANNOUNCE");
    system.writeWith({echoMessage("READ.ONLY", kAllowed)});
    const Bytes areas = readBytes(system.areaFile());
    const Bytes index = readBytes(system.areaIndexFile());
    const InProcessScan scan = scanInProcess(
        system, [&](FaultSystemCalls& f) { f.failPath(c.part, c.err, Call::kWriteAccess); });
    EXPECT_EQ(scan.code, 201);
    EXPECT_EQ(readBytes(system.areaFile()), areas);
    EXPECT_EQ(readBytes(system.areaIndexFile()), index);
    EXPECT_FALSE(std::filesystem::exists(system.path("MSG")));
    EXPECT_EQ(readText(system.areaDefFile()), "");
    const std::vector<std::string> fatal = logTextsStartingWith(system, "cannot write messages in");
    ASSERT_EQ(fatal.size(), 1u);
    EXPECT_NE(fatal[0].find("DOS error 5"), std::string::npos) << fatal[0];
  }
}

TEST(FaultLoopTest, AReportNumberAnotherProgramTakesAtTheLastMomentGoesToTheNextNumber) {
  ScanSystem system;
  system.config.areaTemplate = areaRecord("", BaseType::kPassthru, 0);
  system.writeWith({echoMessage("RACE.AREA", kAllowed)});
  const std::string netmail = system.path("GECHO/NETMAIL").string();
  bool stored = false;
  // Right before our rename, the tosser stores its own 1.MSG.
  const InProcessScan scan = scanInProcess(system, [&](FaultSystemCalls& f) {
    f.beforeCall = [&](Call kind, const std::string& path) {
      if (stored || kind != Call::kRename || path.find(netmail) == std::string::npos) return;
      stored = true;
      writeBytes(system.path("GECHO/NETMAIL/1.MSG"), Bytes(200, std::byte{'t'}));
    };
  });
  EXPECT_EQ(scan.code, 1);
  ASSERT_TRUE(stored);
  EXPECT_EQ(readBytes(system.path("GECHO/NETMAIL/1.MSG")),
            Bytes(200, std::byte{'t'}));  // theirs, kept
  const std::optional<MsgFile> ours = readMsgFile(system.path("GECHO/NETMAIL/2.MSG"));
  ASSERT_TRUE(ours.has_value());
  EXPECT_NE(ours->text.find("RACE.AREA"), std::string::npos);
  EXPECT_EQ(logTextsStartingWith(system, "Created report"),
            (std::vector<std::string>{"Created report for Sysop (2.MSG)"}));
}

TEST(FaultLoopTest, ATemplateDirectoryThatMayNotBeMadeSaysSoAndNotThatItIsMissing) {
  ScanSystem system;
  system.config.areaTemplate = areaRecord("", BaseType::kFido, 0, "C:\\MSG\\");
  system.writeWith({echoMessage("READ.ONLY", kAllowed)});
  const InProcessScan scan = scanInProcess(system, [&](FaultSystemCalls& f) {
    f.failPath(system.path("MSG").string(), EROFS, Call::kMakeDirectory);
  });
  EXPECT_EQ(scan.code, 204);
  const std::vector<std::string> why = logTextsStartingWith(system, "cannot make directory");
  ASSERT_EQ(why.size(), 1u);
  EXPECT_NE(why[0].find("read-only"), std::string::npos) << why[0];
  EXPECT_EQ(why[0].find("does not exist"), std::string::npos) << why[0];
}

// The writers every run may use: a base of each format made from the
// template, the AreaDef file, the report and an announcement in a *.MSG area.
TEST(FaultLoopTest, EveryFailingCallWhileBasesAndAllThreeWritersWorkLeavesReadableFiles) {
  struct Template {
    const char* name;
    BaseType type;
    const char* path;
  };
  const Template templates[] = {{"JAM", BaseType::kJam, "C:\\JAM\\"},
                                {"Hudson", BaseType::kHudson, ""},
                                {"*.MSG", BaseType::kFido, "C:\\MSG\\"}};
  const std::set<int> documented{0, 1, 200, 201, 202, 203, 204, 205};
  for (const Template& t : templates) {
    SCOPED_TRACE(t.name);
    const auto arrange = [&](ScanSystem& system) {
      system.useAreaDefFile();
      system.config.areaTemplate = areaRecord("", t.type, 0, t.path);
      AreaRecord announce =
          areaRecord("ANNOUNCE.HERE", BaseType::kFido, 77, "C:\\GECHO\\ANNOUNCE\\");
      system.addArea(announce);
      system.config.announceArea.areaNumber = 77;
      system.makeDir("GECHO/ANNOUNCE");
      system.writeWith({echoMessage("FAULT.AREA", kAllowed)});
    };
    const auto run = [](ScanSystem& system, uint64_t n, int err) {
      return scanInProcess(system, failingNth(n, err));
    };
    const auto check = [&](const ScanSystem& system, const InProcessScan& scan) {
      const int code = scan.code;
      if (!scan.injected) {
        EXPECT_EQ(code, 1);
        return;
      }
      EXPECT_TRUE(documented.count(code)) << code;
      // The AreaDef file holds whole lines only.
      if (std::filesystem::exists(system.areaDefFile())) {
        const std::string defs = readText(system.areaDefFile());
        EXPECT_TRUE(defs.empty() || defs.ends_with("\r\n")) << defs;
      }
      // Every message in the report and announce directories is whole.
      for (const char* dir : {"GECHO/NETMAIL", "GECHO/ANNOUNCE"}) {
        for (const auto& file : msgFilesIn(system.path(dir))) {
          const std::optional<MsgFile> m = readMsgFile(file);
          ASSERT_TRUE(m.has_value()) << file;
          EXPECT_NE(m->text.find("FAULT.AREA"), std::string::npos) << file;
        }
      }
      // A new base, when made, opens and walks with our own reader.
      const std::vector<StoredArea> stored = readAreaFile(system);
      if (code == 1 && t.type != BaseType::kFido) {
        const StoredArea& made = stored.back();
        BaseLocation where{t.type, made.record.path, made.record.areaNumber,
                           system.setup.hudsonDirectory};
        ScopedDriveMap again{{'C', system.root().string()}};
        std::unique_ptr<MessageBase> base = makeMessageBase(testEnv(), where, 2);
        ASSERT_NE(base, nullptr);
        EXPECT_EQ(base->openReadOnly(), 0);
        for (base->seekFirst(1); base->seekFound(); base->seekNext()) base->readHeader();
        base->close();
      }
    };
    for (const FailedCalls& f : failEveryCallInTurn<ScanSystem>({ENOSPC}, arrange, run, check)) {
      EXPECT_GE(f.calls, 30u);
      ::testing::Test::RecordProperty(
          std::string("calls_failed_") + (t.type == BaseType::kJam      ? "jam"
                                          : t.type == BaseType::kHudson ? "hudson"
                                                                        : "msg"),
          std::to_string(f.calls));
    }
  }
}

}  // namespace
}  // namespace norvask::testing
