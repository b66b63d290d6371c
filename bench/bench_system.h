// GEcho systems for the benchmarks that run the program's own path: a
// bad-echo board of N messages of any of the three base types put into a
// written system (a GeSystem of the tests, or the sample system
// norvask-setup writes), areas GEcho knows added to it, and a SCAN run in
// this process over the real system calls.
//
// A system is a host directory standing for drive C:, holding
// GECHO\SETUP.GE, GECHO\AREAFILE.GE and GECHO\AREAFILE.GEX. The board is
// laid down byte by byte as a tosser files bad echomail, always under
// C:\BOARD\: the *.MSG files in that directory, the JAM base C:\BOARD\BAD,
// or a Hudson base in C:\BOARD\ (SETUP.GE's Hudson directory) on board 200.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/linux_system_calls.h"
#include "run/run_context.h"
#include "support/temp_dir.h"
#include "support/temp_dir_drives.h"
#include "support/test_env.h"
#include "util/net_address.h"

namespace norvask::bench {

enum class BoardType { kMsg, kJam, kHudson };

// "msg", "jam", "hudson"; false for another word.
bool parseBoardType(const std::string& word, BoardType& type);
const char* boardTypeName(BoardType type);

// The Hudson board the board's messages are on.
inline constexpr uint8_t kBenchHudsonBoard = 200;

struct BoardLayout {
  BoardType type = BoardType::kMsg;
  int32_t count = 0;
  // The tag of message i (from 0), as its AREA: line holds it.
  std::function<std::string(int32_t)> tag;
  NetAddress sender;
  // Bodies of words of 400 to 3,000 bytes (a Hudson board: up to 200, one
  // text block a message, so that 60,000 messages fit its 16-bit block
  // numbers); false: one short line.
  bool longBodies = false;
};

// Makes the system's bad-echo board the board the layout describes under C:\BOARD\ (the
// bad-echo record of AREAFILE.GE and SETUP.GE changed to point at it, the
// index rewritten), removing whatever C:\BOARD\ held. Answers the host
// paths of the board's files. Throws std::runtime_error when the system's
// files cannot be read.
std::vector<std::filesystem::path> placeBoard(const std::filesystem::path& root,
                                              const BoardLayout& layout);

// Appends `count` pass-through areas of the tags tag(0) .. tag(count - 1)
// to AREAFILE.GE and its index (area numbers from 1000 on).
void addKnownAreas(const std::filesystem::path& root, int32_t count,
                   const std::function<std::string(int32_t)>& tag);

// Tags of the benchmarks: "NEW" and 5 digits (8 characters, so that every
// tag has a base name of its own), "ECHO." and a number.
std::string newTag(int32_t i);
std::string knownTag(int32_t i);

// The bytes of the files, read to their ends in 64 KB blocks with read(2):
// what a reader that only fetches the board's bytes costs.
int64_t readFilesPlainly(const std::vector<std::filesystem::path>& files,
                         std::vector<char>& buffer);

// One SCAN of the system at `root` in this process: an Env of its own over
// the real system calls, drive C: mapped to root, working directory
// C:\NORVASK\, the console going nowhere. run() is the whole program;
// start(), scan() and finish() are its three parts, so that one can be
// measured alone.
class InProcessScan {
 public:
  explicit InProcessScan(const std::filesystem::path& root);
  ~InProcessScan();
  InProcessScan(const InProcessScan&) = delete;
  InProcessScan& operator=(const InProcessScan&) = delete;

  // The whole run: its exit code.
  int run();
  // Start-up; false when it ended the run (finish() gives the code).
  bool start();
  // The scan of the bad-echo board with its AreaDef lines and report;
  // false when it ended the run.
  bool scan();
  // The exit routine: the run's exit code.
  int finish();

 private:
  // Runs a part of the run; a FatalError keeps its code and diagnostic for
  // finish() and answers false.
  bool guarded(const std::function<void()>& part);

  platform::LinuxSystemCalls calls_;
  testing::TestEnv env_;
  testing::ScopedDriveMap drives_;
  testing::ScopedWorkingDir here_;
  std::FILE* out_;
  platform::Console console_;
  RunContext ctx_;
  int code_ = 0;
  std::string diagnostic_;
};

}  // namespace norvask::bench
