// The DOS file system on Linux. Map of this file:
//   1. process-wide state: the drive map and the listing cache
//   2. resolution of DOS paths to host paths
//   3. directory searches (find-first) and attributes
//   4. open files: open, create, read, write, size, close
//   5. byte-range locks
//   6. rename, delete, make directory, temporary names; sleeping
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

#include "platform/dos_fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <optional>
#include <functional>
#include <unordered_map>

#include "platform/dos_error.h"
#include "platform/dos_path.h"

namespace norvask::platform {

namespace {

// ---- 1. Process-wide state ------------------------------------------------

// What a listing knows of an entry without a stat: the kind readdir tells.
enum class Kind : char {
  kFile = 'f',       // a regular file
  kDirectory = 'd',  // a directory
  kOther = 'o',      // a device, FIFO, socket or dangling link
  kUnknown = '?',    // a symbolic link, or a file system that tells nothing: stat decides
};

Kind kindOfDirent(unsigned char type) {
  switch (type) {
    case DT_REG:
      return Kind::kFile;
    case DT_DIR:
      return Kind::kDirectory;
    case DT_LNK:
    case DT_UNKNOWN:
      return Kind::kUnknown;
    default:
      return Kind::kOther;
  }
}

Kind kindOfStat(const struct stat& st) {
  if (S_ISREG(st.st_mode)) return Kind::kFile;
  if (S_ISDIR(st.st_mode)) return Kind::kDirectory;
  return Kind::kOther;
}

// The kind of an entry, a symbolic link judged by what it points to.
Kind kindOnDisk(const std::string& hostPath) {
  struct stat st;
  if (stat(hostPath.c_str(), &st) != 0) return Kind::kOther;  // dangling, or gone
  return kindOfStat(st);
}

constexpr std::array<unsigned char, 256> makeFoldTable() {
  std::array<unsigned char, 256> t{};
  for (int c = 0; c < 256; ++c) t[static_cast<size_t>(c)] = static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return t;
}
constexpr std::array<unsigned char, 256> kFold = makeFoldTable();

// Names compared without regard to case (a-z only), then byte by byte.
// Inlined: the listing's sort and searches make little else.
[[gnu::always_inline]] inline int compareFolded(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const unsigned char x = kFold[static_cast<unsigned char>(a[i])];
    const unsigned char y = kFold[static_cast<unsigned char>(b[i])];
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

[[gnu::always_inline]] inline bool listedBefore(std::string_view a, std::string_view b) {
  const int folded = compareFolded(a, b);
  return folded != 0 ? folded < 0 : a < b;
}

// One directory's names (see "The listing cache" in the header). Each entry
// is a kind byte, a length byte and the name in one text; an index of 32-bit
// offsets keeps the entries in order of their upper-cased names, spellings
// of one name in byte order. The variants of a name therefore stand side by
// side, the byte-order first one first, and a lookup is a binary search.
class Listing {
 public:
  static constexpr size_t npos = static_cast<size_t>(-1);

  timespec mtime{};

  size_t size() const { return order_.size(); }
  std::string_view nameAt(size_t i) const { return nameOf(order_[i]); }
  Kind kindAt(size_t i) const { return static_cast<Kind>(bytes_[order_[i]]); }
  void setKindAt(size_t i, Kind kind) { bytes_[order_[i]] = static_cast<char>(kind); }

  // While a directory is read: entries in any order, then sorted once.
  void append(std::string_view name, Kind kind) {
    if (!fits(name)) return;
    order_.push_back(static_cast<uint32_t>(bytes_.size()));
    put(name, kind);
  }
  void sortAppended() {
    std::sort(order_.begin(), order_.end(), [this](uint32_t a, uint32_t b) {
      return listedBefore(nameOf(a), nameOf(b));
    });
    bytes_.shrink_to_fit();
    order_.shrink_to_fit();
  }

  // The entry a name stands for: the exact spelling, else the first in
  // byte order that equals it without regard to case; npos when none. The
  // search starts near `hint`, where the last name was found: a board's
  // messages are asked for in the order of their numbers, which in name
  // order lie a few entries apart.
  size_t find(std::string_view name, size_t hint = npos) const {
    auto it = order_.begin() + static_cast<std::ptrdiff_t>(firstNotBefore(name, hint));
    if (it == order_.end() || compareFolded(nameOf(*it), name) != 0) return npos;
    const size_t first = static_cast<size_t>(it - order_.begin());
    for (auto same = it; same != order_.end() && compareFolded(nameOf(*same), name) == 0; ++same) {
      if (nameOf(*same) == name) return static_cast<size_t>(same - order_.begin());
    }
    return first;
  }

  // Our own changes. insert() of a name already listed sets its kind.
  void insert(std::string_view name, Kind kind) {
    if (!fits(name)) return;
    auto it = std::lower_bound(order_.begin(), order_.end(), name, [this](uint32_t off, std::string_view key) {
      return listedBefore(nameOf(off), key);
    });
    if (it != order_.end() && nameOf(*it) == name) {
      bytes_[*it] = static_cast<char>(kind);
      return;
    }
    const auto at = it - order_.begin();
    const auto offset = static_cast<uint32_t>(bytes_.size());
    put(name, kind);
    order_.insert(order_.begin() + at, offset);
  }
  // Drops the exact spelling; answers the kind it had (kUnknown when it
  // was not listed).
  Kind drop(std::string_view name) {
    auto it = std::lower_bound(order_.begin(), order_.end(), name, [this](uint32_t off, std::string_view key) {
      return listedBefore(nameOf(off), key);
    });
    if (it == order_.end() || nameOf(*it) != name) return Kind::kUnknown;
    const auto kind = static_cast<Kind>(bytes_[*it]);
    dropped_ += name.size() + 2;
    order_.erase(it);
    if (dropped_ > 4096 && dropped_ > bytes_.size() / 2) compact();
    return kind;
  }

 private:
  // The first position whose name does not come before `key` without
  // regard to case: a galloping search from the hint, then a binary one.
  size_t firstNotBefore(std::string_view key, size_t hint) const {
    const auto before = [&](size_t i) { return compareFolded(nameOf(order_[i]), key) < 0; };
    const size_t n = order_.size();
    size_t lo = 0;
    size_t hi = n;
    if (hint < n) {
      size_t step = 1;
      if (before(hint)) {
        lo = hint + 1;
        while (hint + step < n && before(hint + step)) {
          lo = hint + step + 1;
          step *= 2;
        }
        hi = std::min(n, hint + step);
      } else {
        hi = hint;
        while (step <= hint && !before(hint - step)) {
          hi = hint - step;
          step *= 2;
        }
        lo = step <= hint ? hint - step + 1 : 0;
      }
    }
    while (lo < hi) {
      const size_t mid = lo + (hi - lo) / 2;
      if (before(mid)) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    return lo;
  }

  // Linux names have at most 255 bytes (NAME_MAX); a longer one, which no
  // file system here gives, would not be a DOS name either.
  static bool fits(std::string_view name) { return !name.empty() && name.size() <= 255; }
  void put(std::string_view name, Kind kind) {
    bytes_ += static_cast<char>(kind);
    bytes_ += static_cast<char>(static_cast<unsigned char>(name.size()));
    bytes_ += name;
  }
  std::string_view nameOf(uint32_t offset) const {
    return std::string_view(bytes_.data() + offset + 2, static_cast<unsigned char>(bytes_[offset + 1]));
  }
  // Rewrites the text without the dropped entries.
  void compact() {
    std::string kept;
    kept.reserve(bytes_.size() - dropped_);
    for (uint32_t& offset : order_) {
      const auto fresh = static_cast<uint32_t>(kept.size());
      kept.append(bytes_, offset, 2 + static_cast<unsigned char>(bytes_[offset + 1]));
      offset = fresh;
    }
    bytes_ = std::move(kept);
    dropped_ = 0;
  }

  std::string bytes_;
  std::vector<uint32_t> order_;
  size_t dropped_ = 0;  // bytes of entries no longer in order_
};

struct FsState {
  bool mapLoaded = false;
  DriveMap map;
  // The same drives with symbolic links resolved: the working directory
  // comes from getcwd(), which answers the physical path.
  DriveMap physicalMap;
  std::unordered_map<std::string, Listing> cache;
  // Raised by every change of the cache or the drive map: a remembered
  // directory of an older generation is not used.
  uint64_t generation = 0;
  // The directory of the last path resolved that names its drive and starts
  // at its root (so that the working directory plays no part): its DOS text
  // up to the last separator, its host path and its listing. The *.MSG base
  // resolves name after name in one directory.
  std::string memoDirText;
  std::string memoHostDir;
  const Listing* memoListing = nullptr;
  uint64_t memoGeneration = 0;
  // The last name found there (asked for twice in a row when a message is
  // checked for and then opened) and its place in the listing.
  std::string memoLeaf;
  size_t memoHit = 0;
  uint64_t directoryReads = 0;
  uint32_t tempCounter = 0;
};

FsState& fs() {
  static FsState state;  // holds names only, never an open file
  return state;
}

void cacheChanged() { ++fs().generation; }

void derivePhysicalMap(FsState& s) {
  s.physicalMap = DriveMap();
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::string* dir = s.map.hostDir(letter);
    if (dir == nullptr) continue;
    char* real = realpath(dir->c_str(), nullptr);
    s.physicalMap.set(letter, real != nullptr ? std::string(real) : *dir);
    free(real);
  }
}

const DriveMap& currentMap() {
  FsState& s = fs();
  if (!s.mapLoaded) {
    s.map = DriveMap::fromEnvironment();
    derivePhysicalMap(s);
    s.mapLoaded = true;
  }
  return s.map;
}

// The drive that holds the working directory and the path below its root.
std::optional<char> driveOfWorkingDir(const std::string& cwd, std::string& rest) {
  std::optional<char> drive = currentMap().driveHolding(cwd, &rest);
  if (!drive) drive = fs().physicalMap.driveHolding(cwd, &rest);
  return drive;
}

bool sameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

std::optional<timespec> directoryTime(const std::string& hostDir) {
  struct stat st;
  if (stat(hostDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return st.st_mtim;
}

using EntryVisitor = std::function<void(std::string_view name, Kind kind)>;

// Reads a directory into a new listing, streaming its entries (no stat per
// entry); each is also handed to `visit` when one is given. False when it
// cannot be read (not there, not a directory, not permitted).
bool readListing(const std::string& hostDir, Listing& out, const EntryVisitor* visit) {
  DIR* d = opendir(hostDir.c_str());
  if (d == nullptr) return false;
  ++fs().directoryReads;
  struct stat st;
  // The time is taken before the entries, so a change made while we read
  // shows as a changed time later.
  if (fstat(dirfd(d), &st) == 0) out.mtime = st.st_mtim;
  while (dirent* e = readdir(d)) {
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    const Kind kind = kindOfDirent(e->d_type);
    out.append(name, kind);
    if (visit != nullptr) (*visit)(name, kind);
  }
  closedir(d);
  out.sortAppended();
  return true;
}

// Lists a directory afresh into the cache; nullptr when it cannot be read.
// The old listing goes first, so that two never take memory at once.
Listing* relist(const std::string& hostDir, const EntryVisitor* visit) {
  auto& cache = fs().cache;
  cache.erase(hostDir);
  cacheChanged();
  Listing l;
  if (!readListing(hostDir, l, visit)) return nullptr;
  return &cache.emplace(hostDir, std::move(l)).first->second;
}

// The cached listing of a directory, read when missing; nullptr when the
// directory cannot be read.
Listing* listing(const std::string& hostDir) {
  auto& cache = fs().cache;
  auto it = cache.find(hostDir);
  if (it != cache.end()) return &it->second;
  return relist(hostDir, nullptr);
}

enum class Lookup { kFound, kMissing, kNoDirectory };

// Finds a name in a directory without regard to case, the exact name first,
// and tells its kind when `kind` is given (a link or an entry of unknown
// kind is judged by stat once, and the listing keeps the answer). A hit is
// answered from the listing without a system call; a miss re-reads the
// directory when another program has changed it since it was listed.
Lookup lookupName(const std::string& hostDir, std::string_view name, std::string& actual,
                  Kind* kind = nullptr) {
  Listing* l = listing(hostDir);
  if (l == nullptr) return Lookup::kNoDirectory;
  size_t hit = l->find(name);
  if (hit == Listing::npos) {
    std::optional<timespec> now = directoryTime(hostDir);
    if (!now) {
      fs().cache.erase(hostDir);
      cacheChanged();
      return Lookup::kNoDirectory;
    }
    if (sameTime(*now, l->mtime)) return Lookup::kMissing;
    l = relist(hostDir, nullptr);
    if (l == nullptr) return Lookup::kNoDirectory;
    hit = l->find(name);
    if (hit == Listing::npos) return Lookup::kMissing;
  }
  actual = l->nameAt(hit);
  if (kind != nullptr) {
    if (l->kindAt(hit) == Kind::kUnknown) {
      std::string path = hostDir.empty() || hostDir.back() == '/' ? hostDir + actual : hostDir + "/" + actual;
      l->setKindAt(hit, kindOnDisk(path));
      cacheChanged();
    }
    *kind = l->kindAt(hit);
  }
  return Lookup::kFound;
}

// A name the listing holds but the disk no longer has (another program
// deleted or renamed it): the listing forgets it, so that the next lookup
// misses and, the directory's time having changed, lists it again.
void forgetName(const std::string& hostDir, std::string_view name) {
  auto it = fs().cache.find(hostDir);
  if (it != fs().cache.end()) (void)it->second.drop(name);
  cacheChanged();
}

// Keeping the cache true across our own changes. Before the change we note
// whether the listing still matches the directory; afterwards a matching
// listing takes the change and the new time, a stale one is dropped and
// read again when next needed.
class CacheUpdate {
 public:
  explicit CacheUpdate(std::string hostDir) : dir_(std::move(hostDir)) {
    auto it = fs().cache.find(dir_);
    if (it == fs().cache.end()) return;
    std::optional<timespec> now = directoryTime(dir_);
    fresh_ = now && sameTime(*now, it->second.mtime);
  }
  void added(const std::string& name, Kind kind) { apply({}, name, kind); }
  void removed(const std::string& name) { apply(name, {}, Kind::kUnknown); }
  void renamed(const std::string& from, const std::string& to) { apply(from, to, Kind::kUnknown); }
  void unchanged() { apply({}, {}, Kind::kUnknown); }

 private:
  // `kind` is the new entry's; kUnknown for a renamed one keeps the kind
  // the old name had.
  void apply(const std::string& gone, const std::string& come, Kind kind) {
    auto it = fs().cache.find(dir_);
    if (it == fs().cache.end()) return;
    cacheChanged();
    std::optional<timespec> now = directoryTime(dir_);
    if (!fresh_ || !now) {
      fs().cache.erase(it);
      return;
    }
    if (!gone.empty()) {
      const Kind was = it->second.drop(gone);
      if (kind == Kind::kUnknown) kind = was;
    }
    if (!come.empty()) it->second.insert(come, kind);
    it->second.mtime = *now;
  }

  std::string dir_;
  bool fresh_ = false;
};

// ---- 2. Resolution --------------------------------------------------------

std::string joinHost(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

std::vector<std::string> splitHost(std::string_view path) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && path[i] == '/') ++i;
    size_t start = i;
    while (i < path.size() && path[i] != '/') ++i;
    if (i > start) out.emplace_back(path.substr(start, i - start));
  }
  return out;
}

std::string workingDirectory() {
  std::string buf(PATH_MAX, '\0');
  if (getcwd(buf.data(), buf.size()) == nullptr) return "/";
  buf.resize(std::char_traits<char>::length(buf.c_str()));
  return buf;
}

// A path taken apart lexically: the host directory it starts from (a
// drive's directory or the host root) and the components below it.
struct LexicalPath {
  uint16_t error = 0;
  char unmappedDrive = 0;
  char drive = 0;           // the drive it lies on, 0 for the host root
  bool usesWorkingDir = true;  // false for a path rooted on a named drive
  std::string root;         // host directory of the drive, or "/"
  std::vector<std::string> components;
};

LexicalPath lexical(std::string_view dosPath) {
  LexicalPath out;
  const DriveMap& map = currentMap();
  // A zero byte would end the name early in the system call, so that
  // "17.MSG<NUL>X" would open (or empty) 17.MSG; no such name resolves.
  if (dosPath.find('\0') != std::string_view::npos) {
    out.error = kDosPathNotFound;
    return out;
  }
  DosPathParts parts = splitDosPath(dosPath);
  // Only a path that is not rooted on a named drive depends on the working
  // directory; "C:\FIDO\MAIL" asks no system call here.
  out.usesWorkingDir = parts.drive == 0 || !parts.rooted;
  std::string cwd = out.usesWorkingDir ? workingDirectory() : std::string();
  std::vector<std::string> base;
  if (parts.drive != 0) {
    const std::string* dir = map.hostDir(parts.drive);
    if (dir == nullptr) {
      out.error = kDosPathNotFound;
      out.unmappedDrive = parts.drive;
      return out;
    }
    out.drive = parts.drive;
    out.root = *dir;
    if (!parts.rooted) {
      // The drive's current directory: the working directory when it lies
      // on this drive, else the drive's root.
      std::string rest;
      if (driveOfWorkingDir(cwd, rest) == parts.drive) base = splitHost(rest);
    }
  } else {
    std::string rest;
    std::optional<char> current = driveOfWorkingDir(cwd, rest);
    if (current) {
      out.drive = *current;
      out.root = *map.hostDir(*current);
      if (!parts.rooted) base = splitHost(rest);
    } else {
      out.root = "/";
      if (!parts.rooted) base = splitHost(cwd);
    }
  }
  out.components = joinLexically(std::move(base), parts.components);
  return out;
}

struct Walk {
  ResolvedPath result;
  std::string failedDir;  // DOS form of the first missing directory
  LexicalPath lex;
};

std::string dosForm(const LexicalPath& lex, size_t count) {
  std::string out;
  if (lex.drive != 0) {
    out = std::string(1, lex.drive) + ":";
    for (size_t i = 0; i < count; ++i) out += "\\" + upperAscii(lex.components[i]);
    if (count == 0) out += "\\";
  } else {
    for (size_t i = 0; i < count; ++i) out += "/" + lex.components[i];
    if (count == 0) out = "/";
  }
  return out;
}

Walk walk(std::string_view dosPath) {
  Walk w;
  w.lex = lexical(dosPath);
  ResolvedPath& r = w.result;
  if (w.lex.error != 0) {
    r.error = w.lex.error;
    r.unmappedDrive = w.lex.unmappedDrive;
    return w;
  }
  const std::vector<std::string>& comps = w.lex.components;
  std::string dir = w.lex.root;
  for (size_t i = 0; i + 1 < comps.size(); ++i) {
    std::string actual;
    if (lookupName(dir, comps[i], actual) != Lookup::kFound) {
      r.error = kDosPathNotFound;
      w.failedDir = dosForm(w.lex, i + 1);
      return w;
    }
    dir = joinHost(dir, actual);
  }
  if (comps.empty()) {
    r.hostDir = dir;
    r.hostPath = dir;
    r.exists = directoryTime(dir).has_value();
    if (!r.exists) {
      r.error = kDosPathNotFound;
      w.failedDir = dosForm(w.lex, 0);
    }
    return w;
  }
  r.hostDir = dir;
  const std::string& last = comps.back();
  std::string actual;
  Kind kind = Kind::kUnknown;
  Lookup found = hasWildcards(last) ? Lookup::kMissing : lookupName(dir, last, actual, &kind);
  if (found == Lookup::kMissing && hasWildcards(last)) {
    // A pattern is never an entry; its directory must still exist.
    found = listing(dir) == nullptr ? Lookup::kNoDirectory : Lookup::kMissing;
  }
  if (found == Lookup::kNoDirectory) {
    r.error = kDosPathNotFound;
    w.failedDir = dosForm(w.lex, comps.size() - 1);
    return w;
  }
  if (found == Lookup::kFound) {
    r.leaf = actual;
    r.exists = true;
    r.regularFile = kind == Kind::kFile;
  } else if (isNulDeviceName(last)) {
    r.leaf = last;
    r.exists = true;
    r.nulDevice = true;
  } else {
    r.leaf = upperAscii(last);
  }
  r.hostPath = joinHost(dir, r.leaf);
  return w;
}

// The DOS form of a host path on a mapped drive, else the host path.
std::string displayForm(const std::string& hostPath) {
  std::string rest;
  std::optional<char> drive = currentMap().driveHolding(hostPath, &rest);
  if (!drive) return hostPath;
  std::string out = std::string(1, *drive) + ":\\";
  std::vector<std::string> parts = splitHost(rest);
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '\\';
    out += upperAscii(parts[i]);
  }
  return out;
}

// ---- 3. Directory searches ------------------------------------------------

uint8_t attributesOf(const struct stat& st, const std::string& name) {
  uint8_t a = 0;
  if (S_ISDIR(st.st_mode)) {
    a |= kAttrDirectory;
  } else if (S_ISREG(st.st_mode)) {
    a |= kAttrArchive;
  } else {
    a |= kAttrSystem;
  }
  if ((st.st_mode & S_IWUSR) == 0) a |= kAttrReadOnly;
  if (!name.empty() && name.front() == '.') a |= kAttrHidden;
  return a;
}

bool entryOf(const std::string& hostPath, const std::string& name, DirEntry& e) {
  struct stat st;
  if (stat(hostPath.c_str(), &st) != 0) {
    if (lstat(hostPath.c_str(), &st) != 0) return false;
    e.attributes = kAttrSystem;  // a dangling link
  } else {
    e.attributes = attributesOf(st, name);
  }
  e.name = name;
  e.size = S_ISDIR(st.st_mode) ? 0 : static_cast<int64_t>(st.st_size);
  return true;
}

// ---- 4. Open files --------------------------------------------------------

// open(2) repeated over signals, close-on-exec, never on descriptors 0-2
// (a closed standard stream must not become a message file).
int robustOpen(const std::string& path, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0 && fd <= 2) {
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    int saved = errno;
    ::close(fd);
    errno = saved;
    fd = moved;
  }
  return fd;
}

int accessFlags(uint8_t dosMode, bool& writable) {
  switch (dosMode & 0x07) {
    case 0:
      writable = false;
      return O_RDONLY;
    case 1:
      writable = true;
      return O_WRONLY;
    default:
      writable = true;
      return O_RDWR;
  }
}

}  // namespace

const DriveMap& driveMap() { return currentMap(); }

void setDriveMap(DriveMap map) {
  FsState& s = fs();
  s.map = std::move(map);
  derivePhysicalMap(s);
  s.mapLoaded = true;
  s.cache.clear();
  cacheChanged();
}

void clearDirectoryCache() {
  fs().cache.clear();
  cacheChanged();
}

uint64_t directoryReadCount() { return fs().directoryReads; }

namespace {

// The last component of a path as written, when it is a plain name (no
// wildcard, not "." or "..", no zero byte); empty otherwise. `dirText`
// receives the text before it, separator included.
std::string_view plainLeaf(std::string_view dosPath, std::string_view& dirText) {
  size_t start = dosPath.size();
  while (start > 0 && dosPath[start - 1] != '\\' && dosPath[start - 1] != '/') {
    const char c = dosPath[start - 1];
    if (c == '*' || c == '?' || c == '\0') return {};
    --start;
  }
  if (start == 0) return {};
  const std::string_view leaf = dosPath.substr(start);
  if (leaf.empty() || leaf == "." || leaf == "..") return {};
  dirText = dosPath.substr(0, start);
  return leaf;
}

// A name found in the remembered directory, answered without taking the
// path apart again. Misses, links and entries of unknown kind take the full
// way (a miss must look at the directory's time).
// The entry of the remembered directory the path names, npos when it does
// not apply.
size_t hitInRememberedDir(std::string_view dosPath) {
  FsState& s = fs();
  if (s.memoListing == nullptr || s.memoGeneration != s.generation) return Listing::npos;
  std::string_view dirText;
  const std::string_view leaf = plainLeaf(dosPath, dirText);
  if (leaf.empty() || dirText != s.memoDirText) return Listing::npos;
  const bool again = leaf == s.memoLeaf;
  const size_t hit = again ? s.memoHit : s.memoListing->find(leaf, s.memoHit);
  if (hit == Listing::npos || s.memoListing->kindAt(hit) == Kind::kUnknown) return Listing::npos;
  if (!again) {
    s.memoLeaf.assign(leaf);
    s.memoHit = hit;
  }
  return hit;
}

std::optional<ResolvedPath> resolveInRememberedDir(std::string_view dosPath) {
  const size_t hit = hitInRememberedDir(dosPath);
  if (hit == Listing::npos) return std::nullopt;
  const FsState& s = fs();
  ResolvedPath r;
  r.hostDir = s.memoHostDir;
  r.leaf = s.memoListing->nameAt(hit);
  r.hostPath = joinHost(r.hostDir, r.leaf);
  r.exists = true;
  r.regularFile = s.memoListing->kindAt(hit) == Kind::kFile;
  return r;
}

void rememberDirectory(const Walk& w, std::string_view dosPath) {
  FsState& s = fs();
  s.memoListing = nullptr;
  if (w.result.error != 0 || w.lex.usesWorkingDir) return;
  std::string_view dirText;
  if (plainLeaf(dosPath, dirText).empty()) return;
  auto it = s.cache.find(w.result.hostDir);
  if (it == s.cache.end()) return;
  s.memoDirText.assign(dirText);
  s.memoHostDir = w.result.hostDir;
  s.memoListing = &it->second;
  s.memoGeneration = s.generation;
  s.memoLeaf.clear();
}

}  // namespace

ResolvedPath resolvePath(std::string_view dosPath) {
  if (std::optional<ResolvedPath> quick = resolveInRememberedDir(dosPath)) return std::move(*quick);
  Walk w = walk(dosPath);
  rememberDirectory(w, dosPath);
  return std::move(w.result);
}

std::string displayPath(std::string_view hostPath) { return displayForm(std::string(hostPath)); }

std::string fullPath(std::string_view dosPath) {
  LexicalPath lex = lexical(dosPath);
  if (lex.error != 0) return {};
  if (lex.drive != 0) return dosForm(lex, lex.components.size());
  return displayForm(dosForm(lex, lex.components.size()));
}

std::string explainPath(std::string_view dosPath) {
  Walk w = walk(dosPath);
  const ResolvedPath& r = w.result;
  if (r.unmappedDrive != 0) {
    return std::string("drive ") + r.unmappedDrive + ": is not mapped (" + kDrivesVariable + "=" +
           currentMap().describe() + ")";
  }
  if (r.error != 0 && w.lex.drive != 0 && !directoryTime(w.lex.root)) {
    return std::string("drive ") + w.lex.drive + ": is mapped to " + w.lex.root +
           ", which is not an existing directory";
  }
  if (r.error != 0) {
    std::string where = w.lex.drive != 0
                            ? std::string(" (drive ") + w.lex.drive + ": is " + w.lex.root + ")"
                            : std::string();
    return "directory " + w.failedDir + " does not exist" + where;
  }
  if (!r.exists) {
    return displayForm(r.hostPath) + " does not exist (host " + r.hostPath + ")";
  }
  return {};
}

bool attributesMatch(uint8_t attributes, uint8_t mask) {
  constexpr uint8_t kSpecial = kAttrHidden | kAttrSystem | kAttrDirectory | kAttrVolume;
  return (attributes & kSpecial & static_cast<uint8_t>(~mask)) == 0;
}

namespace {

// The attributes of a listed entry from its kind and name (read-only is
// not known without a stat, and never decides a match).
uint8_t attributesOfKind(Kind kind, std::string_view name) {
  uint8_t a = kind == Kind::kDirectory ? kAttrDirectory : kind == Kind::kFile ? kAttrArchive : kAttrSystem;
  if (!name.empty() && name.front() == '.') a |= kAttrHidden;
  return a;
}

// The one entry a name without wildcards stands for, when it matches.
bool singleEntry(const Walk& w, uint8_t mask, DirEntry& e) {
  const ResolvedPath& r = w.result;
  if (r.error != 0 || w.lex.components.empty()) return false;
  if (r.nulDevice) {
    e = DirEntry{upperAscii(w.lex.components.back()), 0, 0};
    return attributesMatch(0, mask);
  }
  return r.exists && entryOf(r.hostPath, r.leaf, e) && attributesMatch(e.attributes, mask);
}

}  // namespace

uint16_t visitDirectory(std::string_view dosPattern, uint8_t mask,
                        const std::function<void(std::string_view name)>& visit) {
  Walk w = walk(dosPattern);
  const ResolvedPath& r = w.result;
  if (r.error != 0) return r.error;
  const std::string last = w.lex.components.empty() ? std::string() : w.lex.components.back();
  if (!hasWildcards(last)) {
    DirEntry e;
    if (singleEntry(w, mask, e)) visit(e.name);
    return kDosOk;
  }
  // A search reads the directory afresh, as find-first did, and refreshes
  // the cache with what it saw.
  const std::string& dir = r.hostDir;
  const EntryVisitor onEntry = [&](std::string_view name, Kind kind) {
    if (!matchesDosPattern(name, last)) return;
    if (kind == Kind::kUnknown) kind = kindOnDisk(joinHost(dir, std::string(name)));
    if (attributesMatch(attributesOfKind(kind, name), mask)) visit(name);
  };
  return relist(dir, &onEntry) != nullptr ? kDosOk : kDosPathNotFound;
}

bool regularFileExists(std::string_view dosPath) {
  const size_t hit = hitInRememberedDir(dosPath);
  if (hit != Listing::npos) return fs().memoListing->kindAt(hit) == Kind::kFile;
  const ResolvedPath r = resolvePath(dosPath);
  if (r.error != 0 || r.leaf.empty()) return false;
  return r.nulDevice || (r.exists && r.regularFile);
}

std::vector<DirEntry> findAll(std::string_view dosPattern, uint8_t mask) {
  std::vector<DirEntry> out;
  Walk w = walk(dosPattern);
  const ResolvedPath& r = w.result;
  if (r.error != 0) return out;
  const std::string last = w.lex.components.empty() ? std::string() : w.lex.components.back();
  if (!hasWildcards(last)) {
    DirEntry e;
    if (singleEntry(w, mask, e)) out.push_back(std::move(e));
    return out;
  }
  std::vector<std::string> names;
  const EntryVisitor collect = [&](std::string_view name, Kind) {
    if (matchesDosPattern(name, last)) names.emplace_back(name);
  };
  if (relist(r.hostDir, &collect) == nullptr) return out;
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    DirEntry e;
    if (entryOf(joinHost(r.hostDir, name), name, e) && attributesMatch(e.attributes, mask)) {
      out.push_back(std::move(e));
    }
  }
  return out;
}

uint16_t findFirst(std::string_view dosPattern, uint8_t mask, DirEntry& found) {
  Walk w = walk(dosPattern);
  if (w.result.error != 0) return w.result.error;
  const bool pattern = !w.lex.components.empty() && hasWildcards(w.lex.components.back());
  if (!pattern) return singleEntry(w, mask, found) ? kDosOk : kDosFileNotFound;
  std::vector<DirEntry> all = findAll(dosPattern, mask);
  if (all.empty()) return kDosNoMoreFiles;
  found = std::move(all.front());
  return kDosOk;
}

HostFile::~HostFile() {
  if (fd_ >= 0) ::close(fd_);
}

HostFile::HostFile(HostFile&& other) noexcept
    : fd_(other.fd_),
      writable_(other.writable_),
      regular_(other.regular_),
      sizeAtOpen_(other.sizeAtOpen_),
      hostPath_(std::move(other.hostPath_)) {
  other.fd_ = -1;
}

HostFile& HostFile::operator=(HostFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    writable_ = other.writable_;
    regular_ = other.regular_;
    sizeAtOpen_ = other.sizeAtOpen_;
    hostPath_ = std::move(other.hostPath_);
    other.fd_ = -1;
  }
  return *this;
}

namespace {

// The checks and settings after an open(): a directory, a FIFO or a socket
// is refused (DOS refused to open a directory as a file).
bool acceptOpened(int fd, int flags, struct stat& st) {
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
    ::close(fd);
    return false;
  }
  // Linux ignores O_NONBLOCK for the reads and writes of regular files; a
  // device keeps it no longer. F_SETFL takes the status flags whole: the
  // open's own, without O_NONBLOCK.
  if (!S_ISREG(st.st_mode)) fcntl(fd, F_SETFL, flags);
  return true;
}

}  // namespace

uint16_t openExisting(std::string_view dosPath, uint8_t dosMode, HostFile& out) {
  closeHostFile(out);
  bool writable = false;
  const int flags = accessFlags(dosMode, writable);
  struct stat st;
  // A name of the remembered directory: its host path is spelt straight into
  // the handle's text, which keeps its room from one open to the next. When
  // the file is gone the full way below forgets the name and looks again.
  const size_t hit = hitInRememberedDir(dosPath);
  if (hit != Listing::npos) {
    const FsState& s = fs();
    out.hostPath_.assign(s.memoHostDir);
    if (!out.hostPath_.empty() && out.hostPath_.back() != '/') out.hostPath_ += '/';
    out.hostPath_ += s.memoListing->nameAt(hit);
    // O_NONBLOCK keeps a FIFO of a message file's name from stopping the
    // run in open().
    const int fd = robustOpen(out.hostPath_, flags | O_NONBLOCK, 0);
    if (fd >= 0) {
      if (!acceptOpened(fd, flags, st)) return kDosAccessDenied;
      out.fd_ = fd;
      out.writable_ = writable;
      out.regular_ = S_ISREG(st.st_mode);
      out.sizeAtOpen_ = static_cast<int64_t>(st.st_size);
      return kDosOk;
    }
    if (errno != ENOENT) return dosErrorFromErrno(errno, ErrnoContext::kOpen);
  }
  ResolvedPath r = resolvePath(dosPath);
  if (r.error != 0) return r.error;
  if (!r.exists || r.leaf.empty()) return r.leaf.empty() ? kDosAccessDenied : kDosFileNotFound;
  std::string path = r.nulDevice ? std::string("/dev/null") : r.hostPath;
  int fd = robustOpen(path, flags | O_NONBLOCK, 0);
  if (fd < 0 && errno == ENOENT && !r.nulDevice) {
    // The listing held a name another program has removed since: forget
    // it and look once more (the file may be there in another case).
    forgetName(r.hostDir, r.leaf);
    r = resolvePath(dosPath);
    if (r.error != 0) return r.error;
    if (!r.exists || r.nulDevice) return kDosFileNotFound;
    path = r.hostPath;
    fd = robustOpen(path, flags | O_NONBLOCK, 0);
    if (fd < 0 && errno == ENOENT) forgetName(r.hostDir, r.leaf);
  }
  if (fd < 0) return dosErrorFromErrno(errno, ErrnoContext::kOpen);
  if (!acceptOpened(fd, flags, st)) return kDosAccessDenied;
  out.fd_ = fd;
  out.writable_ = writable;
  out.regular_ = S_ISREG(st.st_mode);
  out.sizeAtOpen_ = static_cast<int64_t>(st.st_size);
  out.hostPath_ = std::move(path);
  return kDosOk;
}

uint16_t createFileTruncated(std::string_view dosPath, HostFile& out) {
  closeHostFile(out);
  ResolvedPath r = resolvePath(dosPath);
  if (r.error != 0) return r.error;
  if (r.leaf.empty()) return kDosAccessDenied;
  std::string path = r.nulDevice ? std::string("/dev/null") : r.hostPath;
  CacheUpdate update(r.hostDir);
  int fd = robustOpen(path, O_RDWR | O_CREAT | O_NONBLOCK | (r.nulDevice ? 0 : O_TRUNC), 0666);
  if (fd < 0) {
    int saved = errno;
    update.unchanged();
    return dosErrorFromErrno(saved, ErrnoContext::kOpen);
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
    ::close(fd);
    update.unchanged();
    return kDosAccessDenied;
  }
  if (!S_ISREG(st.st_mode)) fcntl(fd, F_SETFL, O_RDWR);  // the status flags without O_NONBLOCK
  if (r.exists) {
    update.unchanged();
  } else {
    update.added(r.leaf, kindOfStat(st));
  }
  out.fd_ = fd;
  out.writable_ = true;
  out.regular_ = S_ISREG(st.st_mode);
  out.sizeAtOpen_ = r.nulDevice ? 0 : static_cast<int64_t>(st.st_size);
  out.hostPath_ = path;
  return kDosOk;
}

uint16_t closeHostFile(HostFile& file) {
  if (file.fd_ < 0) return kDosInvalidHandle;
  int fd = file.fd_;
  file.fd_ = -1;
  file.writable_ = false;
  // Never repeated after EINTR: on Linux the descriptor is gone already and
  // its number may belong to another open by now.
  if (::close(fd) != 0 && errno != EINTR) return dosErrorFromErrno(errno, ErrnoContext::kWrite);
  return kDosOk;
}

uint16_t readAt(HostFile& file, int64_t offset, void* buffer, size_t count,
                size_t& transferred) {
  transferred = 0;
  if (!file.isOpen()) return kDosInvalidHandle;
  if (offset < 0) return kDosInvalidParameter;
  auto* p = static_cast<char*>(buffer);
  while (transferred < count) {
    ssize_t n = pread(file.descriptor(), p + transferred, count - transferred,
                      static_cast<off_t>(offset + static_cast<int64_t>(transferred)));
    if (n < 0) {
      if (errno == EINTR) continue;
      return dosErrorFromErrno(errno, ErrnoContext::kRead);
    }
    if (n == 0) break;  // the end of the file: a short count, not an error
    transferred += static_cast<size_t>(n);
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
    ssize_t n = pwrite(file.descriptor(), p + transferred, count - transferred,
                       static_cast<off_t>(offset + static_cast<int64_t>(transferred)));
    if (n < 0) {
      if (errno == EINTR) continue;
      // A full disk was a short count under DOS; the caller's
      // "written < asked" check reports it.
      if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) return kDosOk;
      return dosErrorFromErrno(errno, ErrnoContext::kWrite);
    }
    if (n == 0) break;
    transferred += static_cast<size_t>(n);
  }
  return kDosOk;
}

uint16_t sizeOf(HostFile& file, int64_t& size) {
  size = 0;
  if (!file.isOpen()) return kDosInvalidHandle;
  struct stat st;
  if (fstat(file.descriptor(), &st) != 0) return dosErrorFromErrno(errno, ErrnoContext::kRead);
  size = static_cast<int64_t>(st.st_size);
  return kDosOk;
}

uint16_t truncateAt(HostFile& file, int64_t size) {
  if (!file.isOpen()) return kDosInvalidHandle;
  if (size < 0) return kDosInvalidParameter;
  if (!file.writable()) return kDosAccessDenied;
  int rc;
  do {
    rc = ftruncate(file.descriptor(), static_cast<off_t>(size));
  } while (rc != 0 && errno == EINTR);
  return rc == 0 ? kDosOk : dosErrorFromErrno(errno, ErrnoContext::kWrite);
}

// ---- 5. Byte-range locks --------------------------------------------------

namespace {

uint16_t ofdLock(HostFile& file, short type, uint32_t offset, uint32_t length) {
  if (!file.isOpen()) return kDosInvalidHandle;
  if (length == 0) return kDosOk;  // l_len 0 would mean "to the end of all files"
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(length);
  fl.l_pid = 0;  // required for open-file-description locks
  int rc;
  do {
    rc = fcntl(file.descriptor(), F_OFD_SETLK, &fl);
  } while (rc != 0 && errno == EINTR);
  return rc == 0 ? kDosOk : dosErrorFromErrno(errno, ErrnoContext::kLock);
}

}  // namespace

uint16_t lockRange(HostFile& file, uint32_t offset, uint32_t length) {
  return ofdLock(file, file.writable() ? F_WRLCK : F_RDLCK, offset, length);
}

uint16_t unlockRange(HostFile& file, uint32_t offset, uint32_t length) {
  return ofdLock(file, F_UNLCK, offset, length);
}

// ---- 6. Names, temporary names, sleeping ----------------------------------

uint16_t removeFile(std::string_view dosPath) {
  ResolvedPath r = resolvePath(dosPath);
  if (r.error != 0) return r.error;
  if (!r.exists) return kDosFileNotFound;
  if (r.nulDevice || r.leaf.empty()) return kDosAccessDenied;
  struct stat st;
  if (lstat(r.hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return kDosAccessDenied;
  CacheUpdate update(r.hostDir);
  if (unlink(r.hostPath.c_str()) != 0) {
    int saved = errno;
    update.unchanged();
    return dosErrorFromErrno(saved, ErrnoContext::kRenameOrDelete);
  }
  update.removed(r.leaf);
  return kDosOk;
}

uint16_t renameEntry(std::string_view fromDosPath, std::string_view toDosPath) {
  ResolvedPath from = resolvePath(fromDosPath);
  if (from.error != 0) return from.error;
  if (!from.exists) return kDosFileNotFound;
  if (from.nulDevice || from.leaf.empty()) return kDosAccessDenied;
  ResolvedPath to = resolvePath(toDosPath);
  if (to.error != 0) return to.error;
  if (to.leaf.empty() || to.nulDevice) return kDosAccessDenied;
  if (to.exists && to.hostPath != from.hostPath) {
    // The listing is trusted, but a refusal is worth one look at the disk:
    // another program may have removed the target since.
    struct stat st;
    if (lstat(to.hostPath.c_str(), &st) == 0 || errno != ENOENT) return kDosAccessDenied;
    forgetName(to.hostDir, to.leaf);
    to = resolvePath(toDosPath);
    if (to.error != 0) return to.error;
    if (to.leaf.empty() || to.nulDevice) return kDosAccessDenied;
  }
  if (to.exists) return to.hostPath == from.hostPath ? kDosOk : kDosAccessDenied;
  CacheUpdate fromUpdate(from.hostDir);
  std::optional<CacheUpdate> toUpdate;
  if (to.hostDir != from.hostDir) toUpdate.emplace(to.hostDir);
  int rc = renameat2(AT_FDCWD, from.hostPath.c_str(), AT_FDCWD, to.hostPath.c_str(),
                     RENAME_NOREPLACE);
  if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
    // A file system without RENAME_NOREPLACE; the target was checked above.
    rc = ::rename(from.hostPath.c_str(), to.hostPath.c_str());
  }
  if (rc != 0) {
    int saved = errno;
    fromUpdate.unchanged();
    if (toUpdate) toUpdate->unchanged();
    return dosErrorFromErrno(saved, ErrnoContext::kRenameOrDelete);
  }
  if (toUpdate) {
    fromUpdate.removed(from.leaf);
    toUpdate->added(to.leaf, from.regularFile ? Kind::kFile : Kind::kUnknown);
  } else {
    fromUpdate.renamed(from.leaf, to.leaf);
  }
  return kDosOk;
}

uint16_t makeDirectory(std::string_view dosPath) {
  ResolvedPath r = resolvePath(dosPath);
  if (r.error != 0) return r.error;
  if (r.exists || r.leaf.empty()) return kDosAccessDenied;
  CacheUpdate update(r.hostDir);
  if (mkdir(r.hostPath.c_str(), 0777) != 0) {
    int saved = errno;
    update.unchanged();
    return dosErrorFromErrno(saved, ErrnoContext::kMakeDirectory);
  }
  update.added(r.leaf, Kind::kDirectory);
  return kDosOk;
}

uint16_t reserveTempName(std::string_view dosDirectory, std::string& name) {
  name.clear();
  ResolvedPath r = resolvePath(dosDirectory);
  if (r.error != 0) return r.error;
  if (!r.exists || r.nulDevice) return kDosPathNotFound;
  const std::string dir = r.hostPath;
  if (!directoryTime(dir)) return kDosPathNotFound;
  FsState& s = fs();
  if (s.tempCounter == 0) {
    auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    s.tempCounter = static_cast<uint32_t>(getpid()) * 2654435761u ^ static_cast<uint32_t>(now);
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (int attempt = 0; attempt < 1000; ++attempt) {
    uint32_t v = s.tempCounter;
    s.tempCounter = s.tempCounter * 1664525u + 1013904223u;
    std::string candidate(8, '0');
    for (int i = 7; i >= 0; --i) {
      candidate[static_cast<size_t>(i)] = kHex[v & 0xF];
      v >>= 4;
    }
    std::string existing;
    Lookup l = lookupName(dir, candidate, existing);
    if (l == Lookup::kNoDirectory) return kDosPathNotFound;
    if (l == Lookup::kFound) continue;
    std::string path = joinHost(dir, candidate);
    CacheUpdate update(dir);
    int fd = robustOpen(path, O_RDWR | O_CREAT | O_EXCL, 0666);
    if (fd < 0) {
      int saved = errno;
      update.unchanged();
      if (saved == EEXIST) continue;
      return dosErrorFromErrno(saved, ErrnoContext::kOpen);
    }
    ::close(fd);
    if (unlink(path.c_str()) != 0) {
      int saved = errno;
      update.added(candidate, Kind::kFile);
      return dosErrorFromErrno(saved, ErrnoContext::kRenameOrDelete);
    }
    update.unchanged();
    name = candidate;
    return kDosOk;
  }
  return kDosAccessDenied;
}

void sleepMilliseconds(uint32_t ms) {
  timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace norvask::platform
