// What a writer stopped at any write leaves in a Hudson base, and the next
// opener: torn tails the read-only walk passes over and the next store cuts
// off, counters it recounts, and creations that leave no file or a whole
// base, finished by the next open.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "hudson_fixture.h"
#include "msgbase/hudson/hudson_factory.h"
#include "msgbase/hudson/hudson_message_base.h"
#include "platform/linux_system_calls.h"
#include "support/fault_loop.h"
#include "support/fault_system_calls.h"
#include "support/temp_dir.h"
#include "support/temp_dir_drives.h"
#include "support/test_env.h"

namespace norvask {
namespace {

using testing::encodeBase;
using testing::le16;
using testing::le16Bytes;
using testing::message;
using testing::RawBase;
using testing::RawMessage;
using testing::strictProblems;
using testing::testEnv;

using Problems = std::vector<std::string>;

// Messages 1 (board 5) and 2 (board 9), and message 3 (board 5, two text
// blocks) that a stopped writer was storing.
const RawMessage kFirst = message(1, 5, "first\r");
const RawMessage kSecond = message(2, 9, "second\r");
const RawMessage kTorn = message(3, 5, std::string(300, 't') + "\r");

// Stores a message into the board and answers its number, 0 on failure.
int32_t storeInto(HudsonMessageBase& base, const std::string& line) {
  base.setMailType(kMailTypeEcho);
  base.startNewMessage();
  base.setToName("All");
  base.writeLine(Text(line));
  return base.writeMessage() == 0 ? base.msgNumber() : 0;
}

// The numbers the board's walk stops at.
std::vector<int32_t> walk(HudsonMessageBase& base) {
  std::vector<int32_t> numbers;
  for (base.seekFirst(1); base.seekFound(); base.seekNext()) {
    base.readHeader();
    base.startText();
    while (!base.endOfText()) base.readLine(79);
    numbers.push_back(base.msgNumber());
  }
  return numbers;
}

class HudsonRepairTest : public testing::HudsonFixture {};

TEST_F(HudsonRepairTest, TornTailsAreWalkedOverAndCutByTheNextStore) {
  const RawBase before = encodeBase({kFirst, kSecond});
  const RawBase full = encodeBase({kFirst, kSecond, kTorn});
  // How much of message 3 reached each file; the counters reached the disk
  // in no case.
  struct Case {
    const char* what;
    std::size_t header, names, index, text;
    bool walked;  // the read-only walk of board 5 stops at message 3
    bool kept;    // message 3 is whole and stays
  };
  const Case cases[] = {
      // Stores that appended header, name record, index record, text.
      {"header only", 187, 0, 0, 0, false, false},
      {"header and name record", 187, 36, 0, 0, false, false},
      {"records without text", 187, 36, 3, 0, true, false},
      {"text cut in its second block", 187, 36, 3, 256 + 100, true, false},
      // Stores that append text, header, index record, name record.
      {"text only", 0, 0, 0, 512, false, false},
      {"text cut", 0, 0, 0, 300, false, false},
      {"text and header", 187, 0, 0, 512, false, false},
      {"text, header and index record", 187, 0, 3, 512, true, false},
      {"a cut header record", 100, 0, 0, 0, false, false},
      {"an index record without its header", 0, 0, 3, 0, false, false},
      {"all but the counters", 187, 36, 3, 512, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto tail = [](const std::string& all, const std::string& part, std::size_t extra) {
      return all.substr(0, part.size() + extra);
    };
    putFile("MSGINFO.BBS", before.info);
    putFile("MSGHDR.BBS", tail(full.headers, before.headers, c.header));
    putFile("MSGTOIDX.BBS", tail(full.names, before.names, c.names));
    putFile("MSGIDX.BBS", tail(full.index, before.index, c.index));
    putFile("MSGTXT.BBS", tail(full.text, before.text, c.text));

    auto reader = makeBase(5, false);
    ASSERT_EQ(reader->openReadOnly(), 0);
    const std::vector<int32_t> walked =
        c.walked ? std::vector<int32_t>{1, 3} : std::vector<int32_t>{1};
    EXPECT_EQ(walk(*reader), walked);
    reader->close();

    auto writer = makeBase(5);
    // No number is given twice: 3 went to a whole message only when kept.
    EXPECT_EQ(storeInto(*writer, "Again."), c.kept ? 4 : 3);
    writer->close();
    const RawBase after = readBase();
    EXPECT_EQ(strictProblems(after), Problems{});
    const RawBase& kept = c.kept ? full : before;
    EXPECT_EQ(after.headers.size(), kept.headers.size() + 187);
    EXPECT_EQ(after.headers.substr(0, kept.headers.size()), kept.headers);
    EXPECT_EQ(after.index.substr(0, kept.index.size()), kept.index);
    EXPECT_EQ(after.names.substr(0, kept.names.size()), kept.names);
    EXPECT_EQ(after.text.size(), kept.text.size() + 256);  // the new message right behind
    EXPECT_EQ(after.text.substr(0, kept.text.size()), kept.text);
    EXPECT_EQ(le16(after.info, 2), c.kept ? 4 : 3);
  }
}

// More than one stopped writer can leave is damage: a store that finds it
// (the files changed after the open) refuses and cuts nothing.
TEST_F(HudsonRepairTest, DamageFoundByAStoreIsNotCut) {
  struct Case {
    const char* what;
    const char* file;
    std::size_t keep;
  };
  const Case cases[] = {
      {"a name index emptied", "MSGTOIDX.BBS", 0},
      {"an index two records short", "MSGIDX.BBS", 3},
      {"the text of the last two messages gone", "MSGTXT.BBS", 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeBase({kFirst, kSecond, kTorn});
    auto base = makeBase(5);  // opened on the sound base
    putFile(c.file, fileBytes(c.file).substr(0, c.keep));
    const RawBase damaged = readBase();
    EXPECT_EQ(storeInto(*base, "Refused."), 0);
    base->close();
    const RawBase after = readBase();
    EXPECT_EQ(after.headers, damaged.headers);
    EXPECT_EQ(after.index, damaged.index);
    EXPECT_EQ(after.names, damaged.names);
    EXPECT_EQ(after.text, damaged.text);
    EXPECT_EQ(after.info, damaged.info);
  }
}

TEST_F(HudsonRepairTest, CountersThatMissTheIndexAreRecountedAndTheHighNumberNeverGoesDown) {
  // A delete stopped before the counters: message 2's index record says
  // deleted while the counters still count it; and message 7, the highest
  // given, was deleted and packed away.
  writeBase({kFirst, kSecond});
  std::string index = fileBytes("MSGIDX.BBS");
  index.replace(3, 2, le16Bytes(65535));
  putFile("MSGIDX.BBS", index);
  std::string info = fileBytes("MSGINFO.BBS");
  info.replace(2, 2, le16Bytes(7));
  putFile("MSGINFO.BBS", info);

  auto base = makeBase(5);
  EXPECT_EQ(storeInto(*base, "Next."), 8);
  base->close();
  const RawBase after = readBase();
  EXPECT_EQ(strictProblems(after), Problems{});
  EXPECT_EQ(le16(after.info, 4), 2);          // total: messages 1 and 8
  EXPECT_EQ(le16(after.info, 6 + 2 * 4), 2);  // board 5
  EXPECT_EQ(le16(after.info, 6 + 2 * 8), 0);  // board 9
  EXPECT_EQ(le16(after.info, 0), 1);          // low number
}

TEST_F(HudsonRepairTest, TextBlocksAnEarlierHeaderStillReadsAreNotCut) {
  // Message 1's text was rewritten behind message 2's, as an editor does:
  // the blocks past the last header's text are still read.
  writeBase({kFirst, kSecond});
  std::string headers = fileBytes("MSGHDR.BBS");
  headers.replace(8, 2, le16Bytes(2));  // message 1 now starts at block 2
  putFile("MSGHDR.BBS", headers);
  putFile("MSGTXT.BBS", fileBytes("MSGTXT.BBS") + testing::rawBlocks("first, edited\r"));
  const std::string textBefore = fileBytes("MSGTXT.BBS");

  auto base = makeBase(5);
  EXPECT_EQ(storeInto(*base, "Next."), 3);
  base->close();
  EXPECT_EQ(fileBytes("MSGTXT.BBS").substr(0, textBefore.size()), textBefore);
  EXPECT_EQ(strictProblems(readBase()), Problems{});
}

// A base object on drive M: (a fresh directory) whose calls pass a fault
// layer; for the store, the torn files it was arranged on.
struct FaultedBase {
  testing::ScopedTempDir tmp{"hudson-faults"};
  RawBase torn;
  platform::LinuxSystemCalls real;
  testing::FaultSystemCalls faults{real};
  testing::TestEnv files{faults};
  testing::ScopedDriveMap drives{{'M', tmp.str()}};
  HudsonMessageBase base{files};
};

TEST(HudsonRepairFaultTest, EveryFailingCallOfAStoreOverATornTailLeavesItOrARepairedBase) {
  const auto arrange = [](FaultedBase& s) {
    const RawBase before = encodeBase({kFirst, kSecond});
    const RawBase full = encodeBase({kFirst, kSecond, kTorn});
    s.torn = before;
    s.torn.headers = full.headers;                                // a header ahead of its records
    s.torn.text = full.text.substr(0, before.text.size() + 300);  // and a cut text
    testing::writeBaseFiles(s.tmp.path() / "HUDSON", s.torn);
    s.faults.useFakeClock();
    s.base.setPath("005M:\\HUDSON");
    ASSERT_EQ(s.base.open(), 0);
    s.base.setMailType(kMailTypeEcho);
    s.base.startNewMessage();
    s.base.setEchoed(true);
    s.base.writeLine("New areas.");
  };
  struct Result {
    uint16_t status = 0;
    bool injected = false;
  };
  const auto store = [](FaultedBase& s, uint64_t n, int err) {
    s.faults.failNth(std::nullopt, n, err);
    Result r{s.base.writeMessage(), s.faults.injected()};
    s.faults.clearFaults();
    return r;
  };
  const auto check = [](FaultedBase& s, const Result& r) {
    EXPECT_FALSE(s.base.isLocked());
    const RawBase after = testing::readBaseFiles(s.tmp.path() / "HUDSON");
    const bool stored = after.index.size() == 3 * 3;
    if (stored) {
      EXPECT_TRUE(r.status == 0 || r.status == HudsonMessageBase::kLockFailed) << r.status;
      EXPECT_EQ(strictProblems(after), Problems{});
      EXPECT_EQ(s.tmp.readFile("HUDSON/ECHOMAIL.BBS"), le16Bytes(2));
    } else {
      EXPECT_NE(r.status, 0);
      EXPECT_EQ(after.info, s.torn.info);
      EXPECT_EQ(after.index, s.torn.index);
      EXPECT_EQ(after.names, s.torn.names);
      EXPECT_EQ(after.headers.substr(0, 2 * 187), s.torn.headers.substr(0, 2 * 187));
      EXPECT_EQ(after.text.substr(0, 2 * 256), s.torn.text.substr(0, 2 * 256));
      // A list the store made stays, empty.
      const std::filesystem::path list = s.tmp.path() / "HUDSON/ECHOMAIL.BBS";
      EXPECT_TRUE(!std::filesystem::exists(list) || std::filesystem::file_size(list) == 0);
    }
    // The next store repairs what is left and takes the next number.
    s.base.startNewMessage();
    s.base.writeLine("Again.");
    EXPECT_EQ(s.base.writeMessage(), 0);
    EXPECT_EQ(s.base.msgNumber(), stored ? 4 : 3);
    EXPECT_EQ(strictProblems(testing::readBaseFiles(s.tmp.path() / "HUDSON")), Problems{});
    if (!r.injected) {
      EXPECT_EQ(r.status, 0);
    }
  };
  for (const testing::FailedCalls& f :
       testing::failEveryCallInTurn<FaultedBase>({EIO, ENOSPC}, arrange, store, check)) {
    EXPECT_GT(f.calls, 15u) << f.err;
  }
}

TEST(HudsonRepairFaultTest, ACreationFailingAtAnyCallLeavesNoFileAndTheNextOpenMakesTheBase) {
  struct Result {
    uint16_t status = 0;
    bool injected = false;
    testing::Call call = testing::Call::kCount;
    std::string path;
  };
  const auto arrange = [](FaultedBase& s) {
    s.faults.useFakeClock();
    s.base.setPath("001M:\\NEW");
  };
  const auto open = [](FaultedBase& s, uint64_t n, int err) {
    s.faults.failNth(std::nullopt, n, err);
    Result r{s.base.open(), s.faults.injected(), s.faults.injectedCall(), s.faults.injectedPath()};
    s.faults.clearFaults();
    return r;
  };
  const auto check = [](FaultedBase& s, const Result& r) {
    const std::filesystem::path dir = s.tmp.path() / "NEW";
    std::vector<std::string> names;
    if (std::filesystem::exists(dir)) {
      for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    }
    // The reservation of a temporary name leaves its probe file when the
    // probe's removal fails; that file is the file layer's, not the base's.
    if (r.call == testing::Call::kUnlink && names.size() == 1 &&
        std::filesystem::path(r.path).filename() == names[0])
      names.clear();
    if (r.status != 0) {
      EXPECT_FALSE(s.base.isOpen());
    }
    // A whole base (an open that failed after the creation), or nothing.
    if (r.status == 0 || !names.empty()) {
      EXPECT_EQ(names.size(), 5u);
      EXPECT_EQ(strictProblems(testing::readBaseFiles(dir)), Problems{});
    }
    s.base.close();
    platform::clearDirectoryCache(s.files);
    EXPECT_EQ(s.base.open(), 0);
    EXPECT_EQ(strictProblems(testing::readBaseFiles(dir)), Problems{});
    EXPECT_EQ(s.base.highestMsgNumber(), 0);
    EXPECT_EQ(s.base.lowMessageNumber(), 1);
  };
  for (const testing::FailedCalls& f :
       testing::failEveryCallInTurn<FaultedBase>({ENOSPC, EIO}, arrange, open, check)) {
    EXPECT_GT(f.calls, 10u) << f.err;
  }
}

TEST_F(HudsonRepairTest, WhatAStoppedCreationLeftIsFinishedByTheNextOpen) {
  const std::string emptyInfo = le16Bytes(1) + std::string(404, '\0');
  std::string counted = emptyInfo;
  counted.replace(2, 2, le16Bytes(9));  // numbers up to 9 were given out
  struct Case {
    const char* what;
    std::string info;  // "-": missing
    std::vector<const char*> files;
    std::string infoAfter;
  };
  const std::vector<const char*> all = {"MSGIDX.BBS", "MSGTOIDX.BBS", "MSGHDR.BBS", "MSGTXT.BBS"};
  const Case cases[] = {
      {"an empty MSGINFO.BBS", "", all, emptyInfo},
      {"405 bytes of MSGINFO.BBS", std::string(405, '\x07'), all, emptyInfo},
      {"no MSGINFO.BBS", "-", all, emptyInfo},
      {"no MSGINFO.BBS, two of the empty files", "-", {"MSGIDX.BBS", "MSGHDR.BBS"}, emptyInfo},
      {"whole counters, a file missing",
       counted,
       {"MSGIDX.BBS", "MSGHDR.BBS", "MSGTXT.BBS"},
       counted},
  };
  for (const bool byFactory : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (byFactory ? ", the factory" : ", open"));
      for (const char* name :
           {"MSGINFO.BBS", "MSGIDX.BBS", "MSGTOIDX.BBS", "MSGHDR.BBS", "MSGTXT.BBS"})
        std::filesystem::remove(hostFile(name));
      if (c.info != "-") putFile("MSGINFO.BBS", c.info);
      for (const char* name : c.files) putFile(name, "");
      auto base = makeBase(5, false);
      EXPECT_FALSE(base->exists());
      EXPECT_EQ(base->checkFiles(), HudsonMessageBase::FilesState::kUnfinished);
      if (byFactory) {
        EXPECT_EQ(createEmptyHudsonBase(testEnv(), kDir), 0);
      } else {
        EXPECT_EQ(base->open(), 0);
      }
      EXPECT_EQ(fileBytes("MSGINFO.BBS"), c.infoAfter);
      EXPECT_EQ(strictProblems(readBase()), Problems{});
      if (!byFactory) {
        EXPECT_EQ(storeInto(*base, "First."), le16(c.infoAfter, 2) + 1);
      }
    }
  }
}

}  // namespace
}  // namespace norvask
