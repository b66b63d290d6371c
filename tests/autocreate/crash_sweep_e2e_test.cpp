// A SCAN killed just before each of its writes in turn (every pwrite,
// ftruncate, makeDirectory, rename, unlink and creating open), for each
// bad-echo board format with its announce area in the same format and each
// new-area format. After every kill point the next SCAN finishes the job
// and a third one finds nothing to do and changes nothing. The system is
// then whole: every tag is in AREAFILE.GE once with its index entry, every
// base a record names opens and reads strictly, every tag is in a report,
// an announcement and an AreaDef line (written by any of the runs), and no
// orphan base, temporary file or doubled AreaDef line stays.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "autocreate/jam_e2e_fixture.h"
#include "driver/program.h"
#include "platform/console.h"
#include "support/hudson_files.h"
#include "support/kill_sweep.h"
#include "support/strict_readers.h"
#include "support/temp_dir_drives.h"
#include "support/test_env.h"

namespace norvask::testing {
namespace {

namespace fs = std::filesystem;
using jam_e2e::hostPath;

// Stands for the format of the board and of the new areas alike; prepare and systemFaults choose
// their paths and readers by it.
enum class Format { kHudson, kMsg, kJam };

// The result becomes part of a GoogleTest parameter name, which may hold only letters, digits and
// underscores.
const char* formatName(Format f) {
  switch (f) {
    case Format::kHudson:
      return "Hudson";
    case Format::kMsg:
      return "Msg";
    case Format::kJam:
      return "Jam";
  }
  // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
  // when a new format lacks its case.
  return "";
}

// The two formats vary independently, because the scan reads and announces in one and creates
// areas in the other.
struct Combination {
  Format board;  // the bad-echo board's, and the announce area's
  Format areas;  // the template's: the new areas'
};

// For example HudsonBoardJamAreas for a Hudson board with a JAM template.
std::string combinationName(const Combination& c) {
  return std::string(formatName(c.board)) + "Board" + formatName(c.areas) + "Areas";
}

// The order counts: messages are put on the board in this order, and the harness tests below
// expect SWEEP.THIRD to own the last AreaDef line and the last index entry. No tag is part of
// another, so a substring search can't take one for the other.
const std::array<std::string, 3> kTags = {"SWEEP.FIRST", "SWEEP.SECOND", "SWEEP.THIRD"};

// GEcho's Hudson base, its bad-echo and announce boards, and the template's
// first board for new Hudson areas.
constexpr const char* kHudsonDir = "GECHO/MSGBASE";
// The bad-echo and announce boards lie in the same Hudson base and must differ, since systemFaults
// tells an announcement from a board message by the board number alone.
constexpr uint8_t kHudsonBadEchoBoard = 3;
constexpr uint8_t kHudsonAnnounceBoard = 5;
constexpr uint16_t kHudsonTemplateBoard = 10;
// The JAM board and announce base, and the *.MSG announce directory.
constexpr const char* kJamBoardPath = "C:\\GECHO\\BADJAM";
constexpr uint16_t kJamBoardNumber = 300;
constexpr const char* kJamAnnouncePath = "C:\\GECHO\\ANNOUNCE";
constexpr uint16_t kJamAnnounceNumber = 301;
constexpr const char* kMsgAnnouncePath = "C:\\FIDO\\ANNOUNCE\\";
constexpr uint16_t kMsgAnnounceNumber = 5;
// The template directories and the report's directory.
constexpr const char* kMsgTemplateDir = "MSG";
constexpr const char* kJamTemplateDir = "JAM";
constexpr const char* kReportDir = "REPORTS";

// The Hudson counterpart of echoMessage: the tag stands in the AREA: line at the start of the
// text, and the sender's address goes into the header fields. The zone is narrowed to a byte
// there.
RawMessage hudsonBoardMessage(uint16_t number, const std::string& tag) {
  RawMessage m = message(number, kHudsonBadEchoBoard,
                         "AREA:" + tag + "\rFROM: 2:5020/2\rHello from the net.\r");
  m.origZone = static_cast<uint8_t>(kAllowed.zone);
  m.origNet = kAllowed.net;
  m.origNode = kAllowed.node;
  return m;
}

// The system of a combination: a board with one message for each tag, an
// announce area holding a welcome message, an AreaDef file, a report
// directory of its own; the template of the new areas' format.
void prepare(ScanSystem& s, const Combination& c) {
  s.useAreaDefFile();
  s.config.reportDirectory = "C:\\REPORTS\\";
  AreaRecord areaTemplate;
  switch (c.areas) {
    case Format::kHudson:
      areaTemplate = areaRecord("", BaseType::kHudson, kHudsonTemplateBoard);
      break;
    case Format::kMsg:
      areaTemplate = areaRecord("", BaseType::kFido, 0, "C:\\MSG\\");
      s.makeDir(kMsgTemplateDir);
      break;
    case Format::kJam:
      areaTemplate = areaRecord("", BaseType::kJam, 0, "C:\\JAM\\");
      s.makeDir(kJamTemplateDir);
      break;
  }
  // The record was built anew for its format, so the fixture's description is carried over before
  // the old template is replaced.
  areaTemplate.description = s.config.areaTemplate.description;
  s.config.areaTemplate = areaTemplate;

  std::vector<BoardMessage> echo;
  for (const std::string& tag : kTags) echo.push_back(echoMessage(tag, kAllowed));
  switch (c.board) {
    case Format::kHudson: {
      s.setup = defaultHostSetup(3, kHudsonBadEchoBoard);
      AreaRecord bad = areaRecord("BADECHO", BaseType::kHudson, kHudsonBadEchoBoard);
      bad.areaKind = AreaRecord::kKindBadEcho;
      // Replaces the fixture's first record instead of adding one, so the system keeps a single
      // BADECHO area.
      s.areas[0].record = bad;
      s.addArea(areaRecord("LOCAL.ANNOUNCE", BaseType::kHudson, kHudsonAnnounceBoard));
      s.config.announceArea.areaNumber = kHudsonAnnounceBoard;
      s.write();
      std::vector<RawMessage> base = {
          message(1, kHudsonAnnounceBoard, "Welcome to the announcements.\r")};
      // The welcome message is number 1, so base.size() + 1 gives the three tags the numbers 2, 3
      // and 4.
      for (const std::string& tag : kTags)
        base.push_back(hudsonBoardMessage(static_cast<uint16_t>(base.size() + 1), tag));
      writeBaseFiles(s.path(kHudsonDir), encodeBase(base));
      break;
    }
    case Format::kMsg:
      s.addArea(
          areaRecord("LOCAL.ANNOUNCE", BaseType::kFido, kMsgAnnounceNumber, kMsgAnnouncePath));
      s.config.announceArea.areaNumber = kMsgAnnounceNumber;
      s.writeWith(echo);
      // The welcome text holds no tag, so it can't pass for an announcement of a new area in the
      // later checks.
      writeMsgFiles(hostPath(s, kMsgAnnouncePath), {BoardMessage{{"Welcome."}}});
      break;
    case Format::kJam: {
      s.setup = defaultHostSetup(3, kJamBoardNumber);
      s.areas[0].record = jam_e2e::jamBadEchoRecord(kJamBoardNumber, kJamBoardPath);
      s.addArea(areaRecord("LOCAL.ANNOUNCE", BaseType::kJam, kJamAnnounceNumber, kJamAnnouncePath));
      s.config.announceArea.areaNumber = kJamAnnounceNumber;
      s.write();
      RawJamBase board;
      // The same echo messages as for a *.MSG board, converted one by one, so that the formats are
      // tested with the same content.
      for (const BoardMessage& m : echo) board.add(jam_e2e::jamBoardMessage(m));
      board.writeTo(hostPath(s, kJamBoardPath));
      RawJamBase announce;
      announce.add(jam_e2e::jamBoardMessage(BoardMessage{{"Welcome."}}));
      announce.writeTo(hostPath(s, kJamAnnouncePath));
      break;
    }
  }
  // GEcho's Hudson base is there for new Hudson areas on any board.
  if (c.areas == Format::kHudson && c.board != Format::kHudson)
    writeBaseFiles(s.path(kHudsonDir), encodeBase({message(1, 1, "An old message.\r")}));
  s.makeDir(kReportDir);
  // The file starts with a line that holds just a semicolon. It doesn't begin with AreaDef, so the
  // lines found after the runs were written by them.
  writeBytes(s.areaDefFile(), Bytes{std::byte{';'}, std::byte{'\r'}, std::byte{'\n'}});
}

// A SCAN of the system in the running process over `calls`.
SeamRun scanOf(const ScanSystem& s) {
  // The lambda holds a reference, so the system must outlive the returned SeamRun. Environment,
  // drive map, console and context are built inside it, so that a repeated call starts as a new
  // run would and shares nothing with the last one but the files on disk.
  return [&s](platform::SystemCalls& calls) {
    TestEnv files(calls);
    // DOS paths on C: lead below this system's root for the length of the run, and the next line
    // makes its work directory the current one. Both are scoped, so later runs in this process are
    // not bound to a system that is gone.
    ScopedDriveMap drives(files.env(), {{'C', s.root().string()}});
    ScopedWorkingDir here(s.workDir());
    std::FILE* out = std::fopen("/dev/null", "w");
    platform::Console console(out, false);
    RunContext ctx(files, console, {"SCAN"});
    // The code is kept until the stream is closed, as the console writes to that stream during the
    // run.
    const int code = runProgram(ctx);
    std::fclose(out);
    return code;
  };
}

std::string upper(std::string s) {
  // toupper is undefined for negative values, which a plain char above 127 can be; hence the step
  // through unsigned char.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Every entry below the root but the log (which each run appends to), with
// the size and a hash of a file's bytes.
std::map<std::string, std::string> listing(const ScanSystem& s) {
  std::map<std::string, std::string> out;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(s.root())) {
    if (e.path() == s.logFile()) continue;
    // Names relative to the root, with forward slashes, become the map's keys, so two listings can
    // be compared entry by entry.
    const std::string name = fs::relative(e.path(), s.root()).generic_string();
    if (e.is_directory()) {
      out[name] = "directory";
      continue;
    }
    const std::string bytes = readText(e.path());
    // std::hash need not give the same value in another process. Both listings of a kill point are
    // taken in this one, so their hashes can be compared.
    out[name] = std::to_string(bytes.size()) + " bytes, hash " +
                std::to_string(std::hash<std::string>{}(bytes));
  }
  return out;
}

// The first loop finds what was removed or changed, the second what is new. Times are not
// compared, so a file rewritten with the same bytes counts as unchanged.
std::vector<std::string> listingChanges(const std::map<std::string, std::string>& before,
                                        const std::map<std::string, std::string>& after) {
  std::vector<std::string> out;
  for (const auto& [name, what] : before) {
    const auto it = after.find(name);
    if (it == after.end()) {
      out.push_back("the third run removed " + name);
    } else if (it->second != what) {
      out.push_back("the third run changed " + name + " (" + what + " -> " + it->second + ")");
    }
  }
  for (const auto& [name, what] : after) {
    if (!before.contains(name)) out.push_back("the third run made " + name + " (" + what + ")");
  }
  return out;
}

bool isTemporaryName(const std::string& name) {
  // 0A1B2C3D matches. A name with an extension never does, even at eight characters such as
  // FACE.MSG, because the dot is no hex digit.
  return name.size() == 8 && name.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

// Whether a message of the board (any board when 0) holds the tag.
bool mentions(const StrictBase& base, const std::string& tag, int board = 0) {
  for (const StrictMessage& m : base.messages) {
    // With board 0 the first test is true for any message, so the text alone decides.
    if ((board == 0 || m.board == board) && m.text.find(tag) != std::string::npos) return true;
  }
  return false;
}

// A host path without the separator a directory's DOS path ends with.
fs::path basePath(const ScanSystem& s, const std::string& dosPath) {
  std::string p = dosPath;
  while (p.size() > 3 && p.back() == '\\') p.pop_back();
  return hostPath(s, p);
}

void addFaults(std::vector<std::string>& to, const std::string& where, const StrictBase& base) {
  for (const std::string& f : base.faults) to.push_back(where + ": " + f);
}

// What is wrong with the system after the runs of a kill point.
std::vector<std::string> systemFaults(const ScanSystem& s, const Combination& c) {
  // Faults are gathered and not asserted one by one, so that a kill point reports all it left
  // behind. An empty list means that the checks passed.
  std::vector<std::string> faults;
  const std::vector<StoredArea> records = readAreaFile(s);
  std::map<std::string, int> seen;
  for (const StoredArea& a : records) ++seen[a.record.tag.str()];
  for (const std::string& tag : kTags) {
    // A missing tag is read as 0, so this one test reports lost and doubled areas alike.
    if (seen[tag] != 1)
      faults.push_back(tag + " is in AREAFILE.GE " + std::to_string(seen[tag]) + " times");
  }
  const std::vector<AreaIndexEntry> index = readAreaIndex(s);
  if (index.size() != records.size()) {
    faults.push_back("AREAFILE.GEX holds " + std::to_string(index.size()) + " entries for " +
                     std::to_string(records.size()) + " records");
  }
  // The counts alone would miss an index with one entry doubled and another lost. Looking up each
  // record's offset shows the record that has none.
  std::set<uint32_t> offsets;
  for (const AreaIndexEntry& e : index) offsets.insert(e.recordOffset);
  for (const StoredArea& a : records) {
    if (!offsets.contains(a.offset)) faults.push_back(a.record.tag.str() + " has no index entry");
  }

  // Every base a record names, read strictly; the Hudson base once.
  bool hudsonRead = false;
  // Filled while the bases are read and used further down to find orphans. Upper case makes the
  // comparison ignore case, as DOS names do.
  std::set<std::string> namedBases;  // upper-case host paths
  for (const StoredArea& a : records) {
    const std::string tag = a.record.tag.str();
    const fs::path base = basePath(s, a.record.path.str());
    switch (a.record.baseType) {
      case baseTypeNumber(BaseType::kJam):
        namedBases.insert(upper(base.string()));
        addFaults(faults, "JAM base of " + tag, readJamStrictly(base));
        break;
      case baseTypeNumber(BaseType::kFido):
        namedBases.insert(upper(base.string()));
        addFaults(faults, "*.MSG area " + tag, readMsgDirectoryStrictly(base));
        break;
      case baseTypeNumber(BaseType::kHudson):
        // Hudson areas share one base. Reading it for each of them would repeat the same faults
        // under several areas.
        if (!hudsonRead) addFaults(faults, "Hudson base", readHudsonStrictly(s.path(kHudsonDir)));
        hudsonRead = true;
        break;
      default:
        break;
    }
  }

  // The announcements and the reports of all runs.
  StrictBase announce;
  fs::path announceDir;
  int announceBoard = 0;
  switch (c.board) {
    case Format::kHudson:
      announce = readHudsonStrictly(s.path(kHudsonDir));
      announceDir = s.path(kHudsonDir);
      // In a Hudson system the bad-echo messages lie in the same base and hold the tags too.
      // Without this filter they would pass as announcements. The other two formats keep
      // announcements in a base of their own, so board 0 will do.
      announceBoard = kHudsonAnnounceBoard;
      break;
    case Format::kMsg:
      announce = readMsgDirectoryStrictly(basePath(s, kMsgAnnouncePath));
      announceDir = basePath(s, kMsgAnnouncePath);
      break;
    case Format::kJam:
      announce = readJamStrictly(hostPath(s, kJamAnnouncePath));
      // A JAM path names a group of files and not a directory, so the search for temporary files
      // takes the directory around them.
      announceDir = hostPath(s, kJamAnnouncePath).parent_path();
      break;
  }
  const StrictBase reports = readMsgDirectoryStrictly(s.path(kReportDir));
  addFaults(faults, "report directory", reports);
  const CrLfLines areaDefs = readCrLfLines(s.areaDefFile());
  std::set<std::string> lines;
  for (const std::string& line : areaDefs.lines) {
    // insert returns false in second when the line is already in the set, so a line written by
    // both the killed and the completing run is named here.
    if (!lines.insert(line).second) faults.push_back("AreaDef line twice: " + line);
  }
  for (const std::string& tag : kTags) {
    if (!mentions(reports, tag)) faults.push_back(tag + " is in no report");
    if (!mentions(announce, tag, announceBoard)) faults.push_back(tag + " is in no announcement");
    bool defined = false;
    // The space after the tag ends it, so a longer tag with the same beginning doesn't count.
    for (const std::string& line : areaDefs.lines)
      defined |= line.starts_with("AreaDef " + tag + " ");
    if (!defined) faults.push_back(tag + " has no AreaDef line");
  }

  // No base of the template directory that no record names; no temporary
  // file in the report, announce and template directories.
  fs::path templateDir = s.path(kHudsonDir);
  // The Hudson directory stays the choice for Hudson areas. They are boards in shared files, so
  // there is no orphan file to look for and just the search for temporary files applies to them.
  if (c.areas == Format::kMsg) templateDir = s.path(kMsgTemplateDir);
  if (c.areas == Format::kJam) templateDir = s.path(kJamTemplateDir);
  for (const fs::directory_entry& e : fs::directory_iterator(templateDir)) {
    const std::string ext = upper(e.path().extension().string());
    // JAM/OTHER.JDX gives JAM/OTHER, the form in which a record names its base, so any one of the
    // four files is enough to show an orphan.
    const fs::path stem = e.path().parent_path() / e.path().stem();
    const bool jam = ext == ".JHR" || ext == ".JDT" || ext == ".JDX" || ext == ".JLR";
    if (c.areas == Format::kJam && jam && !namedBases.contains(upper(stem.string())))
      faults.push_back("orphan JAM file " + e.path().filename().string());
    // An area of this format is a whole directory, so its full path is compared and nothing is cut
    // off.
    if (c.areas == Format::kMsg && e.is_directory() &&
        !namedBases.contains(upper(e.path().string())))
      faults.push_back("orphan *.MSG directory " + e.path().filename().string());
  }
  // The directories can coincide, as with a Hudson board and Hudson areas, and a file left there
  // is then named twice. That does no harm, because callers ask whether a fault is there, not how
  // often.
  for (const fs::path& dir : {s.path(kReportDir), announceDir, templateDir}) {
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir)) {
      if (isTemporaryName(e.path().filename().string()))
        faults.push_back("temporary file left: " + fs::relative(e.path(), s.root()).string());
    }
  }
  return faults;
}

// The harness itself: a run killed at write n has made exactly the writes
// before it; the strict readers pass sound bases and name each damage.
TEST(CrashSweepHarnessTest, AKillAtWriteNLeavesTheWritesBeforeItAndNoneAfter) {
  ScopedTempDir dir("kill-switch");
  const std::string file = dir.sub("F");
  // A small stand-alone run with five counted calls: the creating open, three pwrites and the
  // unlink. The close is not among them. Its normal exit code 7 differs from the 3 of a failed
  // open.
  const SeamRun run = [&file](platform::SystemCalls& calls) {
    platform::OpenOptions options;
    options.access = platform::OpenAccess::kReadWrite;
    options.create = true;
    int fd = -1;
    if (calls.open(file, options, fd) != 0) return 3;
    std::size_t done = 0;
    // Two bytes each at offsets 0, 2 and 4, so the file's size tells how many of the writes were
    // made.
    for (int i = 0; i < 3; ++i) calls.pwrite(fd, "ab", 2, 2 * i, done);
    calls.close(fd);
    calls.unlink(file);
    return 7;
  };
  const CountedRun whole = countWriteCalls(run);
  EXPECT_EQ(whole.code, 7);
  ASSERT_EQ(whole.writes.size(), 5u);
  EXPECT_EQ(writeCallText(whole.writes[0]), "creating open " + file);
  EXPECT_EQ(writeCallText(whole.writes[3]), "pwrite " + file);
  EXPECT_EQ(writeCallText(whole.writes[4]), "unlink " + file);
  // A kill at n comes before call n. At 1 there is no file yet, at 2 it is open but empty, at 4
  // two pwrites have left 4 bytes, and at 5 all three have left 6 bytes that the unlink has not
  // yet removed.
  const struct {
    uint64_t killAt;
    bool exists;
    std::size_t size;
  } cases[] = {{1, false, 0}, {2, true, 0}, {4, true, 4}, {5, true, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.killAt);
    // A killed run leaves its file behind. It has to go before the next case, or that case would
    // find old bytes.
    fs::remove(file);
    const ChildEnd end = runInChild(run, c.killAt);
    EXPECT_TRUE(end.killed) << childEndText(end);
    ASSERT_EQ(fs::exists(file), c.exists);
    if (c.exists) {
      EXPECT_EQ(fs::file_size(file), c.size);
    }
  }
  // Without a kill point the child runs to its end, so the exit code comes through and the unlink
  // has taken effect.
  EXPECT_EQ(childEndText(runInChild(run)), "exit 7");
  EXPECT_FALSE(fs::exists(file));
}

bool hasFault(const std::vector<std::string>& faults, const std::string& part) {
  for (const std::string& f : faults) {
    if (f.find(part) != std::string::npos) return true;
  }
  return false;
}

// One indented line for each fault, starting with a line break, so the list can follow a heading
// in a failure message.
std::string faultsText(const std::vector<std::string>& faults) {
  std::string out;
  for (const std::string& f : faults) out += "\n  " + f;
  return out;
}

// A base of the messages "One." and "Two." (the second on `board`) read
// sound, or with a fault that holds `fault`.
void expectRead(const StrictBase& read, const char* fault, int board = 0) {
  // An empty fault asks for a sound base, any other text for a base with that fault. A damaged
  // base is not checked further, since its messages may not be readable.
  if (*fault != '\0') {
    EXPECT_TRUE(hasFault(read.faults, fault)) << faultsText(read.faults);
    return;
  }
  EXPECT_TRUE(read.faults.empty()) << faultsText(read.faults);
  // Guards the index 1 below. In a helper function ASSERT_EQ leaves just the helper, so the caller
  // goes on with its next case.
  ASSERT_EQ(read.messages.size(), 2u);
  EXPECT_EQ(read.messages[1].board, board);
  EXPECT_EQ(read.messages[1].text, "Two.\r");
}

// Reads the whole file, lets the change edit or resize the bytes and writes the result back, so
// one helper serves both altered and cut files.
void patchFile(const fs::path& file, const std::function<void(std::string&)>& change) {
  std::string bytes = readText(file);
  change(bytes);
  writeBytes(file, Bytes(reinterpret_cast<const std::byte*>(bytes.data()),
                         reinterpret_cast<const std::byte*>(bytes.data()) + bytes.size()));
}

TEST(CrashSweepHarnessTest, StrictReadersPassSoundBasesAndNameEachDamage) {
  // An empty damage function marks the sound case, which is why it is tested before it is called.
  struct Case {
    const char* name;
    const char* file;  // below the base directory, "" for the sound base
    std::function<void(std::string&)> damage;
    const char* fault;  // a part of the first fault
  };
  // Stores the low byte first: 9 becomes the bytes 9 and 0.
  const auto put16 = [](std::string& b, std::size_t at, uint16_t v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8);
  };
  // Index records are 8 bytes, with the header's offset in the last 4, so byte 12 begins the
  // second record's offset, and adding 8 points it inside a header. Cutting 3 bytes leaves 13 of
  // 16, which is no whole number of records. In B.JHR byte 12 begins the active count, set to 5
  // where the base holds two messages.
  const Case jam[] = {
      {"sound", "", {}, ""},
      {"an index record into a header's middle", "B.JDX",
       [](std::string& b) { b[12] = static_cast<char>(b[12] + 8); }, "points at no header"},
      {"the active count", "B.JHR", [](std::string& b) { b[12] = 5; }, "counts 5 active"},
      {"a torn index", "B.JDX", [](std::string& b) { b.resize(b.size() - 3); }, "not a whole"},
      {"a cut text", "B.JDT", [](std::string& b) { b.resize(b.size() - 1); }, "text outside"},
  };
  for (const Case& c : jam) {
    SCOPED_TRACE(std::string("JAM: ") + c.name);
    // A new directory for each case, so the damage of one can't reach the next.
    ScopedTempDir dir("strict-jam");
    RawJamBase base;
    base.add(jam_e2e::jamBoardMessage(BoardMessage{{"One."}}));
    base.add(jam_e2e::jamBoardMessage(BoardMessage{{"Two."}}));
    base.writeTo(dir.path() / "B");
    if (c.damage) patchFile(dir.path() / c.file, c.damage);
    const StrictBase read = readJamStrictly(dir.path() / "B");
    expectRead(read, c.fault);
  }
  // An index record is 3 bytes, so offset 3 holds the second message's number, and a 1 there
  // repeats the first. The start block lies 8 bytes into a header, and block 9 is past this short
  // text file. In MSGINFO.BBS the total is at 4 and the board counts start at 6, so board 5 is at
  // 6 + 2 * 4 = 14.
  const Case hudson[] = {
      {"sound", "", {}, ""},
      {"a header short", "MSGHDR.BBS",
       [](std::string& b) { b.resize(b.size() - kHudsonHeaderSize); }, "record counts differ"},
      {"a torn text block", "MSGTXT.BBS", [](std::string& b) { b.resize(b.size() - 1); },
       "not whole 256-byte"},
      {"a number twice", "MSGIDX.BBS", [&put16](std::string& b) { put16(b, 3, 1); }, "used twice"},
      {"text blocks past the file", "MSGHDR.BBS",
       [&put16](std::string& b) { put16(b, kHudsonHeaderSize + 8, 9); }, "outside MSGTXT"},
      {"the total", "MSGINFO.BBS", [&put16](std::string& b) { put16(b, 4, 1); }, "total active 1"},
      {"a board's count", "MSGINFO.BBS", [&put16](std::string& b) { put16(b, 6 + 2 * 4, 0); },
       "on board 5"},
  };
  for (const Case& c : hudson) {
    SCOPED_TRACE(std::string("Hudson: ") + c.name);
    ScopedTempDir dir("strict-hudson");
    // The boards are 5 and 7, so the zeroed count of board 5 contradicts a real message, and the
    // sound case can check that the second message is on board 7.
    writeBaseFiles(dir.path(), encodeBase({message(1, 5, "One.\r"), message(2, 7, "Two.\r")}));
    if (c.damage) patchFile(dir.path() / c.file, c.damage);
    const StrictBase read = readHudsonStrictly(dir.path());
    expectRead(read, c.fault, 7);
  }
  ScopedTempDir dir("strict-msg");
  writeMsgFiles(dir.path(), {BoardMessage{{"One."}}, BoardMessage{{"Two."}}});
  EXPECT_TRUE(readMsgDirectoryStrictly(dir.path()).faults.empty());
  // One byte short of the 190-byte header, the nearest size that must still be refused.
  patchFile(dir.path() / "2.MSG", [](std::string& b) { b.resize(189); });
  const StrictBase read = readMsgDirectoryStrictly(dir.path());
  // Exactly one fault: the first message is still read as sound, and the cut one is named once.
  ASSERT_EQ(read.faults.size(), 1u);
  EXPECT_EQ(read.faults[0], "2.MSG is 189 bytes, shorter than its header");
}

TEST(CrashSweepHarnessTest, TheSystemChecksPassAFinishedScanAndNameEachFault) {
  // Each case spoils one thing in a finished system and names the fault that systemFaults must
  // report. Without this a check that never fires would let the whole sweep pass.
  struct Case {
    const char* name;
    Format areas;
    std::function<void(const ScanSystem&)> damage;
    const char* fault;  // a part of one fault; "" for none
  };
  // One damage can cause several faults. Cutting the last index entry also makes the counts
  // differ, so the cases look for one expected text and not for an exact list.
  const Case cases[] = {
      {"finished, JAM areas", Format::kJam, {}, ""},
      {"finished, *.MSG areas", Format::kMsg, {}, ""},
      {"a JAM base no record names", Format::kJam,
       [](const ScanSystem& s) { writeBytes(s.path("JAM/OTHER.JDX"), {}); },
       "orphan JAM file OTHER.JDX"},
      {"a *.MSG directory no record names", Format::kMsg,
       [](const ScanSystem& s) { s.makeDir("MSG/OTHER"); }, "orphan *.MSG directory OTHER"},
      {"a temporary file", Format::kJam,
       [](const ScanSystem& s) { writeBytes(s.path("REPORTS/0A1B2C3D"), {}); },
       "temporary file left: REPORTS/0A1B2C3D"},
      {"an AreaDef line twice", Format::kJam,
       [](const ScanSystem& s) {
         // The line is read before the file is patched and then added a second time with its CRLF,
         // as a run that repeated its last step would leave it.
         const std::string last = readCrLfLines(s.areaDefFile()).lines.back() + "\r\n";
         patchFile(s.areaDefFile(), [&last](std::string& b) { b += last; });
       },
       "AreaDef line twice: AreaDef SWEEP.THIRD"},
      {"an index entry lost", Format::kMsg,
       [](const ScanSystem& s) {
         patchFile(s.areaIndexFile(),
                   [](std::string& b) { b.resize(b.size() - AreaIndexEntry::kEncodedSize); });
       },
       "SWEEP.THIRD has no index entry"},
      {"no report", Format::kMsg, [](const ScanSystem& s) { fs::remove(s.path("REPORTS/1.MSG")); },
       "SWEEP.FIRST is in no report"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Combination combination{Format::kMsg, c.areas};
    ScanSystem system;
    prepare(system, combination);
    // Exit 1 shows that this run created the areas. The damage makes sense only on a finished
    // system, so any other code ends the test.
    ASSERT_EQ(scanInProcess(system).code, 1);
    if (c.damage) c.damage(system);
    const std::vector<std::string> faults = systemFaults(system, combination);
    if (*c.fault == '\0') {
      EXPECT_TRUE(faults.empty()) << faultsText(faults);
    } else {
      EXPECT_TRUE(hasFault(faults, c.fault)) << faultsText(faults);
    }
  }
}

// GoogleTest finds this overload through the type's namespace and prints the combination's name in
// its messages instead of the raw bytes.
void PrintTo(const Combination& c, std::ostream* os) { *os << combinationName(c); }

class CrashSweepTest : public ::testing::TestWithParam<Combination> {};

// The kill point's three runs and what they left; empty when all is well.
std::vector<std::string> sweepPoint(const Combination& c, uint64_t n) {
  // A new system for each point, so no point starts from what an earlier one left or repaired.
  ScanSystem system;
  prepare(system, c);
  const SeamRun scan = scanOf(system);
  std::vector<std::string> faults;
  // The child's memory is lost with it, but its writes to the system's directory stay. They are
  // what the next run has to work from.
  const ChildEnd killed = runInChild(scan, n);
  // If the child ended before write n, nothing was interrupted and the point would pass without
  // testing anything.
  if (!killed.killed) faults.push_back("the killed run was not killed: " + childEndText(killed));
  // The runs after it in this process: one fork a point instead of three.
  const int next = countWriteCalls(scan).code;
  // 1 when areas were left to create, 0 when the killed run had already got far enough. Any other
  // code means that the scan could not cope with what it found.
  if (next != 0 && next != 1)
    faults.push_back("the completing run ended with exit " + std::to_string(next));
  // Taken after the completing run and before the third, so the comparison shows the third run's
  // changes alone.
  const auto before = listing(system);
  const int third = countWriteCalls(scan).code;
  if (third != 0) faults.push_back("the third run ended with exit " + std::to_string(third));
  for (const std::string& f : listingChanges(before, listing(system))) faults.push_back(f);
  for (const std::string& f : systemFaults(system, c)) faults.push_back(f);
  return faults;
}

TEST_P(CrashSweepTest, EveryKillPointIsRepairedByTheNextRunAndTheOneAfterChangesNothing) {
  const Combination c = GetParam();
  const std::string name = combinationName(c);

  // The unkilled run: it creates every area and tells the kill points.
  CountedRun whole;
  // Declared outside the block because the loop needs the list of calls after this system is gone.
  std::string wholeRoot;  // the unkilled run's root, left out of the calls' paths
  {
    ScanSystem system;
    prepare(system, c);
    // Each system has a root of its own. The slash is included so that what stays of a path is
    // relative.
    wholeRoot = system.root().string() + "/";
    whole = countWriteCalls(scanOf(system));
    ASSERT_EQ(whole.code, 1) << name << ": the unkilled run";
    // The unkilled case must hold first: a second run exits with 0 and systemFaults finds nothing.
    // Otherwise failures at the kill points would say nothing about the kills.
    const ChildEnd again = runInChild(scanOf(system));
    EXPECT_EQ(again.code, 0) << name << ": the run after the unkilled one";
    for (const std::string& f : systemFaults(system, c))
      ADD_FAILURE() << name << ", no kill: " << f;
  }
  // One kill point for each recorded write. This rests on scans of equally prepared systems making
  // the same calls; sweepPoint reports a run that ended before its point was reached.
  const uint64_t points = whole.writes.size();
  SCOPED_TRACE(name + ": " + std::to_string(points) + " kill points");
  // Without a lower bound a recorder that saw no calls would give an empty loop and a passing
  // test.
  ASSERT_GT(points, 10u);

  uint64_t failed = 0;
  std::string first;
  // Kill points count from 1 and the recorded calls from 0, so point n was killed before
  // whole.writes[n - 1].
  for (uint64_t n = 1; n <= points; ++n) {
    const std::vector<std::string> faults = sweepPoint(c, n);
    if (faults.empty()) continue;
    std::string call = writeCallText(whole.writes[n - 1]);
    // Repeats until the root is gone, because the text of a call such as a rename can hold more
    // than one path.
    for (std::size_t at; (at = call.find(wholeRoot)) != std::string::npos;)
      call.erase(at, wholeRoot.size());
    const std::string where = name + ", kill point " + std::to_string(n) + " of " +
                              std::to_string(points) + " (before " + call + ")";
    // ADD_FAILURE doesn't end the test, so the remaining points are still tried; the first failure
    // is kept for the summary line.
    if (++failed == 1) first = where + ": " + faults.front();
    ADD_FAILURE() << where << ":" << faultsText(faults);
  }
  std::cout << "[ sweep    ] " << name << ": " << points << " kill points, " << failed << " failed"
            << (failed != 0 ? "; first: " + first : std::string()) << std::endl;
  // Puts both numbers into GoogleTest's report, so a change in the count of kill points shows even
  // when the test passes.
  RecordProperty("kill_points", static_cast<int>(points));
  RecordProperty("failed_kill_points", static_cast<int>(failed));
}

// Three boards times three area formats give nine combinations. A format added to the enum must be
// added to both lists here, or it isn't swept.
std::vector<Combination> allCombinations() {
  std::vector<Combination> out;
  for (const Format board : {Format::kHudson, Format::kMsg, Format::kJam}) {
    for (const Format areas : {Format::kMsg, Format::kJam, Format::kHudson})
      out.push_back({board, areas});
  }
  return out;
}

// The last argument names each instance after its combination instead of its number. GoogleTest
// needs these names to be unique, and they are, since no pair of formats occurs twice.
INSTANTIATE_TEST_SUITE_P(CrashSweep, CrashSweepTest, ::testing::ValuesIn(allCombinations()),
                         [](const ::testing::TestParamInfo<Combination>& info) {
                           return combinationName(info.param);
                         });

}  // namespace
}  // namespace norvask::testing
