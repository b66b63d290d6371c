// The one seam between Norvask and the kernel. Every system call the
// program makes (files, directories, locks, clocks, sleeping, the
// environment) goes through a SystemCalls object, so that a test can put a
// layer in between that counts calls, fails the Nth one with any errno, or
// runs the clocks and waits on a fake time.
//
// The Linux implementation (linux_system_calls.h) is a thin pass-through:
// one kernel call per operation, no retries, no policy. Everything DOS-like
// (the drive map, names without regard to case, the listing cache, the errno
// table, retrying over EINTR, keeping descriptors 0-2 free) is built once
// above this seam, in the file system layer, so a fake never re-implements it.
//
// Conventions: every operation that can fail answers 0 or the errno of the
// failing call, taken on the line right after it; out-parameters are set
// only on success. Descriptors are plain ints owned by the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace norvask::platform {

enum class OpenAccess : uint8_t { kRead, kWrite, kReadWrite };

struct OpenOptions {
  OpenAccess access = OpenAccess::kRead;
  bool create = false;       // O_CREAT
  bool truncate = false;     // O_TRUNC
  bool exclusive = false;    // O_EXCL
  bool nonBlocking = false;  // O_NONBLOCK (a FIFO must not stop the open)
  uint32_t permissions = 0666;
  // Every open is close-on-exec and never makes a terminal the controlling one.
};

// What stat tells of an entry.
enum class FileKind : uint8_t { kRegular, kDirectory, kFifo, kSocket, kSymlink, kOther };

struct Timestamp {
  int64_t seconds = 0;
  int64_t nanoseconds = 0;
  bool operator==(const Timestamp&) const = default;
};

struct FileStatus {
  FileKind kind = FileKind::kOther;
  bool ownerWritable = false;
  int64_t size = 0;
  Timestamp modified;
};

// What a directory entry tells of itself without a stat (readdir's d_type).
enum class EntryKind : char {
  kFile = 'f',       // a regular file
  kDirectory = 'd',  // a directory
  kOther = 'o',      // a device, FIFO or socket
  kUnknown = '?',    // a symbolic link, or a file system that tells nothing
};

enum class LockKind : uint8_t { kShared, kExclusive, kUnlock };

// The local wall-clock time, broken down.
struct LocalTime {
  int year = 1980;  // e.g. 2026
  int month = 1;    // 1..12
  int day = 1;      // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;  // 0..60 (a leap second)
};

using DirectoryVisitor = std::function<void(std::string_view name, EntryKind kind)>;

// What a directory watch reports (inotify(7)).
enum class WatchEventKind : uint8_t {
  kCreated,   // an entry made in the directory (IN_CREATE)
  kMovedIn,   // an entry renamed into it, perhaps over another (IN_MOVED_TO)
  kRemoved,   // an entry deleted or renamed away (IN_DELETE, IN_MOVED_FROM)
  kGone,      // the directory itself deleted, moved or unmounted, or its watch ended
  kOverflow,  // the queue overflowed: events were lost (no watch, no name)
};

struct WatchEvent {
  int watch = -1;
  WatchEventKind kind = WatchEventKind::kOverflow;
  bool directory = false;  // the entry is a directory (IN_ISDIR)
  std::string_view name;   // the entry's name; empty for the directory itself
};

using WatchEventVisitor = std::function<void(const WatchEvent& event)>;

class SystemCalls {
 public:
  SystemCalls() = default;
  SystemCalls(const SystemCalls&) = delete;
  SystemCalls& operator=(const SystemCalls&) = delete;
  virtual ~SystemCalls() = default;

  // ---- Open files (open(2), close(2), pread(2), pwrite(2), ...) ----------
  virtual int open(const std::string& path, const OpenOptions& options, int& fd) = 0;
  // open(2) of a name relative to a directory held open (openat(2)); the
  // name holds no '/'.
  virtual int openAt(int directoryFd, const std::string& name, const OpenOptions& options,
                     int& fd) = 0;
  // Opens a directory to hold it, for openAt (O_RDONLY | O_DIRECTORY).
  virtual int openDirectory(const std::string& path, int& fd) = 0;
  // Closes the descriptor; it is gone whatever the answer.
  virtual int close(int fd) = 0;
  // One transfer; `done` may be short (0 at the end of the file).
  virtual int pread(int fd, void* buffer, size_t count, int64_t offset, size_t& done) = 0;
  virtual int pwrite(int fd, const void* buffer, size_t count, int64_t offset, size_t& done) = 0;
  virtual int fstat(int fd, FileStatus& status) = 0;
  virtual int ftruncate(int fd, int64_t size) = 0;
  // A close-on-exec duplicate numbered `lowest` or above (F_DUPFD_CLOEXEC).
  virtual int duplicate(int fd, int lowest, int& copy) = 0;
  // Clears O_NONBLOCK, keeping the access the file was opened with.
  virtual int clearNonBlocking(int fd, OpenAccess access) = 0;
  // An open-file-description byte-range lock, never waiting (F_OFD_SETLK).
  // A conflict answers EAGAIN or EACCES.
  virtual int lock(int fd, LockKind kind, int64_t offset, int64_t length) = 0;

  // ---- Names and directories ---------------------------------------------
  // stat(2) follows a symbolic link; lstat(2) does not.
  virtual int stat(const std::string& path, FileStatus& status) = 0;
  virtual int lstat(const std::string& path, FileStatus& status) = 0;
  // Reads a whole directory (opendir, getdents, closedir), handing every
  // entry but "." and ".." to `visit`; `modified` is the directory's time,
  // taken before its entries.
  virtual int readDirectory(const std::string& path, const DirectoryVisitor& visit,
                            Timestamp& modified) = 0;
  virtual int makeDirectory(const std::string& path) = 0;
  // Renames without ever replacing an existing target (EEXIST).
  virtual int rename(const std::string& from, const std::string& to) = 0;
  virtual int unlink(const std::string& path) = 0;
  // The path with every symbolic link resolved (realpath(3)).
  virtual int realPath(const std::string& path, std::string& resolved) = 0;
  virtual int workingDirectory(std::string& path) = 0;
  // The type of the file system a path lies on (statfs(2) f_type).
  virtual int fileSystemType(const std::string& path, int64_t& type) = 0;
  // Whether this process may write the entry, asked without writing
  // (access(2) with W_OK; for a directory also X_OK: entries may be made in
  // it). Permission bits do not bind root; a read-only file system does.
  virtual int writeAccess(const std::string& path, bool directory) = 0;

  // ---- Watching directories (inotify(7)) -----------------------------------
  // A queue for the events of directory watches, read without waiting and
  // closed on exec (inotify_init1); close() ends it and its watches.
  virtual int watchQueue(int& fd) = 0;
  // Watches a directory (a link to one followed) for entries made, removed
  // and renamed in it and for the directory itself going away
  // (inotify_add_watch); `watch` names it in the events. The same directory
  // watched again answers the same number.
  virtual int watchDirectory(int queueFd, const std::string& path, int& watch) = 0;
  // One read of the queue (read(2)), every event it brought handed to
  // `visit` in order; EAGAIN when none is waiting.
  virtual int readWatchEvents(int queueFd, const WatchEventVisitor& visit) = 0;

  // ---- Process, environment, terminal --------------------------------------
  virtual std::optional<std::string> environment(const std::string& name) = 0;
  virtual int processId() = 0;
  // Whether the descriptor is a terminal (isatty(3)).
  virtual bool isTerminal(int fd) = 0;

  // ---- Time ----------------------------------------------------------------
  // A monotonic clock in nanoseconds from an arbitrary fixed point.
  virtual int64_t monotonicNanoseconds() = 0;
  virtual LocalTime localTime() = 0;
  // Sleeps for the time (repeated over signals), giving the processor away.
  virtual void sleep(uint32_t milliseconds) = 0;
};

// Forwards every call to another SystemCalls; a test layer derives from it
// and overrides only what it changes.
class ForwardingSystemCalls : public SystemCalls {
 public:
  explicit ForwardingSystemCalls(SystemCalls& target) : target_(target) {}
  SystemCalls& target() { return target_; }

  int open(const std::string& path, const OpenOptions& options, int& fd) override {
    return target_.open(path, options, fd);
  }
  int openAt(int directoryFd, const std::string& name, const OpenOptions& options,
             int& fd) override {
    return target_.openAt(directoryFd, name, options, fd);
  }
  int openDirectory(const std::string& path, int& fd) override {
    return target_.openDirectory(path, fd);
  }
  int close(int fd) override { return target_.close(fd); }
  int pread(int fd, void* buffer, size_t count, int64_t offset, size_t& done) override {
    return target_.pread(fd, buffer, count, offset, done);
  }
  int pwrite(int fd, const void* buffer, size_t count, int64_t offset, size_t& done) override {
    return target_.pwrite(fd, buffer, count, offset, done);
  }
  int fstat(int fd, FileStatus& status) override { return target_.fstat(fd, status); }
  int ftruncate(int fd, int64_t size) override { return target_.ftruncate(fd, size); }
  int duplicate(int fd, int lowest, int& copy) override {
    return target_.duplicate(fd, lowest, copy);
  }
  int clearNonBlocking(int fd, OpenAccess access) override {
    return target_.clearNonBlocking(fd, access);
  }
  int lock(int fd, LockKind kind, int64_t offset, int64_t length) override {
    return target_.lock(fd, kind, offset, length);
  }
  int stat(const std::string& path, FileStatus& status) override {
    return target_.stat(path, status);
  }
  int lstat(const std::string& path, FileStatus& status) override {
    return target_.lstat(path, status);
  }
  int readDirectory(const std::string& path, const DirectoryVisitor& visit,
                    Timestamp& modified) override {
    return target_.readDirectory(path, visit, modified);
  }
  int makeDirectory(const std::string& path) override { return target_.makeDirectory(path); }
  int rename(const std::string& from, const std::string& to) override {
    return target_.rename(from, to);
  }
  int unlink(const std::string& path) override { return target_.unlink(path); }
  int realPath(const std::string& path, std::string& resolved) override {
    return target_.realPath(path, resolved);
  }
  int workingDirectory(std::string& path) override { return target_.workingDirectory(path); }
  int fileSystemType(const std::string& path, int64_t& type) override {
    return target_.fileSystemType(path, type);
  }
  int writeAccess(const std::string& path, bool directory) override {
    return target_.writeAccess(path, directory);
  }
  int watchQueue(int& fd) override { return target_.watchQueue(fd); }
  int watchDirectory(int queueFd, const std::string& path, int& watch) override {
    return target_.watchDirectory(queueFd, path, watch);
  }
  int readWatchEvents(int queueFd, const WatchEventVisitor& visit) override {
    return target_.readWatchEvents(queueFd, visit);
  }
  std::optional<std::string> environment(const std::string& name) override {
    return target_.environment(name);
  }
  int processId() override { return target_.processId(); }
  bool isTerminal(int fd) override { return target_.isTerminal(fd); }
  int64_t monotonicNanoseconds() override { return target_.monotonicNanoseconds(); }
  LocalTime localTime() override { return target_.localTime(); }
  void sleep(uint32_t milliseconds) override { target_.sleep(milliseconds); }

 private:
  SystemCalls& target_;
};

}  // namespace norvask::platform
