// The disk as DOS saw it, on a Linux file system: DOS paths on mapped
// drives, names found without regard to case, deny-none opens, byte-range
// locks between processes and DOS error numbers. Every function takes the
// run's Env (env.h) first: every call to the kernel goes through its system
// calls, and its file system (file_system.h) keeps the drive map, the
// listing cache and the remembered directory. An open HostFile keeps the
// seam it was opened through for its reads, writes and locks. The sources
// are dos_fs_resolve.cpp (paths and searches) and host_file.cpp (open files,
// locks, names).
//
// Resolution. A DOS path becomes a host path in three steps: the drive and
// the current directory give the starting host directory and the absolute
// component list (dos_path.h, drive_map.h); "." and ".." are folded
// lexically; then each component is looked up in its directory, the exact
// name first, else the first name (in byte order) that equals it without
// regard to case. A missing last component is not an error: it is spelt
// upper-cased, the name a DOS disk would give a new entry. A missing inner
// component is "path not found" (3), and so is a drive that is not mapped
// and a path holding a zero byte. ".." never climbs above a drive's root, so
// no path leaves its drive.
//
// The current drive is the mapped drive whose host directory holds the
// working directory (the longest one), else the host root '/', whose "path
// from the root" is the working directory's host path. A drive's current
// directory is the working directory when that lies on the drive, else the
// drive's root.
//
// The listing cache. Looking names up must not read a directory each time.
// Each directory is listed once and kept for the run. Creations, renames and
// deletions made through this file go into the listing in order and keep it
// true. Other programs (the tosser, the editor) change the same directories
// while we run: a directory on a local file system is watched (inotify)
// from before it is read, and when a name is not found the changes the
// watch reported are taken in; then the directory's modification time is
// compared with the one the listing holds, and a directory changed since is
// listed again. Without a watch (a network file system, the watch limit)
// the time cannot tell another program's change in the tick of our own, so
// a miss after our own change lists the directory again (file_system.cpp). A name that is
// found is trusted without a system call; when the disk proves it gone (an
// open finds no file, a rename target is not there) the listing forgets it
// and the lookup is made again. A directory search asked for explicitly
// (findAll, visitDirectory) always reads the directory afresh, and the cache
// takes what it saw.
//
// What a listing holds. A bad-echo board may hold 30,000 messages, and the
// cache keeps its listing for the run, so an entry costs its name and six
// bytes: each entry is one kind byte (what readdir's d_type tells: file,
// directory, other, or unknown for links, settled by one stat when first
// asked), a length byte and the name as on disk, all in one text; one 32-bit
// offset per entry keeps them in order of the upper-cased names, spellings
// of one name in byte order. A lookup is a binary search of that order with
// the letters folded; the run of entries equal to the name holds the exact
// spelling if it exists, else its first entry is the byte-order first that
// equals the name without regard to case. Our own changes insert into or
// drop from the order (a dropped name's bytes are reclaimed when they make
// up half of the text). Reading a directory streams it: no stat per entry,
// no list of entries besides the listing itself. (About 15 bytes an entry
// for message names: 450 KB for 30,000 messages, where a set of strings and
// a map of their upper-cased forms took some 170 bytes an entry, 5 MB.
// While a directory is read the growing listing may briefly take twice its
// size.)
//
// The last directory of a path rooted on a named drive is remembered with
// its listing until the cache changes, so that the next name in it is
// looked up without taking the path apart again, near the entry found last;
// a bad-echo walk asks for message after message in one directory. That
// directory is also held open (one descriptor, let go with the cache), so
// that openForReading opens a listed file in it by its name (openat) and the
// kernel walks no path per message.
//
// Attributes. Linux has no DOS attribute bits; entries get these:
//   directory  a directory (a symbolic link is judged by what it points to)
//   read-only  the owner may not write (no S_IWUSR)
//   hidden     the name begins with '.' (the Linux convention)
//   system     anything that is neither a regular file nor a directory:
//              devices, FIFOs, sockets, dangling links
//   archive    every regular file
//   volume     never
// A search with the mask of the DOS program (0x23 read-only, hidden,
// archive) thus finds regular files, hidden ones included, but not
// directories or special files.
//
// The null device: a last component "NUL" in any case, with or without an
// extension, exists exactly when its directory exists, and opens /dev/null.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/drive_map.h"
#include "platform/system_calls.h"

namespace norvask::platform {

class Env;

// ---- The Env's file system state -------------------------------------------

// The drive map in use; read from NORVASK_DRIVES on first use.
const DriveMap& driveMap(Env& env);
// Replaces the drive map (tests, start-up) and empties the listing cache.
void setDriveMap(Env& env, DriveMap map);
// Forgets every cached listing.
void clearDirectoryCache(Env& env);
// Number of directory reads made so far (listings of the cache and findAll);
// for tests and benchmarks that check the cache does its work.
uint64_t directoryReadCount(Env& env);

// ---- Resolution --------------------------------------------------------------

struct ResolvedPath {
  uint16_t error = 0;      // 0, or 3: an inner directory is missing / the drive is not mapped
  char unmappedDrive = 0;  // the drive letter that is not mapped, when that is the cause
  std::string hostPath;    // the host path of the whole name (valid when error is 0)
  std::string hostDir;     // host path of the directory that holds the last component
  std::string leaf;     // last component as on disk, or upper-cased when missing; empty for a root
  bool exists = false;  // the last component exists (or is the null device, or a root)
  bool nulDevice = false;    // the last component is NUL in an existing directory
  bool regularFile = false;  // the last component is a regular file (a link judged by its target)
};

// Resolves a DOS path (see above). An empty path is the current directory.
ResolvedPath resolvePath(Env& env, std::string_view dosPath);

// The full form of a path, lexically (nothing is looked up): on a mapped
// drive "C:\FIDO\MAIL" with the letters a-z upper-cased; elsewhere the host
// absolute path ("/home/fido/x"; a path written in the host-root form keeps
// it: "//home/fido/x", see dos_path.h). Empty when the drive is not mapped.
std::string fullPath(Env& env, std::string_view dosPath);

// How a host path is shown to the sysop and written into paths: the drive
// form ("C:\FIDO\SETUP.NV", a-z upper-cased) when it lies on a mapped
// drive, else the host path itself.
std::string displayPath(Env& env, std::string_view hostPath);

// A one-line explanation of why a path does not resolve, for the diagnostics
// of a fatal end: "drive D: is not mapped (NORVASK_DRIVES=C=/srv/fido/c)",
// "drive C: is mapped to /srv/x, which is not an existing directory",
// "directory C:\FIDO\JAM does not exist (drive C: is /srv/fido/c)",
// "C:\GECHO\BAD is a file, not a directory (host ...)" (a file, or another
// entry that is no directory, where the path needs a directory: inside the
// path, or at its end when the path ends in '\'),
// "C:\FIDO\SETUP.GE does not exist (host ...)", or empty when the entry
// exists.
std::string explainPath(Env& env, std::string_view dosPath);

// Whether this process may write the entry the path names (a file), or
// make entries in it (a directory), asked without writing anything (the
// seam's writeAccess). 0; 2 for a missing entry, 3 for a path that does not
// resolve; else the DOS error of the answer (5 for a read-only file system
// or no permission).
uint16_t writeAccess(Env& env, std::string_view dosPath);

// ---- Directory entries -----------------------------------------------------

inline constexpr uint8_t kAttrReadOnly = 0x01;
inline constexpr uint8_t kAttrHidden = 0x02;
inline constexpr uint8_t kAttrSystem = 0x04;
inline constexpr uint8_t kAttrVolume = 0x08;
inline constexpr uint8_t kAttrDirectory = 0x10;
inline constexpr uint8_t kAttrArchive = 0x20;

struct DirEntry {
  std::string name;  // as on disk
  int64_t size = 0;  // bytes; 0 for a directory
  uint8_t attributes = 0;
};

// DOS search rules: an entry matches a mask when every one of its hidden,
// system, directory and volume bits is also in the mask.
bool attributesMatch(uint8_t attributes, uint8_t mask);

// The first entry that matches a DOS path whose last component may hold
// wildcards, under the attribute mask (DOS find-first). 0 and `found` filled,
// or 2 (no match / no such name; 18 when the pattern holds wildcards) or 3
// (the directory does not exist). For a wildcard pattern the entries are
// taken in byte order of their names.
uint16_t findFirst(Env& env, std::string_view dosPattern, uint8_t mask, DirEntry& found);

// Every entry that matches, in byte order of the names; the directory is
// read afresh. Empty when the directory does not exist.
std::vector<DirEntry> findAll(Env& env, std::string_view dosPattern, uint8_t mask);

// The names of the entries that match, handed to `visit` one at a time in
// the directory's own order while it is read afresh (the cache takes the
// new listing). Entries are judged by the kind the directory tells, without
// a stat (links and file systems that tell nothing excepted), so a large
// directory costs no memory beyond its listing. 0, or 3 when the directory
// does not exist. A name without wildcards visits its one entry, if it
// matches.
uint16_t visitDirectory(Env& env, std::string_view dosPattern, uint8_t mask,
                        const std::function<void(std::string_view name)>& visit);

// Whether the path names a regular file (or the null device), as a search
// with the mask 0x23 would find it, answered from the listing cache: a name
// the cache holds costs no system call.
bool regularFileExists(Env& env, std::string_view dosPath);

// regularFileExists for several paths at once. Plain names written in one
// directory (the same text before the last separator) are answered from
// one look at its listing: the directory resolved once, and one look for
// others' changes however many of them are missing.
std::vector<bool> regularFilesExist(Env& env, std::span<const std::string> dosPaths);

// ---- Open files ------------------------------------------------------------

// An open host file: a descriptor opened with O_CLOEXEC. Move-only; the
// destructor closes it (and so releases its locks) without reporting.
class HostFile;
// Creates or opens for reading and writing; `truncate` empties an existing
// file (createFileTruncated and openOrCreateFile below).
uint16_t createOpen(Env& env, std::string_view dosPath, HostFile& out, bool truncate);

class HostFile {
 public:
  HostFile() = default;
  ~HostFile();
  HostFile(HostFile&& other) noexcept;
  HostFile& operator=(HostFile&& other) noexcept;
  HostFile(const HostFile&) = delete;
  HostFile& operator=(const HostFile&) = delete;

  bool isOpen() const { return fd_ >= 0; }
  bool writable() const { return writable_; }
  int descriptor() const { return fd_; }
  const std::string& hostPath() const { return hostPath_; }
  // The seam the file was opened through. REQUIRES: isOpen().
  SystemCalls& calls() const { return *calls_; }
  // The file's size when it was opened (0 for the null device), from the
  // fstat the open makes anyway (openForReading: or from its short read).
  int64_t sizeAtOpen() const { return sizeAtOpen_; }

 private:
  friend uint16_t openExisting(Env&, std::string_view, uint8_t, HostFile&);
  friend uint16_t createOpen(Env&, std::string_view, HostFile&, bool);
  friend uint16_t createNewFile(Env&, std::string_view, HostFile&);
  friend uint16_t createTempFile(Env&, std::string_view, HostFile&, std::string&);
  friend uint16_t openForReading(Env&, std::string_view, HostFile&, void*, size_t, size_t&);
  friend uint16_t closeHostFile(HostFile&);
  friend uint16_t readAt(HostFile&, int64_t, void*, size_t, size_t&);
  friend uint16_t writeAt(HostFile&, int64_t, const void*, size_t, size_t&);
  friend uint16_t sizeOf(HostFile&, int64_t&);
  friend uint16_t truncateAt(HostFile&, int64_t);
  void adopt(SystemCalls& calls, int fd, bool writable, const FileStatus& st);
  int fd_ = -1;
  bool writable_ = false;
  bool regular_ = false;
  int64_t sizeAtOpen_ = 0;
  std::string hostPath_;
  SystemCalls* calls_ = nullptr;  // the seam the file was opened through
};

// Opens an existing file. The DOS mode's low three bits choose the access
// (0 read, 1 write, 2 read and write); its sharing bits are accepted and not
// enforced: Linux has no share modes, every open is deny-none and the
// byte-range locks carry all coordination between programs. A directory, a
// FIFO or a socket is refused with 5 (never waited on), a missing file gives
// 2, a missing directory 3. `out` is closed first.
uint16_t openExisting(Env& env, std::string_view dosPath, uint8_t dosMode, HostFile& out);

// Opens an existing file for reading only and reads its first `count` bytes
// into `buffer` (`transferred` tells how many came). Nothing is ever
// created. A regular file of the remembered directory is opened by its name
// against that directory, held open, and when the read comes back short it
// has told the size: open, one read and the later close are all the system
// calls. A file that goes on past the read has its size asked (fstat). A
// directory, a FIFO or a socket is refused with 5 as openExisting refuses
// it, also one put under a name listed as a file (its read fails). Errors
// as openExisting's; `out` is closed first and open only on success.
uint16_t openForReading(Env& env, std::string_view dosPath, HostFile& out, void* buffer,
                        size_t count, size_t& transferred);

// Creates the file, or empties it when it exists, open for reading and
// writing. A new file gets an upper-cased name. `out` is closed first.
uint16_t createFileTruncated(Env& env, std::string_view dosPath, HostFile& out);

// Opens the file for reading and writing, creating it when missing, and
// never empties it: two programs that both find a log missing and make it
// at once keep what the first wrote. `out` is closed first.
uint16_t openOrCreateFile(Env& env, std::string_view dosPath, HostFile& out);

// Creates a new file, open for reading and writing, with an exclusive
// create: a name taken by another program, even at the last moment, is
// never opened or emptied; it answers 80 (file exists). A new file gets an
// upper-cased name. A file made but not usable (its status cannot be
// asked) is removed again. `out` is closed first.
uint16_t createNewFile(Env& env, std::string_view dosPath, HostFile& out);

// A new file of an unused 8.3 name (8 characters, no extension) in an
// existing directory, made with an exclusive create and kept open for
// reading and writing: `name` tells it. The Env's temporary-file notes hear
// of each candidate before it is made. 0, or the error (3 when the
// directory is missing). `out` is closed first.
uint16_t createTempFile(Env& env, std::string_view dosDirectory, HostFile& out, std::string& name);

// Closes; 6 when it was not open. The descriptor is gone either way (close
// is never repeated after EINTR: the number may already be reused).
uint16_t closeHostFile(HostFile& file);

// Reads up to `count` bytes at `offset`; a read that meets the end of the
// file gives 0 with fewer bytes in `transferred`. On a regular file the
// first short answer is the end (one pread for a window that reaches it).
uint16_t readAt(HostFile& file, int64_t offset, void* buffer, size_t count, size_t& transferred);

// Writes `count` bytes at `offset` (past the end the file grows, with zero
// bytes in the gap). A full disk (ENOSPC, EDQUOT, EFBIG) ends the write with
// 0 and the bytes written so far in `transferred`, as DOS reported it.
uint16_t writeAt(HostFile& file, int64_t offset, const void* buffer, size_t count,
                 size_t& transferred);

uint16_t sizeOf(HostFile& file, int64_t& size);
uint16_t truncateAt(HostFile& file, int64_t size);

// Byte-range locks: Linux open-file-description locks (F_OFD_SETLK), taken
// without waiting. Like a DOS handle's lock they belong to the open file:
// two opens conflict even inside one process, closing another descriptor of
// the same file never drops them, and they conflict with the classic POSIX
// record locks other programs take. The lock is exclusive; a handle opened
// for reading only takes a shared lock (Linux refuses an exclusive lock
// there), which still keeps writers out. A length of 0 locks nothing and is
// granted (on Linux it would lock to the end of all files).
// Results: 0 locked, 33 held by someone else, 1 no lock support on this
// file system, others from the errno table.
uint16_t lockRange(HostFile& file, uint32_t offset, uint32_t length);
uint16_t unlockRange(HostFile& file, uint32_t offset, uint32_t length);

// ---- Names -----------------------------------------------------------------

// Deletes a file (not a directory: 5).
uint16_t removeFile(Env& env, std::string_view dosPath);

// Renames a file or directory; the new name is upper-cased as a new entry
// is. An existing target (in any case) is refused with 5, as DOS refused it;
// Linux would silently replace it. A rename onto the entry itself (another
// spelling of the same name) changes nothing and gives 0.
uint16_t renameEntry(Env& env, std::string_view fromDosPath, std::string_view toDosPath);

// Creates one directory, upper-cased when the name is new; 5 when an entry
// of that name exists, 3 when its parent is missing.
uint16_t makeDirectory(Env& env, std::string_view dosPath);

// An unused 8.3 name in an existing directory: a name that no entry has in
// any case, created with an exclusive create, closed and deleted at once.
// Gives 0 and the name (8 characters, no extension) or the error (3 when the
// directory is missing). The Env's temporary-file notes hear of each
// candidate before it is made.
uint16_t reserveTempName(Env& env, std::string_view dosDirectory, std::string& name);

}  // namespace norvask::platform
