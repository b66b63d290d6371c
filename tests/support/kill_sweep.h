// Killing a run at each of its writes: a layer on the system-call seam that
// counts the calls that change the disk and kills the process (SIGKILL: no
// destructor, no flush, no close) just before the nth of them reaches the
// kernel, and a runner that does that in a forked child, so that the test
// process lives on to look at what the dead run left.
//
//   const CountedRun whole = countWriteCalls(scan);      // in this process
//   for (uint64_t n = 1; n <= whole.writes.size(); ++n) {
//     ... a fresh system ...
//     const ChildEnd killed = runInChild(scan, n);       // killed.killed
//     const ChildEnd next = runInChild(scan);            // killed.code
//   }
//
// The write-class calls are pwrite, ftruncate, makeDirectory, rename,
// unlink and every open (open or openAt) that may create its file. Each
// run is on a fake monotonic clock, so lock waits and retries take no time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/system_calls.h"
#include "support/fault_system_calls.h"

namespace norvask::testing {

// A program run over the seam it is given; answers its exit code.
using SeamRun = std::function<int(platform::SystemCalls& calls)>;

// One write-class call: its kind and the path it names (for a call on a
// descriptor, the path the descriptor was opened by; for a rename, both
// paths).
struct WriteCall {
  Call kind = Call::kCount;
  std::string path;
};
// "pwrite /tmp/.../AREAFILE.GE"
std::string writeCallText(const WriteCall& call);

class KillSwitch : public FaultSystemCalls {
 public:
  // Kills the process before write-class call `killAt` (1-based); 0 never.
  KillSwitch(platform::SystemCalls& target, uint64_t killAt);

  // The write-class calls seen so far, in order (the one killed at is not
  // among them).
  const std::vector<WriteCall>& writes() const { return writes_; }

  int open(const std::string& path, const platform::OpenOptions& options, int& fd) override;
  int openAt(int directoryFd, const std::string& name, const platform::OpenOptions& options,
             int& fd) override;

 private:
  void before(Call kind, const std::string& path);

  uint64_t killAt_;
  bool creating_ = false;  // the open under way may create its file
  std::vector<WriteCall> writes_;
};

// An unkilled run in this process: its exit code and its write-class calls.
struct CountedRun {
  int code = -1;
  std::vector<WriteCall> writes;
};
CountedRun countWriteCalls(const SeamRun& run);

// How a child ended.
struct ChildEnd {
  int code = -1;          // its exit code when it ended by itself
  bool killed = false;    // by SIGKILL
  int signal = 0;         // the signal that ended it, 0 for none
  bool timedOut = false;  // still running after the time given: killed by the parent
};
// "exit 1", "killed", "signal 11", "timed out"
std::string childEndText(const ChildEnd& end);

// Runs `run` in a forked child over a KillSwitch on the Linux seam that
// kills it at write-class call `killAt` (0: never); waits at most
// timeoutMs for it. A run that throws ends the child with 250.
ChildEnd runInChild(const SeamRun& run, uint64_t killAt = 0, int timeoutMs = 60000);

}  // namespace norvask::testing
