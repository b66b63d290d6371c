// The DOS file system on Linux, part two: open files (open, create, read,
// write, size, close), byte-range locks, and changes of names (delete,
// rename, make directory, temporary names).
//
// Locks. DOS locks belong to the handle that took them. Classic POSIX
// record locks (F_SETLK) do not: they belong to the process, two handles of
// one process never conflict, and closing any descriptor of a file drops
// all of the process's locks on it, so opening and closing a message file
// for a look would silently unlock the base. Linux open-file-description
// locks (F_OFD_SETLK) belong to the open file as a DOS handle's lock did
// and still conflict with the POSIX locks of other programs; we use them
// and only them, never waiting in the kernel (F_OFD_SETLKW): the retry loop
// of the file services does the waiting.
//
// Sharing. DOS share modes have no Linux counterpart. The program opens
// deny-none only, so nothing is lost: every open is a plain open and the
// byte-range locks carry all coordination between programs.
//
// Every kernel call goes through the seam of the Env it is given; the
// rules for calling it well live here, once: open and the transfers are
// repeated over EINTR, close never is (the descriptor is gone and its number
// may be reused at once), and a descriptor 0-2 is never kept for a file (a
// closed standard stream must not become a message file).

#include <cerrno>
#include <optional>

#include "platform/dos_error.h"
#include "platform/dos_fs.h"
#include "platform/env.h"
#include "platform/file_system.h"

namespace norvask::platform {

namespace {

// An open repeated over signals, never kept on descriptors 0-2. 0 or the
// errno.
template <typename Open>
int robustly(SystemCalls& calls, Open open, int& fd) {
  int err;
  do {
    err = open();
  } while (err == EINTR);
  if (err != 0) return err;
  if (fd <= 2) {
    int moved = -1;
    err = calls.duplicate(fd, 3, moved);
    (void)calls.close(fd);
    fd = -1;
    if (err != 0) return err;
    fd = moved;
  }
  return 0;
}

int robustOpen(SystemCalls& calls, const std::string& path, const OpenOptions& options, int& fd) {
  return robustly(
      calls, [&] { return calls.open(path, options, fd); }, fd);
}

int robustOpenAt(SystemCalls& calls, int directoryFd, const std::string& name,
                 const OpenOptions& options, int& fd) {
  return robustly(
      calls, [&] { return calls.openAt(directoryFd, name, options, fd); }, fd);
}

OpenAccess accessOf(uint8_t dosMode, bool& writable) {
  switch (dosMode & 0x07) {
    case 0:
      writable = false;
      return OpenAccess::kRead;
    case 1:
      writable = true;
      return OpenAccess::kWrite;
    default:
      writable = true;
      return OpenAccess::kReadWrite;
  }
}

EntryKind entryKindOf(const FileStatus& st) {
  if (st.kind == FileKind::kRegular) return EntryKind::kFile;
  if (st.kind == FileKind::kDirectory) return EntryKind::kDirectory;
  return EntryKind::kOther;
}

// The checks and settings after an open(): a directory, a FIFO or a socket
// is refused (DOS refused to open a directory as a file). Linux ignores
// O_NONBLOCK for the reads and writes of regular files; a device keeps it
// no longer.
bool acceptOpened(SystemCalls& calls, int fd, OpenAccess access, FileStatus& st) {
  if (calls.fstat(fd, st) != 0 || st.kind == FileKind::kDirectory || st.kind == FileKind::kFifo ||
      st.kind == FileKind::kSocket) {
    (void)calls.close(fd);
    return false;
  }
  if (st.kind != FileKind::kRegular) (void)calls.clearNonBlocking(fd, access);
  return true;
}

// Opens the file a DOS name resolves to, by its host path. A name the
// listing held that another program has removed since is forgotten and
// looked for once more (the file may be there in another case). 0 with the
// descriptor, the resolution and the path opened, or the DOS error.
uint16_t openResolved(Env& env, std::string_view dosPath, const OpenOptions& options, int& fd,
                      ResolvedPath& r, std::string& path) {
  FileSystem& fs = env.fs();
  r = resolvePath(env, dosPath);
  if (r.error != 0) return r.error;
  if (!r.exists || r.leaf.empty()) return r.leaf.empty() ? kDosAccessDenied : kDosFileNotFound;
  path = r.nulDevice ? std::string("/dev/null") : r.hostPath;
  int err = robustOpen(fs.calls(), path, options, fd);
  if (err == ENOENT && !r.nulDevice) {
    fs.forgetName(r.hostDir, r.leaf);
    r = resolvePath(env, dosPath);
    if (r.error != 0) return r.error;
    if (!r.exists || r.nulDevice) return kDosFileNotFound;
    path = r.hostPath;
    err = robustOpen(fs.calls(), path, options, fd);
    if (err == ENOENT) fs.forgetName(r.hostDir, r.leaf);
  }
  return err == 0 ? kDosOk : dosErrorFromErrno(err, ErrnoContext::kOpen);
}

}  // namespace

// ---- Open files ---------------------------------------------------------------

HostFile::~HostFile() {
  if (fd_ >= 0) (void)calls_->close(fd_);
}

HostFile::HostFile(HostFile&& other) noexcept
    : fd_(other.fd_),
      writable_(other.writable_),
      regular_(other.regular_),
      sizeAtOpen_(other.sizeAtOpen_),
      hostPath_(std::move(other.hostPath_)),
      calls_(other.calls_) {
  other.fd_ = -1;
}

HostFile& HostFile::operator=(HostFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) (void)calls_->close(fd_);
    fd_ = other.fd_;
    writable_ = other.writable_;
    regular_ = other.regular_;
    sizeAtOpen_ = other.sizeAtOpen_;
    hostPath_ = std::move(other.hostPath_);
    calls_ = other.calls_;
    other.fd_ = -1;
  }
  return *this;
}

void HostFile::adopt(SystemCalls& calls, int fd, bool writable, const FileStatus& st) {
  calls_ = &calls;
  fd_ = fd;
  writable_ = writable;
  regular_ = st.kind == FileKind::kRegular;
  sizeAtOpen_ = st.size;
}

uint16_t openExisting(Env& env, std::string_view dosPath, uint8_t dosMode, HostFile& out) {
  closeHostFile(out);
  FileSystem& fs = env.fs();
  SystemCalls& calls = fs.calls();
  bool writable = false;
  OpenOptions options;
  options.access = accessOf(dosMode, writable);
  // O_NONBLOCK keeps a FIFO of a message file's name from stopping the run
  // in open().
  options.nonBlocking = true;
  FileStatus st;
  int fd = -1;
  // A name of the remembered directory: its host path is spelt straight into
  // the handle's text, which keeps its room from one open to the next. When
  // the file is gone the full way below forgets the name and looks again.
  const size_t hit = hitInRememberedDirectory(fs, dosPath);
  if (hit != Listing::npos) {
    const FileSystem::RememberedDirectory& s = fs.remembered();
    out.hostPath_.assign(s.hostDir);
    if (!out.hostPath_.empty() && out.hostPath_.back() != '/') out.hostPath_ += '/';
    out.hostPath_ += s.listing->nameAt(hit);
    const int err = robustOpen(calls, out.hostPath_, options, fd);
    if (err == 0) {
      if (!acceptOpened(calls, fd, options.access, st)) return kDosAccessDenied;
      out.adopt(calls, fd, writable, st);
      return kDosOk;
    }
    if (err != ENOENT) return dosErrorFromErrno(err, ErrnoContext::kOpen);
  }
  ResolvedPath r;
  std::string path;
  if (const uint16_t error = openResolved(env, dosPath, options, fd, r, path); error != 0)
    return error;
  if (!acceptOpened(calls, fd, options.access, st)) return kDosAccessDenied;
  out.adopt(calls, fd, writable, st);
  out.hostPath_ = std::move(path);
  return kDosOk;
}

uint16_t openForReading(Env& env, std::string_view dosPath, HostFile& out, void* buffer,
                        size_t count, size_t& transferred) {
  transferred = 0;
  closeHostFile(out);
  FileSystem& fs = env.fs();
  SystemCalls& calls = fs.calls();
  OpenOptions options;  // reading only: nothing is created, nothing is written
  options.nonBlocking = true;
  int fd = -1;
  bool regular = false;  // the listing tells a regular file
  // A regular file of the remembered directory is opened by its name in the
  // directory held open: the kernel walks no path.
  const size_t hit = hitInRememberedDirectory(fs, dosPath);
  if (hit != Listing::npos && fs.remembered().listing->kindAt(hit) == EntryKind::kFile) {
    const FileSystem::RememberedDirectory& s = fs.remembered();
    const std::string name(s.listing->nameAt(hit));
    const int directoryFd = fs.heldDirectory(s.hostDir);
    if (directoryFd >= 0) {
      const int err = robustOpenAt(calls, directoryFd, name, options, fd);
      if (err == 0) {
        regular = true;
        out.hostPath_ = joinHost(s.hostDir, name);
      } else if (err == ENOENT) {
        // Gone, or the directory held is no longer the one of that path:
        // the full way below settles it, by the path.
        fs.releaseHeldDirectory();
      } else {
        return dosErrorFromErrno(err, ErrnoContext::kOpen);
      }
    }
  }
  if (fd < 0) {
    ResolvedPath r;
    std::string path;
    if (const uint16_t error = openResolved(env, dosPath, options, fd, r, path); error != 0)
      return error;
    regular = r.regularFile && !r.nulDevice;
    out.hostPath_ = std::move(path);
  }
  FileStatus st;
  bool statted = false;
  if (!regular) {
    // What the listing does not tell a regular file is judged before it is
    // read, as every open judges it.
    if (!acceptOpened(calls, fd, OpenAccess::kRead, st)) return kDosAccessDenied;
    statted = true;
    regular = st.kind == FileKind::kRegular;
  }
  auto* p = static_cast<char*>(buffer);
  size_t got = 0;
  int err = 0;
  while (got < count) {
    size_t n = 0;
    err = calls.pread(fd, p + got, count - got, static_cast<int64_t>(got), n);
    if (err == EINTR) continue;
    if (err != 0 || n == 0) break;
    got += n;
    if (regular) break;  // a regular file answers short only at its end
  }
  if (err != 0) {
    (void)calls.close(fd);
    // A directory, FIFO or socket put under the name since it was listed:
    // refused as an open refuses them.
    if (err == EISDIR || err == ESPIPE) return kDosAccessDenied;
    return dosErrorFromErrno(err, ErrnoContext::kRead);
  }
  if (!statted && got < count) {
    // The short read met the end: it tells the size, no fstat needed.
    st.kind = FileKind::kRegular;
    st.size = static_cast<int64_t>(got);
  } else if (!statted && !acceptOpened(calls, fd, OpenAccess::kRead, st)) {
    return kDosAccessDenied;  // the file goes on: its size is asked
  }
  out.adopt(calls, fd, false, st);
  transferred = got;
  return kDosOk;
}

uint16_t createOpen(Env& env, std::string_view dosPath, HostFile& out, bool truncate) {
  closeHostFile(out);
  FileSystem& fs = env.fs();
  SystemCalls& calls = fs.calls();
  ResolvedPath r = resolvePath(env, dosPath);
  if (r.error != 0) return r.error;
  if (r.leaf.empty()) return kDosAccessDenied;
  std::string path = r.nulDevice ? std::string("/dev/null") : r.hostPath;
  CacheUpdate update(fs, r.hostDir);
  OpenOptions options;
  options.access = OpenAccess::kReadWrite;
  options.create = true;
  options.nonBlocking = true;
  options.truncate = truncate && !r.nulDevice;
  int fd = -1;
  const int err = robustOpen(calls, path, options, fd);
  if (err != 0) {
    update.unchanged();
    return dosErrorFromErrno(err, ErrnoContext::kOpen);
  }
  FileStatus st;
  if (calls.fstat(fd, st) != 0 || st.kind == FileKind::kFifo || st.kind == FileKind::kSocket) {
    (void)calls.close(fd);
    update.unchanged();
    return kDosAccessDenied;
  }
  if (st.kind != FileKind::kRegular) (void)calls.clearNonBlocking(fd, OpenAccess::kReadWrite);
  if (r.exists) {
    update.unchanged();
  } else {
    update.added(r.leaf, entryKindOf(st));
  }
  out.adopt(calls, fd, true, st);
  if (r.nulDevice) out.sizeAtOpen_ = 0;
  out.hostPath_ = path;
  return kDosOk;
}

namespace {

// Makes `leaf` in `hostDir` with an exclusive create, open for reading and
// writing, and keeps the cache true: 0 with the descriptor and its status,
// 80 when the name is taken. A file made whose status cannot be asked is
// removed again: it is ours, and of no use.
uint16_t makeNewFile(FileSystem& fs, const std::string& hostDir, const std::string& leaf, int& fd,
                     FileStatus& st) {
  SystemCalls& calls = fs.calls();
  const std::string path = joinHost(hostDir, leaf);
  CacheUpdate update(fs, hostDir);
  OpenOptions options;
  options.access = OpenAccess::kReadWrite;
  options.create = true;
  options.exclusive = true;
  const int err = robustOpen(calls, path, options, fd);
  if (err != 0) {
    update.unchanged();
    return err == EEXIST ? kDosFileExists : dosErrorFromErrno(err, ErrnoContext::kOpen);
  }
  if (calls.fstat(fd, st) != 0) {
    (void)calls.close(fd);
    if (calls.unlink(path) == 0) {
      update.unchanged();
    } else {
      update.added(leaf, EntryKind::kFile);
    }
    return kDosAccessDenied;
  }
  update.added(leaf, EntryKind::kFile);
  return kDosOk;
}

// The next candidate of the temporary names: eight hex digits from a
// counter that starts from the process and the clock.
std::string nextTempCandidate(FileSystem& fs) {
  uint32_t& counter = fs.tempCounter();
  if (counter == 0) {
    counter = static_cast<uint32_t>(fs.calls().processId()) * 2654435761u ^
              static_cast<uint32_t>(fs.calls().monotonicNanoseconds());
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  uint32_t v = counter;
  counter = counter * 1664525u + 1013904223u;
  std::string candidate(8, '0');
  for (int i = 7; i >= 0; --i) {
    candidate[static_cast<size_t>(i)] = kHex[v & 0xF];
    v >>= 4;
  }
  return candidate;
}

// The host directory a temporary name is made in, "" when it does not exist.
std::string tempDirectory(Env& env, std::string_view dosDirectory, uint16_t& error) {
  ResolvedPath r = resolvePath(env, dosDirectory);
  error = r.error;
  if (error != 0) return {};
  error = kDosPathNotFound;
  if (!r.exists || r.nulDevice || !env.fs().directoryTime(r.hostPath)) return {};
  error = kDosOk;
  return r.hostPath;
}

}  // namespace

uint16_t createNewFile(Env& env, std::string_view dosPath, HostFile& out) {
  closeHostFile(out);
  FileSystem& fs = env.fs();
  // The exclusive create tells whether the name is taken; the listing is
  // not looked at again for it.
  const ResolvedPath r = resolveAsListed(env, dosPath);
  if (r.error != 0) return r.error;
  if (r.leaf.empty()) return kDosAccessDenied;
  if (r.nulDevice) return kDosFileExists;
  int fd = -1;
  FileStatus st;
  if (const uint16_t error = makeNewFile(fs, r.hostDir, r.leaf, fd, st); error != 0) return error;
  out.adopt(fs.calls(), fd, true, st);
  out.hostPath_ = r.hostPath;
  return kDosOk;
}

namespace {

// createTempFile in a host directory that exists: the descriptor and the
// status of the new file.
uint16_t createTempIn(Env& env, const std::string& dir, int& fd, FileStatus& st,
                      std::string& name) {
  FileSystem& fs = env.fs();
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::string candidate = nextTempCandidate(fs);
    std::string existing;
    // Taken in any case as the listing knows it; the exclusive create
    // settles the rest.
    const Lookup l = fs.lookupName(dir, candidate, existing, nullptr, false);
    if (l == Lookup::kNoDirectory) return kDosPathNotFound;
    if (l == Lookup::kFound) continue;
    const std::string path = joinHost(dir, candidate);
    if (TempFileNotes* notes = env.tempFileNotes(); notes != nullptr) notes->aboutToMake(path);
    const uint16_t error = makeNewFile(fs, dir, candidate, fd, st);
    if (error == kDosFileExists) continue;
    if (error != 0) return error;
    name = candidate;
    return kDosOk;
  }
  return kDosAccessDenied;
}

}  // namespace

uint16_t createTempFile(Env& env, std::string_view dosDirectory, HostFile& out, std::string& name) {
  name.clear();
  closeHostFile(out);
  uint16_t error = kDosOk;
  const std::string dir = tempDirectory(env, dosDirectory, error);
  if (error != 0) return error;
  int fd = -1;
  FileStatus st;
  if (error = createTempIn(env, dir, fd, st, name); error != 0) return error;
  out.adopt(env.fs().calls(), fd, true, st);
  out.hostPath_ = joinHost(dir, name);
  return kDosOk;
}

uint16_t createFileTruncated(Env& env, std::string_view dosPath, HostFile& out) {
  return createOpen(env, dosPath, out, true);
}

uint16_t openOrCreateFile(Env& env, std::string_view dosPath, HostFile& out) {
  return createOpen(env, dosPath, out, false);
}

uint16_t closeHostFile(HostFile& file) {
  if (file.fd_ < 0) return kDosInvalidHandle;
  int fd = file.fd_;
  file.fd_ = -1;
  file.writable_ = false;
  // Never repeated after EINTR: on Linux the descriptor is gone already and
  // its number may belong to another open by now.
  const int err = file.calls_->close(fd);
  if (err != 0 && err != EINTR) return dosErrorFromErrno(err, ErrnoContext::kWrite);
  return kDosOk;
}

uint16_t readAt(HostFile& file, int64_t offset, void* buffer, size_t count, size_t& transferred) {
  transferred = 0;
  if (!file.isOpen()) return kDosInvalidHandle;
  if (offset < 0) return kDosInvalidParameter;
  auto* p = static_cast<char*>(buffer);
  while (transferred < count) {
    size_t n = 0;
    const int err = file.calls_->pread(file.descriptor(), p + transferred, count - transferred,
                                       offset + static_cast<int64_t>(transferred), n);
    if (err == EINTR) continue;
    if (err != 0) return dosErrorFromErrno(err, ErrnoContext::kRead);
    if (n == 0) break;  // the end of the file: a short count, not an error
    transferred += n;
    // A regular file answers short only at its end; asking again would
    // cost a system call to learn nothing.
    if (file.regular_) break;
  }
  return kDosOk;
}

uint16_t writeAt(HostFile& file, int64_t offset, const void* buffer, size_t count,
                 size_t& transferred) {
  transferred = 0;
  if (!file.isOpen()) return kDosInvalidHandle;
  if (offset < 0) return kDosInvalidParameter;
  if (!file.writable()) return kDosAccessDenied;
  const auto* p = static_cast<const char*>(buffer);
  while (transferred < count) {
    size_t n = 0;
    const int err = file.calls_->pwrite(file.descriptor(), p + transferred, count - transferred,
                                        offset + static_cast<int64_t>(transferred), n);
    if (err == EINTR) continue;
    if (err != 0) {
      // A full disk was a short count under DOS; the caller's
      // "written < asked" check reports it.
      if (err == ENOSPC || err == EDQUOT || err == EFBIG) return kDosOk;
      return dosErrorFromErrno(err, ErrnoContext::kWrite);
    }
    if (n == 0) break;
    transferred += n;
  }
  return kDosOk;
}

uint16_t sizeOf(HostFile& file, int64_t& size) {
  size = 0;
  if (!file.isOpen()) return kDosInvalidHandle;
  FileStatus st;
  const int err = file.calls_->fstat(file.descriptor(), st);
  if (err != 0) return dosErrorFromErrno(err, ErrnoContext::kRead);
  size = st.size;
  return kDosOk;
}

uint16_t truncateAt(HostFile& file, int64_t size) {
  if (!file.isOpen()) return kDosInvalidHandle;
  if (size < 0) return kDosInvalidParameter;
  if (!file.writable()) return kDosAccessDenied;
  int err;
  do {
    err = file.calls_->ftruncate(file.descriptor(), size);
  } while (err == EINTR);
  return err == 0 ? kDosOk : dosErrorFromErrno(err, ErrnoContext::kWrite);
}

// ---- Byte-range locks -----------------------------------------------------------

namespace {

uint16_t ofdLock(HostFile& file, LockKind kind, uint32_t offset, uint32_t length) {
  if (!file.isOpen()) return kDosInvalidHandle;
  if (length == 0) return kDosOk;  // a length of 0 would mean "to the end of all files"
  int err;
  do {
    err = file.calls().lock(file.descriptor(), kind, offset, length);
  } while (err == EINTR);
  return err == 0 ? kDosOk : dosErrorFromErrno(err, ErrnoContext::kLock);
}

}  // namespace

uint16_t lockRange(HostFile& file, uint32_t offset, uint32_t length) {
  return ofdLock(file, file.writable() ? LockKind::kExclusive : LockKind::kShared, offset, length);
}

uint16_t unlockRange(HostFile& file, uint32_t offset, uint32_t length) {
  return ofdLock(file, LockKind::kUnlock, offset, length);
}

// ---- Names and temporary names ----------------------------------------------

uint16_t removeFile(Env& env, std::string_view dosPath) {
  FileSystem& fs = env.fs();
  SystemCalls& calls = fs.calls();
  ResolvedPath r = resolvePath(env, dosPath);
  if (r.error != 0) return r.error;
  if (!r.exists) return kDosFileNotFound;
  if (r.nulDevice || r.leaf.empty()) return kDosAccessDenied;
  FileStatus st;
  if (calls.lstat(r.hostPath, st) == 0 && st.kind == FileKind::kDirectory) return kDosAccessDenied;
  CacheUpdate update(fs, r.hostDir);
  const int err = calls.unlink(r.hostPath);
  if (err != 0) {
    update.unchanged();
    return dosErrorFromErrno(err, ErrnoContext::kRenameOrDelete);
  }
  update.removed(r.leaf);
  return kDosOk;
}

uint16_t renameEntry(Env& env, std::string_view fromDosPath, std::string_view toDosPath) {
  FileSystem& fs = env.fs();
  SystemCalls& calls = fs.calls();
  ResolvedPath from = resolvePath(env, fromDosPath);
  if (from.error != 0) return from.error;
  if (!from.exists) return kDosFileNotFound;
  if (from.nulDevice || from.leaf.empty()) return kDosAccessDenied;
  ResolvedPath to = resolvePath(env, toDosPath);
  if (to.error != 0) return to.error;
  if (to.leaf.empty() || to.nulDevice) return kDosAccessDenied;
  if (to.exists && to.hostPath != from.hostPath) {
    // The listing is trusted, but a refusal is worth one look at the disk:
    // another program may have removed the target since.
    FileStatus st;
    const int err = calls.lstat(to.hostPath, st);
    if (err != ENOENT) return kDosAccessDenied;
    fs.forgetName(to.hostDir, to.leaf);
    to = resolvePath(env, toDosPath);
    if (to.error != 0) return to.error;
    if (to.leaf.empty() || to.nulDevice) return kDosAccessDenied;
  }
  if (to.exists) return to.hostPath == from.hostPath ? kDosOk : kDosAccessDenied;
  CacheUpdate fromUpdate(fs, from.hostDir);
  std::optional<CacheUpdate> toUpdate;
  if (to.hostDir != from.hostDir) toUpdate.emplace(fs, to.hostDir);
  const int err = calls.rename(from.hostPath, to.hostPath);
  if (err != 0) {
    fromUpdate.unchanged();
    if (toUpdate) toUpdate->unchanged();
    return dosErrorFromErrno(err, ErrnoContext::kRenameOrDelete);
  }
  if (toUpdate) {
    fromUpdate.removed(from.leaf);
    toUpdate->added(to.leaf, from.regularFile ? EntryKind::kFile : EntryKind::kUnknown);
  } else {
    fromUpdate.renamed(from.leaf, to.leaf);
  }
  return kDosOk;
}

uint16_t makeDirectory(Env& env, std::string_view dosPath) {
  FileSystem& fs = env.fs();
  // An entry we knew of is refused; one another program made since we
  // looked is met by the mkdir below.
  ResolvedPath r = resolveAsListed(env, dosPath);
  if (r.error != 0) return r.error;
  if (r.exists || r.leaf.empty()) return kDosAccessDenied;
  CacheUpdate update(fs, r.hostDir);
  const int err = fs.calls().makeDirectory(r.hostPath);
  if (err == EEXIST && fs.kindOnDisk(r.hostPath) == EntryKind::kDirectory) {
    // Another program made it a moment ago (a second run, the tosser): the
    // directory is there, which is what was asked. The listing is read
    // again when next needed, with the name as that program spelt it.
    update.unchanged();
    fs.dropListing(r.hostDir);
    return kDosOk;
  }
  if (err != 0) {
    update.unchanged();
    return dosErrorFromErrno(err, ErrnoContext::kMakeDirectory);
  }
  update.added(r.leaf, EntryKind::kDirectory);
  return kDosOk;
}

uint16_t reserveTempName(Env& env, std::string_view dosDirectory, std::string& name) {
  name.clear();
  uint16_t error = kDosOk;
  const std::string dir = tempDirectory(env, dosDirectory, error);
  if (error != 0) return error;
  int fd = -1;
  FileStatus st;
  std::string made;
  if (error = createTempIn(env, dir, fd, st, made); error != 0) return error;
  FileSystem& fs = env.fs();
  (void)fs.calls().close(fd);
  const std::string path = joinHost(dir, made);
  CacheUpdate update(fs, dir);
  const int err = fs.calls().unlink(path);
  if (err != 0) {
    update.unchanged();
    return dosErrorFromErrno(err, ErrnoContext::kRenameOrDelete);
  }
  update.removed(made);
  name = made;
  return kDosOk;
}

}  // namespace norvask::platform
