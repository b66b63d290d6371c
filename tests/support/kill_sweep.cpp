/*
 * Counts the disk-changing system calls of a run and can end the process at a chosen one.
 * KillSwitch hangs its own check on the beforeCall hook of its base class, and the two open
 * overrides pass that check, through creating_, what it cannot see by itself. A sweep first takes
 * the number of calls from a run in this process, then repeats the run in forked children with a
 * kill position, and the parent turns the wait status into a ChildEnd.
 */
#include "support/kill_sweep.h"

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include "platform/linux_system_calls.h"

namespace norvask::testing {

namespace {

const char* callName(Call kind) {
  switch (kind) {
    case Call::kPwrite:
      return "pwrite";
    case Call::kFtruncate:
      return "ftruncate";
    case Call::kMakeDirectory:
      return "makeDirectory";
    case Call::kRename:
      return "rename";
    case Call::kUnlink:
      return "unlink";
    case Call::kOpen:
      return "creating open";
    case Call::kOpenAt:
      return "creating openAt";
    default:
      return "call";
  }
}

}  // namespace

std::string writeCallText(const WriteCall& call) {
  std::string path = call.path;
  for (char& c : path) {
    if (c == '\n') c = '>';  // a rename's two paths
  }
  return std::string(callName(call.kind)) + " " + path;
}

KillSwitch::KillSwitch(platform::SystemCalls& target, uint64_t killAt)
    : FaultSystemCalls(target), killAt_(killAt) {
  useFakeClock();
  beforeCall = [this](Call kind, const std::string& path) { before(kind, path); };
}

void KillSwitch::before(Call kind, const std::string& path) {
  switch (kind) {
    case Call::kOpen:
    case Call::kOpenAt:
      if (!creating_) return;
      // The flag serves a single open, so one reached without the overrides is not counted.
      creating_ = false;
      break;
    case Call::kPwrite:
    case Call::kFtruncate:
    case Call::kMakeDirectory:
    case Call::kRename:
    case Call::kUnlink:
      break;
    default:
      return;
  }
  // The call about to be made has the 1-based number size + 1. With killAt_ 3 and two calls
  // recorded, 2 + 1 == 3 and the process dies before the third is recorded.
  if (killAt_ != 0 && writes_.size() + 1 == killAt_) raise(SIGKILL);
  writes_.push_back(WriteCall{kind, path});
}

int KillSwitch::open(const std::string& path, const platform::OpenOptions& options, int& fd) {
  // The hook is given only a kind and a path, so the create option must be stored before the base
  // class is called.
  creating_ = options.create;
  return FaultSystemCalls::open(path, options, fd);
}

int KillSwitch::openAt(int directoryFd, const std::string& name,
                       const platform::OpenOptions& options, int& fd) {
  creating_ = options.create;
  return FaultSystemCalls::openAt(directoryFd, name, options, fd);
}

CountedRun countWriteCalls(const SeamRun& run) {
  platform::LinuxSystemCalls real;
  KillSwitch calls(real, 0);
  CountedRun out;
  out.code = run(calls);
  out.writes = calls.writes();
  return out;
}

std::string childEndText(const ChildEnd& end) {
  if (end.timedOut) return "timed out";
  // A killed child also has signal 9 set, so this test must come before the one for signals.
  if (end.killed) return "killed";
  if (end.signal != 0) return "signal " + std::to_string(end.signal);
  return "exit " + std::to_string(end.code);
}

ChildEnd runInChild(const SeamRun& run, uint64_t killAt, int timeoutMs) {
  std::fflush(nullptr);  // nothing buffered is written twice
  const pid_t pid = fork();
  ChildEnd end;
  if (pid < 0) return end;
  if (pid == 0) {
    int code = 250;
    try {
      platform::LinuxSystemCalls real;
      KillSwitch calls(real, killAt);
      code = run(calls);
    } catch (...) {
      code = 250;
    }
    // Ends the child without exit handlers or static destructors, which belong to the parent's
    // copy of the test program. The mask keeps the low eight bits: -1 becomes 255.
    _exit(code & 0xFF);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int status = 0;
  // Polls quickly at first, then doubles the pause: 50, 100, 200 microseconds and so on up to
  // 3200, where it stays.
  for (auto pause = std::chrono::microseconds(50);;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0) return end;
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      // Reaps the killed child so that no zombie is left. The status is not looked at, so killed
      // stays false and timedOut alone tells the story.
      waitpid(pid, &status, 0);
      end.timedOut = true;
      return end;
    }
    std::this_thread::sleep_for(pause);
    if (pause < std::chrono::milliseconds(2)) pause *= 2;
  }
  if (WIFEXITED(status)) {
    end.code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    end.signal = WTERMSIG(status);
    end.killed = end.signal == SIGKILL;
  }
  return end;
}

}  // namespace norvask::testing
