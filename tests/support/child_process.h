// Running another process from a test: a built executable, or the test
// binary itself re-executed as a helper (a lock holder, say). Every wait is
// bounded; a child still running when its object goes away is killed.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace norvask::testing {

// The running test executable (/proc/self/exe).
std::string selfExecutable();

struct ProcessResult {
  int exitCode = -1;  // the exit status, 128 + n when killed by signal n, -1 on timeout
  bool timedOut = false;
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs `exe` with `args` (without argv[0]), `env` entries ("NAME=value")
// added to or replacing the inherited environment, `input` on its standard
// input, in `workDir` (empty: the current one). Waits at most timeoutMs,
// then kills it.
ProcessResult runProcess(const std::string& exe, const std::vector<std::string>& args,
                         const std::vector<std::string>& env = {}, std::string_view input = {},
                         int timeoutMs = 60000, const std::string& workDir = {});

// A child that runs beside the test and talks through its standard input
// and output, a line at a time. Standard error is inherited.
class ChildProcess {
 public:
  // Starts the child; running() tells whether that worked.
  ChildProcess(const std::string& exe, const std::vector<std::string>& args,
               const std::vector<std::string>& env = {});
  ~ChildProcess();  // closes its input, waits briefly, then kills it
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool running() const { return pid_ > 0 && !reaped_; }
  pid_t pid() const { return pid_; }

  // The next line of the child's output, without its end; false when none
  // came within timeoutMs or the output ended.
  bool readLine(std::string& line, int timeoutMs);
  // Sends a line (a '\n' is added).
  bool writeLine(std::string_view line);
  void closeInput();

  // Waits for the end: the exit code as in ProcessResult, -1 on timeout
  // (the child keeps running).
  int wait(int timeoutMs);
  void kill();

 private:
  pid_t pid_ = -1;
  int toChild_ = -1;
  int fromChild_ = -1;
  bool reaped_ = false;
  int exitCode_ = -1;
  std::string pending_;
};

}  // namespace norvask::testing
