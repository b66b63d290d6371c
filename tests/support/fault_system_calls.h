// A layer on the system-call seam for tests: it counts every call by kind,
// fails chosen calls with a chosen errno, and can run the clocks on a fake
// time under which sleeps (lock waits, retries) take no real time.
//
//   platform::LinuxSystemCalls real;
//   FaultSystemCalls faults(real);
//   TestEnv files(faults);              // the test's Env for this scope
//   faults.failNth(Call::kOpen, 3, EACCES);
//   ...                                 // the third open fails
//   EXPECT_EQ(faults.count(Call::kOpen), 3u);
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "platform/system_calls.h"

namespace norvask::testing {

enum class Call : uint8_t {
  kOpen,
  kClose,
  kPread,
  kPwrite,
  kFstat,
  kFtruncate,
  kDuplicate,
  kClearNonBlocking,
  kLock,
  kStat,
  kLstat,
  kReadDirectory,
  kMakeDirectory,
  kRename,
  kUnlink,
  kRealPath,
  kWorkingDirectory,
  kOpenAt,
  kOpenDirectory,
  kFileSystemType,
  kWatchQueue,
  kWatchDirectory,
  kReadWatchEvents,
  kWriteAccess,
  kCount,  // the number of kinds that can fail
};

class FaultSystemCalls : public platform::ForwardingSystemCalls {
 public:
  explicit FaultSystemCalls(platform::SystemCalls& target) : ForwardingSystemCalls(target) {}

  // Fails the nth call from now (1-based) of `kind`, or of any kind when
  // none is given, with `err`; `persistent` fails every later one of those
  // too. A failed call does not reach the kernel.
  void failNth(std::optional<Call> kind, uint64_t n, int err, bool persistent = false);
  // Fails the next `count` calls of `kind` with `err`, then lets them pass.
  void failNext(std::optional<Call> kind, uint64_t count, int err);
  // Fails every call of `kind` (any kind when none) whose path holds `part`
  // (for a call on a descriptor, the path it was opened by).
  void failPath(std::string part, int err, std::optional<Call> kind = std::nullopt);
  // Refuses every open for writing of a path that holds `part`, as the
  // kernel refuses a file its user may not write.
  void refuseWritableOpens(std::string part, int err) {
    writablePart_ = std::move(part);
    writableErr_ = err;
  }
  void clearFaults();
  // Whether a fault has been injected since the last failNth/failPath.
  bool injected() const { return injected_; }
  // The kind and path of the first call that was failed.
  Call injectedCall() const { return injectedCall_; }
  const std::string& injectedPath() const { return injectedPath_; }

  // Runs after every call that names a path has reached the kernel: a test
  // plays another program there that changes the disk at that moment.
  std::function<void(Call kind, const std::string& path)> afterCall;
  // The same just before every counted call reaches the kernel.
  std::function<void(Call kind, const std::string& path)> beforeCall;

  uint64_t count(Call kind) const { return counts_[static_cast<size_t>(kind)]; }
  uint64_t total() const;
  // Opens (open and openAt) that asked for a file to be created.
  uint64_t creatingOpens() const { return creatingOpens_; }
  void resetCounts() {
    counts_.fill(0);
    creatingOpens_ = 0;
  }

  // From now on the monotonic clock stands still but for sleeps, which
  // advance it by their time at once.
  void useFakeClock() { fake_ = true; }
  int64_t fakeNanoseconds() const { return fakeNow_; }
  // From now on the local date and time is this one.
  void fixLocalTime(const platform::LocalTime& time) { fixedLocalTime_ = time; }
  uint64_t sleptMilliseconds() const { return slept_; }

  int open(const std::string& path, const platform::OpenOptions& options, int& fd) override;
  // The path a fault or afterCall sees is the name alone.
  int openAt(int directoryFd, const std::string& name, const platform::OpenOptions& options,
             int& fd) override;
  int openDirectory(const std::string& path, int& fd) override;
  int close(int fd) override;
  int pread(int fd, void* buffer, size_t count, int64_t offset, size_t& done) override;
  int pwrite(int fd, const void* buffer, size_t count, int64_t offset, size_t& done) override;
  int fstat(int fd, platform::FileStatus& status) override;
  int ftruncate(int fd, int64_t size) override;
  int duplicate(int fd, int lowest, int& copy) override;
  int clearNonBlocking(int fd, platform::OpenAccess access) override;
  int lock(int fd, platform::LockKind kind, int64_t offset, int64_t length) override;
  int stat(const std::string& path, platform::FileStatus& status) override;
  int lstat(const std::string& path, platform::FileStatus& status) override;
  int writeAccess(const std::string& path, bool directory) override;
  int readDirectory(const std::string& path, const platform::DirectoryVisitor& visit,
                    platform::Timestamp& modified) override;
  int makeDirectory(const std::string& path) override;
  int rename(const std::string& from, const std::string& to) override;
  int unlink(const std::string& path) override;
  int realPath(const std::string& path, std::string& resolved) override;
  int workingDirectory(std::string& path) override;
  int fileSystemType(const std::string& path, int64_t& type) override;
  int watchQueue(int& fd) override;
  int watchDirectory(int queueFd, const std::string& path, int& watch) override;
  int readWatchEvents(int queueFd, const platform::WatchEventVisitor& visit) override;
  int64_t monotonicNanoseconds() override;
  platform::LocalTime localTime() override {
    return fixedLocalTime_ ? *fixedLocalTime_ : ForwardingSystemCalls::localTime();
  }
  void sleep(uint32_t milliseconds) override;

 private:
  // Counts the call; answers the errno to fail it with, or 0.
  int fault(Call kind, const std::string& path = {});

  std::array<uint64_t, static_cast<size_t>(Call::kCount)> counts_{};
  std::optional<Call> nthKind_;
  uint64_t nthLeft_ = 0;  // calls of the kind until the one that fails; 0: none armed
  int nthErr_ = 0;
  uint64_t failRun_ = 0;  // failures in a row once the nth call is reached
  uint64_t failing_ = 0;  // failures left of the run under way
  std::string pathPart_;
  std::optional<Call> pathKind_;
  int pathErr_ = 0;
  std::map<int, std::string> openPaths_;  // descriptor -> the path it was opened by
  std::string pathOf(int fd) const;
  std::string writablePart_;
  int writableErr_ = 0;
  bool injected_ = false;
  Call injectedCall_ = Call::kCount;
  std::string injectedPath_;
  uint64_t creatingOpens_ = 0;
  bool fake_ = false;
  int64_t fakeNow_ = 1'000'000'000;
  uint64_t slept_ = 0;
  std::optional<platform::LocalTime> fixedLocalTime_;
};

}  // namespace norvask::testing
