// SCAN with a JAM area template: every new area gets an empty JAM base at
// the path its record holds; names taken by existing bases (in any case, by
// any of their files, also by a base the user may not write) are skipped
// and those bases stay as they were; a base that cannot be created ends the
// run with 204 before anything of its area is recorded.
#include <gtest/gtest.h>

#include <cerrno>
#include <ctime>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "autocreate/jam_e2e_fixture.h"

namespace norvask::testing {
namespace {

namespace fs = std::filesystem;
using namespace jam_e2e;

std::vector<StoredArea> appended(const GeSystem& system, std::size_t before) {
  std::vector<StoredArea> all = readAreaFile(system);
  if (all.size() <= before) return {};
  return std::vector<StoredArea>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
}

std::vector<std::string> appendedTags(const GeSystem& system, std::size_t before) {
  std::vector<std::string> tags;
  for (const StoredArea& a : appended(system, before)) tags.push_back(a.record.tag.str());
  return tags;
}

// Seconds since 1970 of the local time now, as JAM keeps its dates.
int64_t localNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return static_cast<int64_t>(now) + local.tm_gmtoff;
}

// A base with one message in it, standing for another area's.
RawJamBase occupiedBase() {
  RawJamBase base;
  JamRawMessage m;
  m.subfields = {{kJamSubRecipientName, "All"}, {kJamSubSubject, "Already here"}};
  m.text = "An area's message.\r";
  base.add(m);
  return base;
}

// The base at the area's path is a new empty one, made of four files.
void expectEmptyBase(const GeSystem& system, const std::string& dosPath, int64_t madeFrom,
                     int64_t madeTo) {
  SCOPED_TRACE(dosPath);
  const std::optional<JamReadBase> base = readJamBase(hostPath(system, dosPath));
  ASSERT_TRUE(base.has_value());
  EXPECT_TRUE(base->faults.empty());
  EXPECT_EQ(base->headerFileSize, 1024u);
  EXPECT_EQ(base->textFileSize, 0u);
  EXPECT_EQ(base->indexFileSize, 0u);
  EXPECT_EQ(base->lastReadFileSize, 0u);
  EXPECT_EQ(base->info.signature, std::string("JAM\0", 4));
  EXPECT_EQ(base->info.modCounter, 0u);
  EXPECT_EQ(base->info.activeMessages, 0u);
  EXPECT_EQ(base->info.passwordCrc, 0xFFFFFFFFu);
  EXPECT_EQ(base->info.baseNumber, 1);
  EXPECT_EQ(base->info.reserved, std::string(1000, '\0'));
  // Made during the run (DOS time: even seconds).
  EXPECT_GE(base->info.createTime, madeFrom - 2);
  EXPECT_LE(base->info.createTime, madeTo + 2);
}

TEST(JamAreaE2eTest, EveryNewAreaGetsAnEmptyBaseAndTakenNamesAreSkippedLeavingTheirBases) {
  struct Case {
    const char* name;
    std::vector<std::string> existingBases;  // base paths under the root, real JAM bases
    std::vector<std::string> existingFiles;  // single files under the root
    std::vector<std::string> tags;
    std::vector<std::string> paths;  // "" for a system-made name
  };
  const Case cases[] = {
      {"the tag's name", {}, {}, {"FIDO.DEV-NEWS"}, {"C:\\JAM\\FIDODEV-"}},
      {"two new areas of one name in one run",
       {},
       {},
       {"FIDO.DEV-NEWS", "FIDO.DEV-TALK", "FIDO.DEV-TEST"},
       {"C:\\JAM\\FIDODEV-", "C:\\JAM\\IDODEV-T", "C:\\JAM\\DODEV-TE"}},
      {"a base of the name", {"JAM/FIDODEV-"}, {}, {"FIDO.DEV-NEWS"}, {"C:\\JAM\\IDODEV-N"}},
      {"a base of the name in lower case",
       {"JAM/fidodev-", "JAM/IdoDev-N"},
       {},
       {"FIDO.DEV-NEWS"},
       {"C:\\JAM\\DODEV-NE"}},
      {"a last-read file alone",
       {},
       {"JAM/FIDODEV-.JLR"},
       {"FIDO.DEV-NEWS"},
       {"C:\\JAM\\IDODEV-N"}},
      {"every try taken", {"JAM/AB", "JAM/B"}, {}, {"AB"}, {""}},
      {"a tag of digits only", {}, {}, {"12345"}, {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScanSystem system;
    system.config.areaTemplate = areaRecord("", BaseType::kJam, 0, "C:\\JAM\\");
    std::vector<BoardMessage> board;
    for (const std::string& tag : c.tags) board.push_back(echoMessage(tag, kAllowed));
    system.writeWith(board);
    for (const std::string& b : c.existingBases) occupiedBase().writeTo(system.path(b));
    for (const std::string& f : c.existingFiles) writeBytes(system.path(f), Bytes(16));
    const auto before = filesBelow(system.path("JAM"));

    const int64_t from = localNow();
    const ProcessResult r = runScan(system);
    const int64_t to = localNow();
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.err, "");

    const std::vector<StoredArea> made = appended(system, 1);
    ASSERT_EQ(made.size(), c.paths.size());
    std::set<fs::path> newFiles;
    for (std::size_t i = 0; i < made.size(); ++i) {
      const std::string path = made[i].record.path.str();
      if (!c.paths[i].empty()) {
        EXPECT_EQ(path, c.paths[i]);
      } else {
        EXPECT_TRUE(std::regex_match(path, std::regex(R"(C:\\JAM\\[0-9A-Z_]{1,8})"))) << path;
      }
      expectEmptyBase(system, path, from, to);
      for (const char* ext : {".JHR", ".JDT", ".JDX", ".JLR"})
        newFiles.insert(jamFile(hostPath(system, path), ext));
    }
    // The bases that were there are as they were, and nothing but the new
    // bases' files (no name reservation) is left besides them.
    const auto after = filesBelow(system.path("JAM"));
    for (const auto& [file, bytes] : before) {
      ASSERT_TRUE(after.contains(file)) << file;
      EXPECT_EQ(after.at(file), bytes) << file;
    }
    for (const auto& [file, bytes] : after) {
      EXPECT_TRUE(before.contains(file) || newFiles.contains(file)) << file;
    }
    EXPECT_EQ(after.size(), before.size() + newFiles.size());
  }
}

TEST(JamAreaE2eTest, ABaseTheUserMayReadButNotWriteTakesItsName) {
  struct Case {
    const char* name;
    const char* base;     // under the root
    const char* refused;  // part of the paths whose opens for writing fail
  };
  const Case cases[] = {
      {"upper case", "JAM/FIDODEV-", "/FIDODEV-."},
      {"lower case", "JAM/fidodev-", "/fidodev-."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScanSystem system;
    system.config.areaTemplate = areaRecord("", BaseType::kJam, 0, "C:\\JAM\\");
    system.writeWith({echoMessage("FIDO.DEV-NEWS", kAllowed)});
    occupiedBase().writeTo(system.path(c.base));
    for (const char* ext : {".JHR", ".JDT", ".JDX", ".JLR"}) {
      fs::permissions(system.path(std::string(c.base) + ext),
                      fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    }
    const auto before = filesBelow(system.path("JAM"));

    // Another user's base: as root the kernel would let it be written, the
    // fault layer refuses it as the kernel refuses others.
    const std::string refused = c.refused;
    const InProcessScan run =
        scanInProcess(system, [&](FaultSystemCalls& f) { f.refuseWritableOpens(refused, EACCES); });
    EXPECT_EQ(run.code, 1) << run.console;
    const std::vector<StoredArea> made = appended(system, 1);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].record.path.str(), "C:\\JAM\\IDODEV-N");
    expectEmptyBase(system, "C:\\JAM\\IDODEV-N", 0, INT32_MAX);
    const auto after = filesBelow(system.path("JAM"));
    for (const auto& [file, bytes] : before) EXPECT_EQ(after.at(file), bytes) << file;
  }
}

// What a run that ends because SECOND's base cannot be created leaves: the
// area before it whole, nothing of SECOND, no AreaDef line, no report.
void expectEndedAtSecond(const ScanSystem& system, int code) {
  EXPECT_EQ(code, 204);
  // The diagnostic names the base and blames nothing that is not so: the
  // directory exists, and a base path names no file of its own.
  const std::vector<std::string> diagnostic =
      logTextsStartingWith(system, "cannot create the JAM base C:\\JAM\\SECOND of area SECOND");
  ASSERT_EQ(diagnostic.size(), 1u);
  EXPECT_EQ(diagnostic[0].find("does not exist"), std::string::npos) << diagnostic[0];
  EXPECT_EQ(appendedTags(system, 1), (std::vector<std::string>{"FIRST"}));
  const std::vector<AreaIndexEntry> index = readAreaIndex(system);
  ASSERT_EQ(index.size(), 2u);
  EXPECT_EQ(index[1].crc, indexCrc("FIRST"));
  EXPECT_EQ(readText(system.areaDefFile()), "");
  EXPECT_TRUE(msgFilesIn(system.path("GECHO/NETMAIL")).empty());
  EXPECT_EQ(logTextsStartingWith(system, "Fatal error ("),
            (std::vector<std::string>{"Fatal error (204)"}));
  EXPECT_EQ(logTextsStartingWith(system, "Created new areas: "),
            (std::vector<std::string>{"Created new areas: 1"}));
  EXPECT_EQ(logTextsStartingWith(system, " \xC0 Created area number: #").size(), 1u);
  EXPECT_TRUE(logTextsStartingWith(system, "Processing AREA:THIRD").empty());
}

TEST(JamAreaE2eTest, ABaseThatCannotBeCreatedEndsWith204BeforeAnythingOfItsAreaIsRecorded) {
  struct Case {
    const char* name;
    const char* part;  // of the failing calls' paths
    Call call;
    int err;
  };
  const Case cases[] = {
      // The header file is written whole under a temporary name and put in
      // place last.
      {"the directory refuses the header file its name", "/SECOND.JHR", Call::kRename, EACCES},
      {"the header file cannot be put in place", "/SECOND.JHR", Call::kRename, EIO},
      {"the text file cannot be made", "/SECOND.JDT", Call::kOpen, EACCES},
      {"the index file cannot be made", "/SECOND.JDX", Call::kOpen, ENOSPC},
      {"the last-read file cannot be made", "/SECOND.JLR", Call::kOpen, EACCES},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScanSystem system;
    system.config.areaTemplate = areaRecord("", BaseType::kJam, 0, "C:\\JAM\\");
    system.useAreaDefFile();
    system.writeWith({echoMessage("FIRST", kAllowed), echoMessage("SECOND", kAllowed),
                      echoMessage("THIRD", kAllowed)});

    const InProcessScan run =
        scanInProcess(system, [&](FaultSystemCalls& f) { f.failPath(c.part, c.err, c.call); });
    expectEndedAtSecond(system, run.code);
    expectEmptyBase(system, "C:\\JAM\\FIRST", 0, INT32_MAX);
  }
}

}  // namespace
}  // namespace norvask::testing
