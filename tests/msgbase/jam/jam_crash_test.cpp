// Bases a stop can leave: a store failing at each of its system calls in
// turn, the torn tails a stopped writer leaves (walked over, repaired by the
// next store), a create failing at each call, and the leftovers of a
// stopped create made whole. Every base is checked with the strict reader
// of support/jam_files.h.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "jam_fixture.h"
#include "msgbase/jam/jam_factory.h"
#include "platform/linux_system_calls.h"
#include "support/fault_loop.h"
#include "support/fault_system_calls.h"
#include "support/test_env.h"

namespace norvask::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kAreaPath = "M:\\JAM\\AREA";

// The four files of a base, as bytes; a file that is missing is nullopt.
struct BaseFiles {
  std::optional<std::string> jhr, jdt, jdx, jlr;
  // A missing file and an empty one compare unequal, since nullopt never equals an empty string.
  // The cases that begin without a .JLR depend on this difference.
  bool operator==(const BaseFiles&) const = default;
};

// The file is read as raw bytes, so NULs and carriage returns come through unchanged. An empty
// file gives an empty string; a file that exists but cannot be opened gives nullopt, just like a
// missing one.
std::optional<std::string> bytesOf(const fs::path& file) {
  if (!fs::exists(file)) return std::nullopt;
  std::string bytes;
  std::FILE* f = std::fopen(file.c_str(), "rb");
  if (f == nullptr) return std::nullopt;
  char block[4096];
  for (std::size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;) bytes.append(block, n);
  std::fclose(f);
  return bytes;
}

// The braces fill BaseFiles by position, so the order here must stay that of its members: .JHR,
// .JDT, .JDX, .JLR.
BaseFiles readFiles(const ScopedTempDir& tmp) {
  const fs::path base = tmp.path() / "JAM/AREA";
  return {bytesOf(base.string() + ".JHR"), bytesOf(base.string() + ".JDT"),
          bytesOf(base.string() + ".JDX"), bytesOf(base.string() + ".JLR")};
}

// Puts the four files into exactly the given state, whatever the case before left there. Other
// names in JAM/ are not touched. The table holds pointers into `files`, so the contents are not
// copied on the way.
void writeFiles(const ScopedTempDir& tmp, const BaseFiles& files) {
  tmp.makeDir("JAM");
  const std::pair<const char*, const std::optional<std::string>*> each[] = {
      {".JHR", &files.jhr}, {".JDT", &files.jdt}, {".JDX", &files.jdx}, {".JLR", &files.jlr}};
  for (const auto& [ext, bytes] : each) {
    const std::string rel = std::string("JAM/AREA") + ext;
    if (bytes->has_value()) {
      tmp.writeFile(rel, **bytes);
    } else {
      // Removing a name that is not there is no error for fs::remove, so a file may be missing
      // both before and after.
      fs::remove(tmp.path() / rel);
    }
  }
}

// An empty result means a whole base. A base that cannot be read at all gives one entry instead,
// so callers need only compare with an empty vector.
std::vector<std::string> strictFaults(const ScopedTempDir& tmp) {
  const std::optional<JamReadBase> read = readJamBase(tmp.path() / "JAM/AREA");
  if (!read) return {"no .JHR"};
  return strictJamFaults(*read);
}

// The names of the files in JAM/.
std::set<std::string> filesIn(const ScopedTempDir& tmp) {
  const std::vector<std::string> names = tmp.entryNames("JAM");
  return {names.begin(), names.end()};
}

// Composes a message but does not store it, so that a test can arm its faults between composing
// and writeMessage. One Text takes at most kMaxLength characters; whatever lies beyond goes in one
// character at a time, and a shorter text never enters the loop.
void compose(JamMessageBase& base, const std::string& to, const std::string& text) {
  base.setMailType(1);
  base.startNewMessage();
  base.setFromName("Sysop");
  base.setToName(Text(to));
  base.setSubject("Subject");
  base.setDateText("03-05-96");
  base.setTimeText("17:30");
  base.writeString(Text(text.substr(0, Text::kMaxLength)));
  for (std::size_t i = Text::kMaxLength; i < text.size(); ++i) base.writeChar(text[i]);
}

// Records the temporary files the Env hears of.
struct NotedTempFiles final : platform::TempFileNotes {
  // Only the last part of the path is kept, because the names are later compared with those
  // filesIn returns.
  void aboutToMake(const std::string& hostPath) override {
    names.insert(fs::path(hostPath).filename().string());
  }
  std::set<std::string> names;
};

// A base of two messages, and of three (the third as a stopped writer would
// have begun it).
class JamCrashTest : public JamTest {
 protected:
  // Both states are read while the base is still open, right after a store has returned, so they
  // hold what the store itself put into the files. The base is closed before two_ is laid down
  // again, so that its close cannot alter the state the tests start from.
  JamCrashTest() {
    tmp_.makeDir("SPILL");
    auto base = createdBase();
    store(*base, "All", {"AREA:ONE", "2:450/1"});
    store(*base, "Sysop", {"AREA:TWO", "2:450/2"});
    two_ = readFiles(tmp_);
    store(*base, "Third", {"AREA:THREE", std::string(300, 'z')});
    three_ = readFiles(tmp_);
    EXPECT_EQ(base->close(), 0);
    writeFiles(tmp_, two_);
  }

  // The first 1024 bytes of `info`'s .JHR, the rest of `rest`'s.
  static std::string withInfoOf(const std::string& rest, const std::string& info) {
    // The first 1024 bytes hold the counters and the message headers follow. The result is
    // therefore a .JHR whose messages are those of `rest` while its counters are still those of
    // `info`.
    return info.substr(0, 1024) + rest.substr(1024);
  }

  // The numbers a read-only walk stands on.
  std::vector<int32_t> walk() const {
    // Opened read-only, so that the walk sees a torn tail as it is and leaves it for the next
    // store to repair. Both bounds, ten messages and ten lines, turn a walk that runs on over
    // damaged data into a failed test instead of an endless one.
    auto base = openBase(true);
    std::vector<int32_t> numbers;
    for (base->seekFirst(1); base->seekFound() && numbers.size() < 10; base->seekNext()) {
      numbers.push_back(base->position());
      EXPECT_LT(bodyLines(*base).size(), 10u);
    }
    return numbers;
  }

  // Must stay declared before tmpdir_, whose initializer takes its c_str(). Both are set up before
  // the constructor body runs, so the base created there already finds TMPDIR pointing into the
  // temporary directory.
  const std::string spillDir_ = tmp_.sub("SPILL");
  ScopedEnv tmpdir_{"TMPDIR", spillDir_.c_str()};
  BaseFiles two_;
  BaseFiles three_;
};

// --- A store failing at each call ---------------------------------------------

struct StoreState {
  // Each state brings a temporary directory of its own instead of using the fixture's tmp_, so a
  // failed store cannot spoil the base the fixture keeps.
  StoreState() {
    tmp.makeDir("SPILL");
    tmp.makeDir("JAM");
  }
  ScopedTempDir tmp{"jamstore"};
  BaseFiles before;
};

// What is kept of one run for the check, since the Env, the drive map and the base of the run are
// gone by the time it is looked at.
struct StoreRun {
  bool injected = false;
  uint16_t status = 0;
  int32_t number = 0;
  Call failedCall = Call::kCount;
};

TEST_F(JamCrashTest, AStoreFailingAtAnyCallLeavesTheBaseAsItWasAndAnswersTheError) {
  // The text passes through the spill file and reaches .JDT in blocks.
  std::string text;
  // Lines of 60 letters, each ended by a carriage return at every 61st byte. 9000 bytes make 147
  // whole lines (8967 bytes) and 33 letters more, which the carriage return after the loop ends:
  // 9001 bytes in all.
  for (int i = 0; i < 9000; ++i)
    text.push_back(i % 61 == 60 ? '\r' : static_cast<char>('a' + i % 26));
  text.push_back('\r');
  // The first lambda lays down the base of two messages, the second stores a third message while
  // call n fails with err, and the third judges what is left on disk.
  for (const FailedCalls& f : failEveryCallInTurn<StoreState>(
           {EIO, ENOSPC},
           [&](StoreState&s) {
             writeFiles(s.tmp, two_);
             s.before = readFiles(s.tmp);
           },
           [&](StoreState&s, uint64_t n, int err) {
             platform::LinuxSystemCalls real;
             FaultSystemCalls faults(real);
             faults.useFakeClock();
             TestEnv env(faults);
             ScopedDriveMap drives(env, {{'M', s.tmp.str()}});
             const std::string spill = s.tmp.sub("SPILL");
             ScopedEnv tmpdir("TMPDIR", spill.c_str());
             JamMessageBase base(env);
             base.setPath(kAreaPath);
             EXPECT_EQ(base.open(), 0);
             compose(base, "New", text);
             // Armed only after opening and composing, so that no call made before writeMessage
             // can be the one that fails.
             faults.failNth(std::nullopt, n, err);
             StoreRun run;
             run.status = base.writeMessage();
             run.number = base.msgNumber();
             run.injected = faults.injected();
             run.failedCall = faults.injectedCall();
             // The answers are taken before the faults are cleared, and the close then runs
             // without any, so a failure seen by the check comes from the store alone.
             faults.clearFaults();
             (void)base.close();
             return run;
           },
           [&](StoreState&s, const StoreRun&run) {
             // Holds for both outcomes: failed or not, the store must leave a base the strict
             // reader accepts.
             EXPECT_EQ(strictFaults(s.tmp), std::vector<std::string>{});
             // A store may answer 0 although one of its calls failed, but then the message has to
             // be there whole as number 3. Any other answer demands that all four files are byte
             // for byte what they were, and that no number was given.
             if (run.status == 0) {
               EXPECT_EQ(run.number, 3);
               const std::optional<JamReadBase> read = readJamBase(s.tmp.path() / "JAM/AREA");
               // These two guard the index below. An ASSERT leaves only this lambda, so the
               // remaining calls are still tried. The text is compared inside EXPECT_TRUE so that
               // a mismatch does not print 9001 bytes.
               ASSERT_TRUE(read);
               ASSERT_EQ(read->messages.size(), 3u);
               EXPECT_TRUE(read->messages[2].text == text);
             } else {
               EXPECT_EQ(run.number, 0);
               EXPECT_TRUE(readFiles(s.tmp) == s.before);
             }
             // The spill file goes, unless its own removal was what failed.
             if (run.failedCall != Call::kUnlink) {
               EXPECT_TRUE(fs::is_empty(s.tmp.path() / "SPILL"));
             }
             // The next store takes the number the failed one did not.
             ScopedDriveMap drives({{'M', s.tmp.str()}});
             JamMessageBase next(testEnv());
             next.setPath(kAreaPath);
             ASSERT_EQ(next.open(), 0);
             // With two messages in the base, a failed store leaves 3 as the next number, while a
             // store that answered 0 has used it up and leaves 4.
             EXPECT_EQ(store(next, "After", {"after"}), run.status == 0 ? 4 : 3);
             EXPECT_EQ(next.close(), 0);
             EXPECT_EQ(strictFaults(s.tmp), std::vector<std::string>{});
           })) {
    // A lower bound on the calls, so that the test cannot pass because the loop found next to
    // nothing to fail.
    EXPECT_GT(f.calls, 15u);
  }
}

TEST_F(JamCrashTest, AStoreWhoseHeaderOrCountersCannotBeWrittenIsNotReportedAsWritten) {
  struct Case {
    const char* name;
    uint64_t nthPwrite;  // of the .JHR, counted from the store on
  };
  const Case cases[] = {{"the header", 1}, {"the header info", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFiles(tmp_, two_);
    platform::LinuxSystemCalls real;
    FaultSystemCalls faults(real);
    TestEnv env(faults);
    ScopedDriveMap drives(env, {{'M', tmp_.str()}});
    JamMessageBase base(env);
    base.setPath(kAreaPath);
    ASSERT_EQ(base.open(), 0);
    compose(base, "New", "text\r");
    int pwrites = 0;
    // failNth can pick a kind of call but not a file, and a store writes to other files of the
    // base too. The hook therefore counts only the writes to the .JHR and arms the fault when the
    // wanted one is about to run: for nthPwrite 2, the first write passes and the second is
    // refused.
    faults.beforeCall = [&](Call kind, const std::string& path) {
      if (kind == Call::kPwrite && path.find("AREA.JHR") != std::string::npos &&
          ++pwrites == static_cast<int>(c.nthPwrite)) {
        faults.failNth(Call::kPwrite, 1, ENOSPC);
      }
    };
    EXPECT_NE(base.writeMessage(), 0);
    // Without the hook, the close that follows meets no new fault, and it must not bring back any
    // part of the message that failed.
    faults.beforeCall = nullptr;
    EXPECT_EQ(base.close(), 0);
    EXPECT_TRUE(readFiles(tmp_) == two_);
  }
}

// --- Torn tails -----------------------------------------------------------------

TEST_F(JamCrashTest, TornTailsArePassedOverByTheWalkAndRepairedByTheNextStore) {
  const std::string& jhr2 = *two_.jhr;
  const std::string& jhr3 = *three_.jhr;
  const std::string& jdt2 = *two_.jdt;
  const std::string& jdt3 = *three_.jdt;
  const std::string& jdx2 = *two_.jdx;
  const std::string& jdx3 = *three_.jdx;
  // An index record is 8 bytes, a CRC and a header offset. This one points just past the last
  // header of two_, where its case puts 76 zero bytes instead of a header.
  const std::string badRecord = le32(jamCrc("x")) + le32(static_cast<uint32_t>(jhr2.size()));
  std::string countOfNine = jhr2;
  // Bytes 12 to 15 of the .JHR hold the count of active messages; here they claim nine where there
  // are two.
  countOfNine.replace(12, 4, le32(9));
  struct Case {
    const char* name;
    BaseFiles files;
    std::vector<int32_t> walked;
    int32_t number;        // of the next message stored
    std::size_t headerAt;  // where its header goes
    std::size_t textAt;    // where its text goes
  };
  // Index records take 8 bytes, so substr(16, 3) is the start of the third one. A header has 76
  // fixed bytes: a cut after 40 falls inside them, a cut after 80 leaves them whole with 4 bytes
  // of subfields. When the fixed bytes survive in a header that is given up, the next text goes
  // over the orphaned one, at jdt2.size(); when no such header is there, the orphaned text stays
  // and the next one follows it, at jdt3.size(). Only the message that lacks nothing but its
  // counters is kept, so there the next number is 4.
  const Case cases[] = {
      {"a partial last index record",
       {jhr2, jdt2, jdx2 + jdx3.substr(16, 3), ""},
       {1, 2},
       3,
       jhr2.size(),
       jdt2.size()},
      {"a record whose header was never written",
       {jhr2, jdt3, jdx3, ""},
       {1, 2},
       3,
       jhr2.size(),
       jdt3.size()},
      {"a record whose header is cut in its fixed bytes",
       {jhr2 + jhr3.substr(jhr2.size(), 40), jdt3, jdx3, ""},
       {1, 2},
       3,
       jhr2.size(),
       jdt3.size()},
      {"a record whose header is cut in its subfields",
       {jhr2 + jhr3.substr(jhr2.size(), 80), jdt3, jdx3, ""},
       {1, 2, 3},
       3,
       jhr2.size(),
       jdt2.size()},
      {"a record whose header has no signature",
       {jhr2 + std::string(76, '\0'), jdt2, jdx2 + badRecord, ""},
       {1, 2, 3},
       3,
       jhr2.size() + 76,
       jdt2.size()},
      {"a header without its record",
       {withInfoOf(jhr3, jhr2), jdt3, jdx2, ""},
       {1, 2},
       3,
       jhr2.size(),
       jdt2.size()},
      {"a text without its header", {jhr2, jdt3, jdx2, ""}, {1, 2}, 3, jhr2.size(), jdt3.size()},
      {"a message without its counters",
       {withInfoOf(jhr3, jhr2), jdt3, jdx3, ""},
       {1, 2, 3},
       4,
       jhr3.size(),
       jdt3.size()},
      {"an active count above the records",
       {countOfNine, jdt2, jdx2, ""},
       {1, 2},
       3,
       jhr2.size(),
       jdt2.size()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFiles(tmp_, c.files);
    // Must come before the store below, which repairs the tail and so takes away what the walk is
    // meant to meet.
    EXPECT_EQ(walk(), c.walked);
    auto base = openBase();
    EXPECT_EQ(store(*base, "Next", {"after the repair"}), c.number);
    EXPECT_EQ(base->close(), 0);
    EXPECT_EQ(strictFaults(tmp_), std::vector<std::string>{});
    const std::optional<JamReadBase> read = readJamBase(tmp_.path() / "JAM/AREA");
    ASSERT_TRUE(read);
    // The numbers start at 1 and have no gaps, so the count of messages equals the number of the
    // last one. This also guards the call to back().
    ASSERT_EQ(read->messages.size(), static_cast<std::size_t>(c.number));
    const JamReadMessage& last = read->messages.back();
    EXPECT_EQ(last.header.messageNumber, static_cast<uint32_t>(c.number));
    EXPECT_EQ(last.headerOffset, c.headerAt);
    EXPECT_EQ(last.header.textOffset, c.textAt);
    EXPECT_EQ(last.text, "after the repair\r");
    // The .JHR has to end with the last header and the .JDT with the last text, so no torn bytes
    // may remain behind the new message.
    EXPECT_EQ(read->headerFileSize, c.headerAt + 76 + last.header.subfieldLength);
    EXPECT_EQ(read->textFileSize, c.textAt + last.text.size());
  }
}

// --- Creating -------------------------------------------------------------------

struct CreateState {
  CreateState() { tmp.makeDir("JAM"); }
  ScopedTempDir tmp{"jamcreate"};
  // Lives in the state, not in the run, because the Env holds a pointer to it during the create
  // and the check reads the names afterwards.
  NotedTempFiles notes;
};

struct CreateRun {
  bool injected = false;
  uint16_t status = 0;
};

TEST_F(JamCrashTest, ACreateFailingAtAnyCallLeavesNoFileOfItsOwn) {
  // Without and with a .JLR of another program there before.
  for (const bool lastReadThere : {false, true}) {
    SCOPED_TRACE(lastReadThere ? "a .JLR there before" : "nothing there before");
    // Sixteen bytes of another program's data. The create has to leave them alone whether it
    // succeeds or fails.
    const std::string lastRead = le32(1) + le32(1) + le32(5) + le32(5);
    for (const FailedCalls& f : failEveryCallInTurn<CreateState>(
             {EIO, ENOSPC},
             [&](CreateState&s) {
               if (lastReadThere) s.tmp.writeFile("JAM/AREA.JLR", lastRead);
             },
             [&](CreateState&s, uint64_t n, int err) {
               platform::LinuxSystemCalls real;
               FaultSystemCalls faults(real);
               faults.useFakeClock();
               TestEnv env(faults);
               env.env().setTempFileNotes(&s.notes);
               ScopedDriveMap drives(env, {{'M', s.tmp.str()}});
               // Nothing is opened beforehand, unlike in the store test, so the counting covers
               // the whole create from its first call on.
               faults.failNth(std::nullopt, n, err);
               CreateRun run;
               run.status = createEmptyJamBase(env, kAreaPath);
               run.injected = faults.injected();
               return run;
             },
             [&](CreateState&s, const CreateRun&run) {
               std::set<std::string> left = filesIn(s.tmp);
               if (lastReadThere) {
                 EXPECT_EQ(s.tmp.readFile("JAM/AREA.JLR"), lastRead);
               }
               if (run.status == 0) {
                 EXPECT_EQ(strictFaults(s.tmp), std::vector<std::string>{});
                 EXPECT_EQ(left,
                           (std::set<std::string>{"AREA.JDT", "AREA.JDX", "AREA.JHR", "AREA.JLR"}));
                 // A base without messages has a .JHR of just the 1024 bytes of header info.
                 EXPECT_EQ(s.tmp.readFile("JAM/AREA.JHR").size(), 1024u);
               } else {
                 // Only a temporary file the Env was told of may stay.
                 if (lastReadThere) left.erase("AREA.JLR");
                 // The .JLR that was there before is no leftover of the create and has been taken
                 // out of the set. With nothing left over, the loop has nothing to check and the
                 // run passes.
                 for (const std::string& name : left)
                   EXPECT_TRUE(s.notes.names.count(name)) << name;
               }
             })) {
      EXPECT_GT(f.calls, 8u);
    }
  }
}

TEST_F(JamCrashTest, AFileAnotherProgramMakesAtTheLastMomentIsNeverEmptiedOrReplaced) {
  struct Case {
    const char* name;  // the file the other program makes, just before our call on it
    Call before;
    bool made;  // the create succeeds; else it fails and leaves only that file
  };
  const Case cases[] = {
      {"AREA.JLR", Call::kOpen, true},
      {"AREA.JDT", Call::kOpen, true},
      {"AREA.JDX", Call::kOpen, true},
      {"AREA.JHR", Call::kRename, false},  // its temporary is renamed, never over it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CreateState s;
    platform::LinuxSystemCalls real;
    FaultSystemCalls faults(real);
    TestEnv env(faults);
    ScopedDriveMap drives(env, {{'M', s.tmp.str()}});
    const std::string theirs = "written by another program";
    bool played = false;
    // Plays the other program at the latest possible moment, when the create has made its decision
    // and is about to act on it. `played` limits this to the first matching call, so a later call
    // on the same file does not write it again.
    faults.beforeCall = [&](Call kind, const std::string& path) {
      if (played || kind != c.before || path.find(c.name) == std::string::npos) return;
      played = true;
      s.tmp.writeFile(std::string("JAM/") + c.name, theirs);
    };
    const uint16_t status = createEmptyJamBase(env, kAreaPath);
    faults.beforeCall = nullptr;
    // Without this a hook that never matched would leave the race untested.
    ASSERT_TRUE(played);
    EXPECT_EQ(s.tmp.readFile(std::string("JAM/") + c.name), theirs);
    if (c.made) {
      EXPECT_EQ(status, 0);
      EXPECT_EQ(filesIn(s.tmp),
                (std::set<std::string>{"AREA.JDT", "AREA.JDX", "AREA.JHR", "AREA.JLR"}));
      EXPECT_EQ(s.tmp.readFile("JAM/AREA.JHR").size(), 1024u);
    } else {
      // Failing is not enough: the .JDT, .JDX and .JLR the create had already made must be gone
      // again, leaving only the other program's file.
      EXPECT_NE(status, 0);
      EXPECT_EQ(filesIn(s.tmp), std::set<std::string>{c.name});
    }
  }
}

TEST_F(JamCrashTest, ACreateLooksForItsFourNamesOnce) {
  CreateState s;
  platform::LinuxSystemCalls real;
  FaultSystemCalls faults(real);
  TestEnv env(faults);
  ScopedDriveMap drives(env, {{'M', s.tmp.str()}});
  ASSERT_EQ(createEmptyJamBase(env, "M:\\JAM\\FIRST"), 0);  // the directory is listed
  // Each look for others' changes asks the directory's time. Before the
  // first file is made: two for its NUL (the probe that the directory is
  // there, asked twice), one for the four names, and the check of the
  // listing the create itself makes.
  const std::string dir = s.tmp.sub("JAM");
  uint64_t looks = 0;
  // Drops the calls of the first create, so that the count of directory reads below belongs to the
  // second one alone.
  faults.resetCounts();
  faults.beforeCall = [&](Call kind, const std::string& path) {
    if (kind == Call::kStat && path == dir && faults.creatingOpens() == 0) ++looks;
  };
  ASSERT_EQ(createEmptyJamBase(env, kAreaPath), 0);
  faults.beforeCall = nullptr;
  // Two looks for the NUL probe, one for the four names and one for the listing make four. Fewer
  // would be fine, hence an upper bound.
  EXPECT_LE(looks, 4u);
  // The listing read for the first create has to serve the second as well.
  EXPECT_EQ(faults.count(Call::kReadDirectory), 0u);
}

TEST_F(JamCrashTest, FinishingAStoppedCreateMakesTheBaseWholeAndLeavesAWholeOneAsItIs) {
  // This header info counts two messages. Cut to 500 bytes it can no longer be used, and a fresh
  // one has to take its place.
  const std::string info = two_.jhr->substr(0, 1024);
  const std::string record = le32(1) + le32(1024);
  struct Case {
    const char* name;
    BaseFiles files;
    uint16_t status;
    bool unchanged;  // the files stay as they were
  };
  // Leftovers without messages are completed to an empty base, and a whole .JHR keeps its messages
  // even when the .JLR has to be added. A cut .JHR beside a filled index is refused and left
  // untouched, because an empty base made there would lose the message the index points to.
  const Case cases[] = {
      {"nothing yet", {}, 0, false},
      {"the three other files, empty", {std::nullopt, "", "", ""}, 0, false},
      {"an empty .JHR", {"", "", "", ""}, 0, false},
      {"a .JHR cut in its header info", {info.substr(0, 500), "", "", std::nullopt}, 0, false},
      {"a whole base", two_, 0, true},
      {"a whole .JHR without the .JLR", {two_.jhr, two_.jdt, two_.jdx, std::nullopt}, 0, false},
      {"a cut .JHR beside an index with a record",
       {info.substr(0, 500), "", record, ""},
       kJamLeftoversNotEmpty,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFiles(tmp_, c.files);
    EXPECT_EQ(finishEmptyJamBase(testEnv(), kAreaPath), c.status);
    const BaseFiles after = readFiles(tmp_);
    if (c.unchanged) {
      EXPECT_TRUE(after == c.files);
    }
    // A refused base is still damaged, so the strict check does not apply to it; that it is
    // unchanged has been checked above.
    if (c.status != 0) continue;
    EXPECT_EQ(strictFaults(tmp_), std::vector<std::string>{});
    EXPECT_TRUE(after.jhr && after.jdt && after.jdx && after.jlr);
    // Tells the two cases that start with messages from those that must end as an empty base.
    if (c.files.jdx == two_.jdx) {
      EXPECT_EQ(after.jhr, two_.jhr);
      EXPECT_EQ(after.jdx, two_.jdx);
    } else {
      EXPECT_EQ(after.jhr->size(), 1024u);
      EXPECT_EQ(after.jdx, "");
    }
    EXPECT_EQ(filesIn(tmp_).size(), 4u);
  }
}

}  // namespace
}  // namespace norvask::testing
