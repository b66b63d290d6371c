// Exit codes that a batch file tests, and the one way a fatal end travels to
// the exit routine.
//
// A fatal condition anywhere in the program throws FatalError through
// fatalExit(); only runProgram catches it, runs the exit routine once and
// answers the code. Nothing else ends the process, so destructors run and
// files are closed in order.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "util/status.h"

namespace norvask {

enum class ExitCode : int {
  kOk = 0,              // normal end, no area created
  kUsageOrCreated = 1,  // usage shown, or areas were created
  kConfig = 200,        // configuration or GEcho file missing, short or invalid
  kBaseOpen = 201,      // a message base cannot be opened
  kLimit = 202,         // area limit, no free board or area number
  kMemory = 203,        // no memory for an export list
  kWriteFailed = 204,   // a directory or a write failed
  kNoUniqueName = 205,  // no unique JAM base name
};

inline int toInt(ExitCode code) { return static_cast<int>(code); }

// Carries a fatal end with its exit code and a one-line diagnostic for
// standard error ("cannot find SETUP.NV in ...": the cause and the file or
// setting at fault).
class FatalError : public std::runtime_error {
 public:
  FatalError(ExitCode code, std::string diagnostic)
      : std::runtime_error(std::move(diagnostic)), code_(code) {}
  ExitCode code() const { return code_; }
  const char* diagnostic() const { return what(); }

 private:
  ExitCode code_;
};

// Ends the run with the code; the exit routine runs on the way out.
[[noreturn]] inline void fatalExit(ExitCode code, std::string diagnostic) {
  throw FatalError(code, std::move(diagnostic));
}

// The exit code of a failed status.
inline ExitCode exitCodeOf(Status::Kind kind) {
  switch (kind) {
    case Status::Kind::kOk:
      return ExitCode::kOk;
    case Status::Kind::kConfig:
      return ExitCode::kConfig;
    case Status::Kind::kBase:
      return ExitCode::kBaseOpen;
    case Status::Kind::kLimit:
      return ExitCode::kLimit;
    case Status::Kind::kMemory:
      return ExitCode::kMemory;
    case Status::Kind::kWriteFailed:
      break;
  }
  return ExitCode::kWriteFailed;
}

// Ends the run when a reader or writer failed, with the code of its kind
// and its sentence.
inline void endRunOnFailure(const Status& status) {
  if (!status.isOk()) fatalExit(exitCodeOf(status.kind()), status.message());
}

}  // namespace norvask
