/*
 * Sends the file, directory and watch calls through one gate, fault(), which counts the call and
 * answers an errno or 0. An errno goes straight back to the caller, and on 0 the forwarding base
 * class does the work; close is the exception and reaches the base either way. Successful opens,
 * duplicates and watch queues record a path for their descriptor in openPaths_, so later calls on
 * that descriptor can be matched by path. The clock and sleep bypass the gate: they are neither
 * counted nor failed.
 */
#include "support/fault_system_calls.h"

#include <numeric>

namespace norvask::testing {

// Replaces a fault armed earlier by failNth or failNext, but leaves path faults and the counts
// alone. With n = 3, nthLeft_ goes 3, 2, 1, 0 over the matching calls and the third fails. A
// failRun_ of 1 then lets the fourth pass, while UINT64_MAX keeps the failures going for
// practically any run. With n = 0 nothing is armed.
void FaultSystemCalls::failNth(std::optional<Call> kind, uint64_t n, int err, bool persistent) {
  nthKind_ = kind;
  nthLeft_ = n;
  nthErr_ = err;
  failRun_ = persistent ? UINT64_MAX : 1;
  failing_ = 0;
  injected_ = false;
}

// Uses the same fields as failNth, so the later of the two calls wins. A count of 3 fails the next
// matching call through nthLeft_, which leaves failing_ at 2 for the two after it; a count of 0
// arms nothing.
void FaultSystemCalls::failNext(std::optional<Call> kind, uint64_t count, int err) {
  nthKind_ = kind;
  nthLeft_ = count > 0 ? 1 : 0;
  nthErr_ = err;
  failRun_ = count;
  failing_ = 0;
  injected_ = false;
}

// Lives beside an nth fault, so both can be armed at once. An empty part disarms it.
void FaultSystemCalls::failPath(std::string part, int err, std::optional<Call> kind) {
  pathPart_ = std::move(part);
  pathErr_ = err;
  pathKind_ = kind;
  injected_ = false;
}

// Emptying a part switches its fault off. The injected flag, the recorded call and the counts
// stay, so a test can still ask for them afterwards.
void FaultSystemCalls::clearFaults() {
  nthLeft_ = 0;
  failing_ = 0;
  pathPart_.clear();
  writablePart_.clear();
}

// A descriptor with no recorded path gives an empty string, which no path fault matches.
std::string FaultSystemCalls::pathOf(int fd) const {
  auto it = openPaths_.find(fd);
  return it == openPaths_.end() ? std::string() : it->second;
}

uint64_t FaultSystemCalls::total() const {
  return std::accumulate(counts_.begin(), counts_.end(), uint64_t{0});
}

int FaultSystemCalls::fault(Call kind, const std::string& path) {
  ++counts_[static_cast<size_t>(kind)];
  // The hook runs after the count and before the faults are looked at, so count() already includes
  // this call and a fault armed by the hook can hit this very call. It also runs for calls that
  // are then failed.
  if (beforeCall) beforeCall(kind, path);
  // A path fault is decided first and returns early, so the calls it fails do not move the nth
  // countdown on.
  if (!pathPart_.empty() && (!pathKind_ || *pathKind_ == kind) &&
      path.find(pathPart_) != std::string::npos) {
    injected_ = true;
    return pathErr_;
  }
  const bool matches = !nthKind_ || *nthKind_ == kind;
  if (!matches) return 0;
  if (failing_ > 0) {
    --failing_;
    injected_ = true;
    return nthErr_;
  }
  if (nthLeft_ == 0) return 0;
  if (--nthLeft_ != 0) return 0;
  injected_ = true;
  // Just the call that starts a run of failures is recorded; the later ones in the run leave its
  // kind and path in place.
  injectedCall_ = kind;
  injectedPath_ = path;
  failing_ = failRun_ - 1;
  return nthErr_;
}

int FaultSystemCalls::open(const std::string& path, const platform::OpenOptions& options, int& fd) {
  if (int err = fault(Call::kOpen, path)) return err;
  // Opens failed by fault() are not counted as creating, but those refused just below are.
  if (options.create) ++creatingOpens_;
  if (!writablePart_.empty() && options.access != platform::OpenAccess::kRead &&
      path.find(writablePart_) != std::string::npos) {
    injected_ = true;
    return writableErr_;
  }
  const int result = ForwardingSystemCalls::open(path, options, fd);
  if (result == 0) openPaths_[fd] = path;
  // The hook gets no result: it runs after a real open that failed as well as after one that
  // worked.
  if (afterCall) afterCall(Call::kOpen, path);
  return result;
}
int FaultSystemCalls::openAt(int directoryFd, const std::string& name,
                             const platform::OpenOptions& options, int& fd) {
  // Faults and hooks see the directory's recorded path, a slash and the name: "a.txt" in a
  // directory opened as "/tmp/x" is matched as "/tmp/x/a.txt".
  const std::string path = pathOf(directoryFd) + "/" + name;
  if (int err = fault(Call::kOpenAt, path)) return err;
  if (options.create) ++creatingOpens_;
  if (!writablePart_.empty() && options.access != platform::OpenAccess::kRead &&
      path.find(writablePart_) != std::string::npos) {
    injected_ = true;
    return writableErr_;
  }
  const int result = ForwardingSystemCalls::openAt(directoryFd, name, options, fd);
  if (result == 0) openPaths_[fd] = path;
  if (afterCall) afterCall(Call::kOpenAt, path);
  return result;
}
int FaultSystemCalls::openDirectory(const std::string& path, int& fd) {
  if (int err = fault(Call::kOpenDirectory, path)) return err;
  const int result = ForwardingSystemCalls::openDirectory(path, fd);
  if (result == 0) openPaths_[fd] = path;
  return result;
}
int FaultSystemCalls::close(int fd) {
  // A failed close still closes: the descriptor is gone on Linux.
  const int err = fault(Call::kClose, pathOf(fd));
  // The entry goes after its path was read for the fault, and before the number is free again; a
  // stale entry would give its path to an unrelated descriptor that reuses the number.
  openPaths_.erase(fd);
  const int real = ForwardingSystemCalls::close(fd);
  return err != 0 ? err : real;
}
int FaultSystemCalls::pread(int fd, void* buffer, size_t count, int64_t offset, size_t& done) {
  if (int err = fault(Call::kPread, pathOf(fd))) return err;
  return ForwardingSystemCalls::pread(fd, buffer, count, offset, done);
}
int FaultSystemCalls::pwrite(int fd, const void* buffer, size_t count, int64_t offset,
                             size_t& done) {
  if (int err = fault(Call::kPwrite, pathOf(fd))) return err;
  return ForwardingSystemCalls::pwrite(fd, buffer, count, offset, done);
}
int FaultSystemCalls::fstat(int fd, platform::FileStatus& status) {
  if (int err = fault(Call::kFstat, pathOf(fd))) return err;
  return ForwardingSystemCalls::fstat(fd, status);
}
int FaultSystemCalls::ftruncate(int fd, int64_t size) {
  if (int err = fault(Call::kFtruncate, pathOf(fd))) return err;
  return ForwardingSystemCalls::ftruncate(fd, size);
}
int FaultSystemCalls::duplicate(int fd, int lowest, int& copy) {
  if (int err = fault(Call::kDuplicate, pathOf(fd))) return err;
  const int result = ForwardingSystemCalls::duplicate(fd, lowest, copy);
  // The copy gets an entry of its own, so closing either descriptor leaves the other one
  // matchable.
  if (result == 0) openPaths_[copy] = pathOf(fd);
  return result;
}
int FaultSystemCalls::clearNonBlocking(int fd, platform::OpenAccess access) {
  if (int err = fault(Call::kClearNonBlocking, pathOf(fd))) return err;
  return ForwardingSystemCalls::clearNonBlocking(fd, access);
}
int FaultSystemCalls::lock(int fd, platform::LockKind kind, int64_t offset, int64_t length) {
  if (int err = fault(Call::kLock, pathOf(fd))) return err;
  return ForwardingSystemCalls::lock(fd, kind, offset, length);
}
int FaultSystemCalls::stat(const std::string& path, platform::FileStatus& status) {
  if (int err = fault(Call::kStat, path)) return err;
  const int result = ForwardingSystemCalls::stat(path, status);
  if (afterCall) afterCall(Call::kStat, path);
  return result;
}
int FaultSystemCalls::writeAccess(const std::string& path, bool directory) {
  if (int err = fault(Call::kWriteAccess, path)) return err;
  const int result = ForwardingSystemCalls::writeAccess(path, directory);
  if (afterCall) afterCall(Call::kWriteAccess, path);
  return result;
}
int FaultSystemCalls::lstat(const std::string& path, platform::FileStatus& status) {
  if (int err = fault(Call::kLstat, path)) return err;
  const int result = ForwardingSystemCalls::lstat(path, status);
  if (afterCall) afterCall(Call::kLstat, path);
  return result;
}
int FaultSystemCalls::readDirectory(const std::string& path,
                                    const platform::DirectoryVisitor& visit,
                                    platform::Timestamp& modified) {
  if (int err = fault(Call::kReadDirectory, path)) return err;
  return ForwardingSystemCalls::readDirectory(path, visit, modified);
}
int FaultSystemCalls::makeDirectory(const std::string& path) {
  if (int err = fault(Call::kMakeDirectory, path)) return err;
  const int result = ForwardingSystemCalls::makeDirectory(path);
  if (afterCall) afterCall(Call::kMakeDirectory, path);
  return result;
}
int FaultSystemCalls::rename(const std::string& from, const std::string& to) {
  // Both names go in as one string, so a path fault matches either of them; the newline keeps a
  // match from running across the end of one into the start of the other.
  if (int err = fault(Call::kRename, from + "\n" + to)) return err;
  return ForwardingSystemCalls::rename(from, to);
}
int FaultSystemCalls::unlink(const std::string& path) {
  if (int err = fault(Call::kUnlink, path)) return err;
  const int result = ForwardingSystemCalls::unlink(path);
  if (afterCall) afterCall(Call::kUnlink, path);
  return result;
}
int FaultSystemCalls::realPath(const std::string& path, std::string& resolved) {
  if (int err = fault(Call::kRealPath, path)) return err;
  return ForwardingSystemCalls::realPath(path, resolved);
}
int FaultSystemCalls::workingDirectory(std::string& path) {
  if (int err = fault(Call::kWorkingDirectory)) return err;
  return ForwardingSystemCalls::workingDirectory(path);
}

int FaultSystemCalls::fileSystemType(const std::string& path, int64_t& type) {
  if (int err = fault(Call::kFileSystemType, path)) return err;
  return ForwardingSystemCalls::fileSystemType(path, type);
}
int FaultSystemCalls::watchQueue(int& fd) {
  if (int err = fault(Call::kWatchQueue)) return err;
  const int result = ForwardingSystemCalls::watchQueue(fd);
  // A watch queue has no path, so this fixed text stands in and lets failPath pick out reads from
  // the queue.
  if (result == 0) openPaths_[fd] = "(watch queue)";
  return result;
}
int FaultSystemCalls::watchDirectory(int queueFd, const std::string& path, int& watch) {
  if (int err = fault(Call::kWatchDirectory, path)) return err;
  return ForwardingSystemCalls::watchDirectory(queueFd, path, watch);
}
int FaultSystemCalls::readWatchEvents(int queueFd, const platform::WatchEventVisitor& visit) {
  if (int err = fault(Call::kReadWatchEvents, pathOf(queueFd))) return err;
  return ForwardingSystemCalls::readWatchEvents(queueFd, visit);
}

int64_t FaultSystemCalls::monotonicNanoseconds() {
  return fake_ ? fakeNow_ : ForwardingSystemCalls::monotonicNanoseconds();
}

void FaultSystemCalls::sleep(uint32_t milliseconds) {
  slept_ += milliseconds;
  if (fake_) {
    // Widened before multiplying, since 5000 ms is 5,000,000,000 ns and would overflow 32 bits.
    // The total in slept_ grows with the real clock too.
    fakeNow_ += static_cast<int64_t>(milliseconds) * 1'000'000;
    return;
  }
  ForwardingSystemCalls::sleep(milliseconds);
}

}  // namespace norvask::testing
