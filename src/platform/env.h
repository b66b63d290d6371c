// The environment of one run: everything the program reaches outside its
// own memory, in one object that is passed to whoever needs it.
//
//   the system calls   the seam to the kernel (system_calls.h); a test puts a
//                      fault layer or a fake clock there
//   the file system    the drive map, the listing cache and the remembered
//                      and held directory (file_system.h), used by the
//                      functions of dos_fs.h
//   the clock          tick count, local and DOS date and time, sleeping
//                      (clock.h), read through the system calls
//   the console        the program's screen output (console.h)
//   the environment    variables and the directory lists they hold
//                      (environment.h), read through the system calls
//   the file retries   how often an open, read, write or lock is tried and
//                      how long a lock try that met a lock waits
//
// main builds the one real Env of a run over the Linux system calls and
// standard output; a test builds its own over a seam of its own. Nothing is
// kept anywhere else: the free functions of dos_fs.h, clock.h and
// environment.h take the Env as their first argument, a file opened through
// the file layer keeps the Env it was opened with for its later reads,
// writes, locks and retries, and the run's state (run_context.h) holds the
// Env of the run.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/system_calls.h"

namespace norvask::platform {

// How the file layer retries while another program holds a file: every
// open, block read and block write is tried up to `tries` times while the
// answer is "access denied"; a lock as often while the answer is "lock
// violation", with a pause of `lockWaitMs` after each such try.
struct FileRetries {
  uint16_t tries = 150;
  uint16_t lockWaitMs = 100;
};

// Told of every temporary file the program is about to make, before it is
// made, so that a run stopped while one exists can have it removed by the
// next run (the run's record of pending work keeps the names).
class TempFileNotes {
 public:
  virtual ~TempFileNotes() = default;
  // `hostPath` is the host path of the file about to be made.
  virtual void aboutToMake(const std::string& hostPath) = 0;
};

class Env {
 public:
  // The console writes to `consoleOut` (not owned) and asks the system
  // calls whether it is a terminal (see Console).
  explicit Env(SystemCalls& calls, std::FILE* consoleOut = stdout);
  // For tests: the console's terminal or plain mode decided explicitly.
  Env(SystemCalls& calls, std::FILE* consoleOut, bool terminal);
  Env(const Env&) = delete;
  Env& operator=(const Env&) = delete;

  SystemCalls& calls() { return calls_; }
  FileSystem& fs() { return fs_; }
  Console& console() { return console_; }
  FileRetries& retries() { return retries_; }
  // Where temporary files are noted; null (the default) notes them nowhere.
  // Not owned: the notes must outlive their use or be cleared.
  TempFileNotes* tempFileNotes() const { return tempFileNotes_; }
  void setTempFileNotes(TempFileNotes* notes) { tempFileNotes_ = notes; }

 private:
  SystemCalls& calls_;
  FileSystem fs_;
  Console console_;
  FileRetries retries_;
  TempFileNotes* tempFileNotes_ = nullptr;
};

}  // namespace norvask::platform
