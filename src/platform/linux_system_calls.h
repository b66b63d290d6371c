// The system-call seam on Linux: each operation is the one kernel call it
// names, errno captured at once. No retries and no policy here (see
// system_calls.h); main builds one for the run, tests wrap it.
#pragma once

#include "platform/system_calls.h"

namespace norvask::platform {

// Has no fields: whatever outlasts a call lives in the kernel or in the caller's variables. Being
// final, it is changed by wrapping it in a ForwardingSystemCalls, not by deriving from it.
class LinuxSystemCalls final : public SystemCalls {
 public:
  int open(const std::string& path, const OpenOptions& options, int& fd) override;
  int openAt(int directoryFd, const std::string& name, const OpenOptions& options,
             int& fd) override;
  int openDirectory(const std::string& path, int& fd) override;
  int close(int fd) override;
  int pread(int fd, void* buffer, size_t count, int64_t offset, size_t& done) override;
  int pwrite(int fd, const void* buffer, size_t count, int64_t offset, size_t& done) override;
  int fstat(int fd, FileStatus& status) override;
  int ftruncate(int fd, int64_t size) override;
  // The copy shares the original's open file description, so file position, status flags and the
  // locks taken by lock() are common to both, and clearNonBlocking on one affects the other.
  int duplicate(int fd, int lowest, int& copy) override;
  int clearNonBlocking(int fd, OpenAccess access) override;
  int lock(int fd, LockKind kind, int64_t offset, int64_t length) override;
  int stat(const std::string& path, FileStatus& status) override;
  int lstat(const std::string& path, FileStatus& status) override;
  // The visitor runs while the directory is still open, and the name it gets is a view into
  // readdir's entry, to be copied if kept.
  int readDirectory(const std::string& path, const DirectoryVisitor& visit,
                    Timestamp& modified) override;
  int makeDirectory(const std::string& path) override;
  int rename(const std::string& from, const std::string& to) override;
  int unlink(const std::string& path) override;
  int realPath(const std::string& path, std::string& resolved) override;
  int writeAccess(const std::string& path, bool directory) override;
  int workingDirectory(std::string& path) override;
  int fileSystemType(const std::string& path, int64_t& type) override;
  int watchQueue(int& fd) override;
  int watchDirectory(int queueFd, const std::string& path, int& watch) override;
  // Reads at most one buffer's worth, so more events may still wait after an answer of 0; to drain
  // the queue, call again until EAGAIN.
  int readWatchEvents(int queueFd, const WatchEventVisitor& visit) override;
  std::optional<std::string> environment(const std::string& name) override;
  int processId() override;
  bool isTerminal(int fd) override;
  int64_t monotonicNanoseconds() override;
  LocalTime localTime() override;
  void sleep(uint32_t milliseconds) override;
};

}  // namespace norvask::platform
