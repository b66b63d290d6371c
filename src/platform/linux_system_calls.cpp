/*
 * Translates between the platform interface and Linux: the helpers at the top turn options into
 * open flags, and mode bits, directory entry types and struct stat into the interface's own types.
 * Most methods share one shape: make the call, read errno at once if it failed, otherwise store
 * the result and answer 0. No other call may come between a failure and that read, since it could
 * overwrite errno. Nothing is kept between calls, so descriptors and watch numbers travel through
 * the caller. Directory watching has an order: watchQueue, then watchDirectory on that descriptor,
 * then readWatchEvents.
 */
#include "platform/linux_system_calls.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace norvask::platform {

namespace {

// The access mode is a value, not a set of bits: O_RDONLY is 0 on Linux, and O_RDONLY | O_WRONLY
// would not give O_RDWR. So each case picks one constant.
int accessBits(OpenAccess access) {
  switch (access) {
    case OpenAccess::kRead:
      return O_RDONLY;
    case OpenAccess::kWrite:
      return O_WRONLY;
    case OpenAccess::kReadWrite:
      break;
  }
  return O_RDWR;
}

// kSymlink comes out only for a mode read by lstat, because stat reports on the link's target.
FileKind kindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::kRegular;
  if (S_ISDIR(mode)) return FileKind::kDirectory;
  if (S_ISFIFO(mode)) return FileKind::kFifo;
  if (S_ISSOCK(mode)) return FileKind::kSocket;
  if (S_ISLNK(mode)) return FileKind::kSymlink;
  return FileKind::kOther;
}

void fill(const struct stat& st, FileStatus& out) {
  out.kind = kindOfMode(st.st_mode);
  // Tests the owner's write bit alone, whoever runs the process; writeAccess is the call that asks
  // about this process.
  out.ownerWritable = (st.st_mode & S_IWUSR) != 0;
  out.size = static_cast<int64_t>(st.st_size);
  out.modified =
      Timestamp{static_cast<int64_t>(st.st_mtim.tv_sec), static_cast<int64_t>(st.st_mtim.tv_nsec)};
}

EntryKind kindOfDirent(unsigned char type) {
  switch (type) {
    case DT_REG:
      return EntryKind::kFile;
    case DT_DIR:
      return EntryKind::kDirectory;
    // A link's entry does not tell what it points to, so it is reported like an entry of unknown
    // type, and the caller needs a stat to learn more.
    case DT_LNK:
    case DT_UNKNOWN:
      return EntryKind::kUnknown;
    default:
      return EntryKind::kOther;
  }
}

// Shared by open and openAt so that both treat the options alike. The permissions passed beside
// these flags count only when O_CREAT makes a file, and the umask is taken off them.
int openFlags(const OpenOptions& options) {
  int flags = accessBits(options.access) | O_CLOEXEC | O_NOCTTY;
  if (options.create) flags |= O_CREAT;
  if (options.truncate) flags |= O_TRUNC;
  if (options.exclusive) flags |= O_EXCL;
  if (options.nonBlocking) flags |= O_NONBLOCK;
  return flags;
}

}  // namespace

int LinuxSystemCalls::open(const std::string& path, const OpenOptions& options, int& fd) {
  const int got =
      ::open(path.c_str(), openFlags(options), static_cast<mode_t>(options.permissions));
  if (got < 0) return errno;
  fd = got;
  return 0;
}

int LinuxSystemCalls::openAt(int directoryFd, const std::string& name, const OpenOptions& options,
                             int& fd) {
  const int got = ::openat(directoryFd, name.c_str(), openFlags(options),
                           static_cast<mode_t>(options.permissions));
  if (got < 0) return errno;
  fd = got;
  return 0;
}

int LinuxSystemCalls::openDirectory(const std::string& path, int& fd) {
  // O_DIRECTORY makes the open fail with ENOTDIR on anything that is not a directory.
  const int got = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (got < 0) return errno;
  fd = got;
  return 0;
}

int LinuxSystemCalls::close(int fd) { return ::close(fd) == 0 ? 0 : errno; }

int LinuxSystemCalls::pread(int fd, void* buffer, size_t count, int64_t offset, size_t& done) {
  // Reads at the given offset without using or moving the descriptor's own position.
  const ssize_t n = ::pread(fd, buffer, count, static_cast<off_t>(offset));
  if (n < 0) return errno;
  done = static_cast<size_t>(n);
  return 0;
}

int LinuxSystemCalls::pwrite(int fd, const void* buffer, size_t count, int64_t offset,
                             size_t& done) {
  const ssize_t n = ::pwrite(fd, buffer, count, static_cast<off_t>(offset));
  if (n < 0) return errno;
  done = static_cast<size_t>(n);
  return 0;
}

int LinuxSystemCalls::fstat(int fd, FileStatus& status) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return errno;
  fill(st, status);
  return 0;
}

int LinuxSystemCalls::ftruncate(int fd, int64_t size) {
  return ::ftruncate(fd, static_cast<off_t>(size)) == 0 ? 0 : errno;
}

int LinuxSystemCalls::duplicate(int fd, int lowest, int& copy) {
  // The kernel picks the lowest free number that is at least `lowest`: with lowest 3 and
  // descriptors 3 and 4 in use, the copy is 5.
  const int got = ::fcntl(fd, F_DUPFD_CLOEXEC, lowest);
  if (got < 0) return errno;
  copy = got;
  return 0;
}

int LinuxSystemCalls::clearNonBlocking(int fd, OpenAccess access) {
  // F_SETFL takes the status flags whole: the open's own, without O_NONBLOCK.
  return ::fcntl(fd, F_SETFL, accessBits(access)) == 0 ? 0 : errno;
}

int LinuxSystemCalls::lock(int fd, LockKind kind, int64_t offset, int64_t length) {
  struct flock fl {};
  fl.l_type = kind == LockKind::kUnlock ? F_UNLCK : kind == LockKind::kShared ? F_RDLCK : F_WRLCK;
  // The offset counts from the start of the file, not from the current position. A length of 0
  // locks from there to the end, however far the file grows.
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(length);
  fl.l_pid = 0;  // required for open-file-description locks
  return ::fcntl(fd, F_OFD_SETLK, &fl) == 0 ? 0 : errno;
}

int LinuxSystemCalls::stat(const std::string& path, FileStatus& status) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return errno;
  fill(st, status);
  return 0;
}

int LinuxSystemCalls::lstat(const std::string& path, FileStatus& status) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return errno;
  fill(st, status);
  return 0;
}

int LinuxSystemCalls::readDirectory(const std::string& path, const DirectoryVisitor& visit,
                                    Timestamp& modified) {
  DIR* d = ::opendir(path.c_str());
  if (d == nullptr) return errno;
  // The time is taken before the entries, so a change made while we read
  // shows as a changed time later.
  struct stat st;
  // If this fails, the listing still goes on and `modified` keeps the value the caller gave it.
  if (::fstat(::dirfd(d), &st) == 0) {
    modified = Timestamp{static_cast<int64_t>(st.st_mtim.tv_sec),
                         static_cast<int64_t>(st.st_mtim.tv_nsec)};
  }
  int failure = 0;
  for (;;) {
    // readdir answers null both at the end and on an error, and only errno tells them apart. It is
    // cleared on every pass because the visitor may have changed it.
    errno = 0;
    dirent* e = ::readdir(d);
    if (e == nullptr) {
      // Saved before closedir, which may set errno itself. Entries visited before a failure have
      // already been handed out.
      failure = errno;
      break;
    }
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    visit(name, kindOfDirent(e->d_type));
  }
  ::closedir(d);
  return failure;
}

int LinuxSystemCalls::makeDirectory(const std::string& path) {
  return ::mkdir(path.c_str(), 0777) == 0 ? 0 : errno;
}

int LinuxSystemCalls::rename(const std::string& from, const std::string& to) {
  int rc = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
  // Both errors can mean that the flag is not supported. Others, such as EEXIST, go to the caller,
  // as the plain rename would replace the target.
  if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
    // A file system without RENAME_NOREPLACE: the caller checked the target.
    rc = ::rename(from.c_str(), to.c_str());
  }
  return rc == 0 ? 0 : errno;
}

int LinuxSystemCalls::unlink(const std::string& path) {
  return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

int LinuxSystemCalls::writeAccess(const std::string& path, bool directory) {
  // access checks with the real user and group ids, not the effective ones.
  return ::access(path.c_str(), directory ? W_OK | X_OK : W_OK) == 0 ? 0 : errno;
}

int LinuxSystemCalls::realPath(const std::string& path, std::string& resolved) {
  // Given a null buffer, realpath allocates the result with malloc, so it must be freed here once
  // copied.
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return errno;
  resolved = real;
  std::free(real);
  return 0;
}

int LinuxSystemCalls::workingDirectory(std::string& path) {
  std::string buf(PATH_MAX, '\0');
  if (::getcwd(buf.data(), buf.size()) == nullptr) return errno;
  // Cuts the buffer from PATH_MAX bytes to the text before the first zero byte; otherwise the path
  // would carry the trailing zeros in its size.
  buf.resize(std::char_traits<char>::length(buf.c_str()));
  path = std::move(buf);
  return 0;
}

int LinuxSystemCalls::fileSystemType(const std::string& path, int64_t& type) {
  struct statfs st {};
  if (::statfs(path.c_str(), &st) != 0) return errno;
  type = static_cast<int64_t>(st.f_type);
  return 0;
}

int LinuxSystemCalls::watchQueue(int& fd) {
  const int got = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (got < 0) return errno;
  fd = got;
  return 0;
}

int LinuxSystemCalls::watchDirectory(int queueFd, const std::string& path, int& watch) {
  // IN_ONLYDIR refuses a path that is not a directory. The kernel also sends IN_IGNORED,
  // IN_UNMOUNT and IN_Q_OVERFLOW, though they are not asked for here.
  const uint32_t mask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                        IN_MOVE_SELF | IN_ONLYDIR;
  const int got = ::inotify_add_watch(queueFd, path.c_str(), mask);
  if (got < 0) return errno;
  watch = got;
  return 0;
}

int LinuxSystemCalls::readWatchEvents(int queueFd, const WatchEventVisitor& visit) {
  // Room for many events; the kernel hands out whole events only.
  alignas(inotify_event) char buffer[16384];
  const ssize_t n = ::read(queueFd, buffer, sizeof buffer);
  if (n < 0) return errno;
  size_t at = 0;
  while (at + sizeof(inotify_event) <= static_cast<size_t>(n)) {
    inotify_event header;
    std::memcpy(&header, buffer + at, sizeof header);
    const char* name = buffer + at + sizeof header;
    // Moves on before the event is judged, so the `continue` below cannot loop on the same event.
    // With a 16-byte header and len 16, the next event starts 32 bytes further.
    at += sizeof header + header.len;
    if (at > static_cast<size_t>(n)) break;
    // The name points into the local buffer, so a visitor that keeps it must copy the text before
    // this method returns.
    WatchEvent event;
    event.watch = header.wd;
    event.directory = (header.mask & IN_ISDIR) != 0;
    // The name is padded with zero bytes to its length.
    event.name = std::string_view(name, ::strnlen(name, header.len));
    if ((header.mask & IN_Q_OVERFLOW) != 0) {
      event.kind = WatchEventKind::kOverflow;
    } else if ((header.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) != 0) {
      event.kind = WatchEventKind::kGone;
    } else if ((header.mask & IN_CREATE) != 0) {
      event.kind = WatchEventKind::kCreated;
    } else if ((header.mask & IN_MOVED_TO) != 0) {
      event.kind = WatchEventKind::kMovedIn;
    } else if ((header.mask & (IN_DELETE | IN_MOVED_FROM)) != 0) {
      event.kind = WatchEventKind::kRemoved;
    } else {
      // An event with none of these bits is passed over without a visit.
      continue;
    }
    visit(event);
  }
  return 0;
}

std::optional<std::string> LinuxSystemCalls::environment(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  // An unset variable gives nullopt, while one set to nothing gives an empty string.
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

int LinuxSystemCalls::processId() { return static_cast<int>(::getpid()); }

bool LinuxSystemCalls::isTerminal(int fd) { return ::isatty(fd) == 1; }

int64_t LinuxSystemCalls::monotonicNanoseconds() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  // Widened to 64 bits before multiplying; 3 s and 5 ns give 3000000005.
  return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + static_cast<int64_t>(ts.tv_nsec);
}

LocalTime LinuxSystemCalls::localTime() {
  const time_t now = ::time(nullptr);
  struct tm local {};
  LocalTime out;
  // If the conversion fails, the caller gets LocalTime's defaults, 1 January 1980 at midnight.
  if (::localtime_r(&now, &local) == nullptr) return out;
  // tm_year counts from 1900 and tm_mon from 0, so 126 and 0 become 2026 and 1.
  out.year = local.tm_year + 1900;
  out.month = local.tm_mon + 1;
  out.day = local.tm_mday;
  out.hour = local.tm_hour;
  out.minute = local.tm_min;
  out.second = local.tm_sec;
  return out;
}

void LinuxSystemCalls::sleep(uint32_t milliseconds) {
  // Splits the time so that the nanoseconds stay below one second, as nanosleep requires: 2500 ms
  // becomes 2 s and 500000000 ns.
  timespec left{static_cast<time_t>(milliseconds / 1000),
                static_cast<long>(milliseconds % 1000) * 1000000L};
  // When a signal interrupts it, nanosleep writes the remaining time back into `left`, so the next
  // pass sleeps only the rest. Any other error ends the loop.
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace norvask::platform
