#include "platform/file_system.h"

#include <cerrno>
#include <cstdint>

#include "platform/drive_map.h"

namespace norvask::platform {

namespace {

EntryKind kindOfStatus(const FileStatus& st) {
  if (st.kind == FileKind::kRegular) return EntryKind::kFile;
  if (st.kind == FileKind::kDirectory) return EntryKind::kDirectory;
  return EntryKind::kOther;
}

// A descriptor kept for the run moved above 0-2 (a closed standard stream
// must not become it); -1 when that fails.
int aboveStandardStreams(SystemCalls& calls, int fd) {
  if (fd > 2) return fd;
  int moved = -1;
  const int err = calls.duplicate(fd, 3, moved);
  (void)calls.close(fd);
  return err == 0 ? moved : -1;
}

// The time of a listing after our own change where no watch tells others'
// changes: no directory has it, so the next miss reads the directory again.
// The time the change left could also hold another program's change made
// in the same tick of the clock, which the listing would then hide for the
// run.
constexpr Timestamp kTimeAfterOurChange{INT64_MIN, 0};

// File systems on which every change reaches the kernel that watches: disk
// and memory file systems of this host (statfs f_type, linux/magic.h). A
// network file system (NFS, SMB, 9p, FUSE ...) does not report another
// host's changes, so its directories, and any of a type not named here,
// are not watched and keep the listing's time as their only check.
// Overlay mounts are named: the programs sharing the files reach them
// through the mount, as we do.
bool changesAreAllReported(int64_t type) {
  switch (static_cast<uint32_t>(type)) {
    case 0xEF53:      // ext2, ext3, ext4
    case 0x58465342:  // xfs
    case 0x9123683E:  // btrfs
    case 0x01021994:  // tmpfs
    case 0x858458F6:  // ramfs
    case 0xF2F52010:  // f2fs
    case 0x794C7630:  // overlay
    case 0x52654973:  // reiserfs
    case 0x3153464A:  // jfs
    case 0x4D44:      // vfat, msdos
    case 0x2011BAB0:  // exfat
    case 0x5346544E:  // ntfs (the kernel's driver)
    case 0x482B:      // hfsplus
    case 0xCA451A4E:  // bcachefs
    case 0x3434:      // nilfs2
    case 0x2FC12FC1:  // zfs
      return true;
    default:
      return false;
  }
}

}  // namespace

FileSystem::FileSystem(SystemCalls& calls) : calls_(calls) {}

FileSystem::~FileSystem() {
  releaseHeldDirectory();
  stopWatching();
}

const DriveMap& FileSystem::driveMap() {
  if (!mapLoaded_) {
    std::optional<std::string> text = calls_.environment(kDrivesVariable);
    setDriveMap(text ? DriveMap::parse(*text) : DriveMap());
  }
  return map_;
}

const DriveMap& FileSystem::physicalMap() {
  (void)driveMap();
  return physicalMap_;
}

void FileSystem::setDriveMap(DriveMap map) {
  map_ = std::move(map);
  physicalMap_ = DriveMap();
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::string* dir = map_.hostDir(letter);
    if (dir == nullptr) continue;
    std::string real;
    physicalMap_.set(letter, calls_.realPath(*dir, real) == 0 ? real : *dir);
  }
  mapLoaded_ = true;
  clearCache();
  // The queue of the watches is made with the map, before any directory
  // is read (and so before the program's first file takes a descriptor).
  (void)openWatchQueue();
}

void FileSystem::clearCache() {
  // The watches stay: each still tells of its directory.
  releaseHeldDirectory();
  cache_.clear();
  cacheChanged();
}

int FileSystem::heldDirectory(const std::string& hostDir) {
  if (heldFd_ >= 0 && heldDir_ == hostDir) return heldFd_;
  releaseHeldDirectory();
  int fd = -1;
  int err;
  do {
    err = calls_.openDirectory(hostDir, fd);
  } while (err == EINTR);
  if (err != 0) return -1;
  fd = aboveStandardStreams(calls_, fd);
  if (fd < 0) return -1;
  heldFd_ = fd;
  heldDir_ = hostDir;
  return heldFd_;
}

void FileSystem::releaseHeldDirectory() {
  if (heldFd_ >= 0) (void)calls_.close(heldFd_);
  heldFd_ = -1;
  heldDir_.clear();
}

std::string FileSystem::workingDirectory() {
  std::string cwd;
  if (calls_.workingDirectory(cwd) != 0) return "/";
  return cwd;
}

std::optional<Timestamp> FileSystem::directoryTime(const std::string& hostDir) {
  FileStatus st;
  if (calls_.stat(hostDir, st) != 0 || st.kind != FileKind::kDirectory) return std::nullopt;
  return st.modified;
}

EntryKind FileSystem::kindOnDisk(const std::string& hostPath) {
  FileStatus st;
  if (calls_.stat(hostPath, st) != 0) return EntryKind::kOther;  // dangling, or gone
  return kindOfStatus(st);
}

bool FileSystem::readListing(const std::string& hostDir, Listing& out, const EntryVisitor* visit) {
  ++directoryReads_;
  const DirectoryVisitor onEntry = [&](std::string_view name, EntryKind kind) {
    out.append(name, kind);
    if (visit != nullptr) (*visit)(name, kind);
  };
  if (calls_.readDirectory(hostDir, onEntry, out.mtime) != 0) return false;
  out.sortAppended();
  return true;
}

Listing* FileSystem::relist(const std::string& hostDir, const EntryVisitor* visit) {
  // Events waiting are taken in first: those of this directory are then
  // the ones after the read began, which the read may or may not have seen.
  takeWatchEvents();
  // The old listing goes first, so that two never take memory at once.
  cache_.erase(hostDir);
  cacheChanged();
  watch(hostDir);
  Listing l;
  if (!readListing(hostDir, l, visit)) return nullptr;
  return &cache_.emplace(hostDir, std::move(l)).first->second;
}

Listing* FileSystem::listing(const std::string& hostDir) {
  auto it = cache_.find(hostDir);
  if (it != cache_.end()) return &it->second;
  return relist(hostDir, nullptr);
}

Listing* FileSystem::cachedListing(const std::string& hostDir) {
  auto it = cache_.find(hostDir);
  return it == cache_.end() ? nullptr : &it->second;
}

Listing* FileSystem::afterMiss(const std::string& hostDir) {
  takeWatchEvents();
  Listing* l = cachedListing(hostDir);
  std::optional<Timestamp> now = directoryTime(hostDir);
  if (!now) {
    dropListing(hostDir);
    return nullptr;
  }
  if (l != nullptr && *now == l->mtime) return l;
  return relist(hostDir, nullptr);
}

EntryKind FileSystem::kindAt(const std::string& hostDir, Listing& l, size_t hit) {
  if (l.kindAt(hit) == EntryKind::kUnknown) {
    l.setKindAt(hit, kindOnDisk(joinHost(hostDir, l.nameAt(hit))));
    cacheChanged();
  }
  return l.kindAt(hit);
}

Lookup FileSystem::lookupName(const std::string& hostDir, std::string_view name,
                              std::string& actual, EntryKind* kind, bool othersChecked) {
  Listing* l = listing(hostDir);
  if (l == nullptr) return Lookup::kNoDirectory;
  size_t hit = l->find(name);
  if (hit == Listing::npos) {
    if (!othersChecked) return Lookup::kMissing;
    l = afterMiss(hostDir);
    if (l == nullptr) return Lookup::kNoDirectory;
    hit = l->find(name);
    if (hit == Listing::npos) return Lookup::kMissing;
  }
  actual = l->nameAt(hit);
  if (kind != nullptr) *kind = kindAt(hostDir, *l, hit);
  return Lookup::kFound;
}

Lookup FileSystem::lookupNames(const std::string& hostDir, std::span<const std::string_view> names,
                               std::vector<std::string>& actual, std::vector<EntryKind>& kinds) {
  actual.assign(names.size(), std::string());
  kinds.assign(names.size(), EntryKind::kUnknown);
  Listing* l = listing(hostDir);
  if (l == nullptr) return Lookup::kNoDirectory;
  std::vector<size_t> hits(names.size());
  bool missing = false;
  for (size_t i = 0; i < names.size(); ++i) {
    hits[i] = l->find(names[i]);
    missing = missing || hits[i] == Listing::npos;
  }
  if (missing) {
    // One look for all: the listing may be another one afterwards.
    l = afterMiss(hostDir);
    if (l == nullptr) return Lookup::kNoDirectory;
    for (size_t i = 0; i < names.size(); ++i) hits[i] = l->find(names[i]);
  }
  for (size_t i = 0; i < names.size(); ++i) {
    if (hits[i] == Listing::npos) continue;
    actual[i] = l->nameAt(hits[i]);
    kinds[i] = kindAt(hostDir, *l, hits[i]);
  }
  return Lookup::kFound;
}

void FileSystem::forgetName(const std::string& hostDir, std::string_view name) {
  if (Listing* l = cachedListing(hostDir)) (void)l->drop(name);
  cacheChanged();
}

void FileSystem::dropListing(const std::string& hostDir) {
  cache_.erase(hostDir);
  cacheChanged();
}

// ---- Our own changes and others' ---------------------------------------------
//
// A change we make goes into the listing at once, in order. What it cannot
// tell is whether another program changed the directory in the same tick
// of the directory's clock: the time then says nothing. A directory of a
// file system that reports every change (changesAreAllReported) is watched
// before it is read (inotify); on a miss the events waiting are taken in,
// each exactly: a name made or renamed in is inserted, one deleted or
// renamed away dropped, in the order they came. Our own changes come back
// among them and change nothing; for every name the last event decides, so
// the listing ends as the directory is whatever came first. The time after
// our change is then the listing's time, and a miss reads the directory
// again only when the time moved on from it: when another program changed
// it since. A lost event (the queue overflowed, it cannot be read) makes
// the watched listings untrusted as an unwatched one is: an unwatched
// listing takes our changes with kTimeAfterOurChange, so that its next miss
// reads the directory again (another program's name is never hidden).

void FileSystem::watch(const std::string& hostDir) {
  if (watched(hostDir)) return;
  int64_t type = 0;
  if (calls_.fileSystemType(hostDir, type) != 0 || !changesAreAllReported(type)) return;
  if (!openWatchQueue()) return;
  int wd = -1;
  // No watch (the watch limit, a file system without watches): the
  // directory keeps its time as its only check.
  if (calls_.watchDirectory(watchQueue_, hostDir, wd) != 0) return;
  watchOf_[hostDir] = wd;
  watchedDirs_[wd].push_back(hostDir);
}

bool FileSystem::openWatchQueue() {
  if (watchQueue_ >= 0) return true;
  int fd = -1;
  if (calls_.watchQueue(fd) != 0) return false;
  watchQueue_ = aboveStandardStreams(calls_, fd);
  return watchQueue_ >= 0;
}

void FileSystem::takeWatchEvents() {
  if (watchQueue_ < 0 || watchOf_.empty()) return;
  const WatchEventVisitor apply = [this](const WatchEvent& event) { applyWatchEvent(event); };
  for (;;) {
    const int err = calls_.readWatchEvents(watchQueue_, apply);
    if (err == 0 || err == EINTR) continue;
    if (err != EAGAIN) stopWatching();  // events may be lost
    return;
  }
}

void FileSystem::applyWatchEvent(const WatchEvent& event) {
  if (event.kind == WatchEventKind::kOverflow) {
    distrustWatchedListings();
    return;
  }
  auto it = watchedDirs_.find(event.watch);
  if (it == watchedDirs_.end()) return;
  if (event.kind == WatchEventKind::kGone) {
    // The path may name another directory now, or none: read again when
    // next needed, with a new watch.
    for (const std::string& dir : it->second) {
      watchOf_.erase(dir);
      dropListing(dir);
    }
    watchedDirs_.erase(it);
    return;
  }
  const EntryKind kind = event.directory ? EntryKind::kDirectory : EntryKind::kUnknown;
  for (const std::string& dir : it->second) {
    Listing* l = cachedListing(dir);
    if (l == nullptr) continue;
    if (event.kind == WatchEventKind::kRemoved) {
      if (l->findExact(event.name) == Listing::npos) continue;
      (void)l->drop(event.name);
      cacheChanged();
      continue;
    }
    const size_t at = l->findExact(event.name);
    if (at != Listing::npos) {
      // Made where nothing was (ours, listed already): the kind listed
      // holds when it agrees with the event. An entry renamed in may have
      // replaced one of another kind.
      const EntryKind listed = l->kindAt(at);
      const bool agrees = event.kind == WatchEventKind::kCreated &&
                          (listed == EntryKind::kDirectory) == event.directory;
      if (agrees || listed == kind) continue;
      l->setKindAt(at, kind);
    } else {
      l->insert(event.name, kind);
    }
    cacheChanged();
  }
}

void FileSystem::distrustWatchedListings() {
  for (const auto& [dir, wd] : watchOf_) {
    if (Listing* l = cachedListing(dir)) l->mtime = kTimeAfterOurChange;
  }
}

void FileSystem::stopWatching() {
  if (watchQueue_ < 0) return;
  distrustWatchedListings();
  (void)calls_.close(watchQueue_);
  watchQueue_ = -1;
  watchOf_.clear();
  watchedDirs_.clear();
}

CacheUpdate::CacheUpdate(FileSystem& fs, std::string hostDir) : fs_(fs), dir_(std::move(hostDir)) {
  Listing* l = fs_.cachedListing(dir_);
  if (l == nullptr) return;
  // A listing our own last change left untrusted is true but for others'
  // entries, which a miss reads afresh; it can take this change too.
  if (l->mtime == kTimeAfterOurChange) {
    fresh_ = true;
    return;
  }
  std::optional<Timestamp> now = fs_.directoryTime(dir_);
  fresh_ = now && *now == l->mtime;
}

void CacheUpdate::apply(const std::string& gone, const std::string& come, EntryKind kind) {
  Listing* l = fs_.cachedListing(dir_);
  if (l == nullptr) return;
  fs_.cacheChanged();
  std::optional<Timestamp> now = fs_.directoryTime(dir_);
  if (!fresh_ || !now) {
    fs_.dropListing(dir_);
    return;
  }
  if (!gone.empty()) {
    const EntryKind was = l->drop(gone);
    if (kind == EntryKind::kUnknown) kind = was;
  }
  if (!come.empty()) l->insert(come, kind);
  // Watched, others' changes come as events; the time is ours.
  const bool trusted = l->mtime != kTimeAfterOurChange && fs_.watched(dir_);
  l->mtime = trusted ? *now : kTimeAfterOurChange;
}

std::string joinHost(const std::string& dir, std::string_view name) {
  std::string out = dir;
  if (!out.empty() && out.back() != '/') out += '/';
  out += name;
  return out;
}

}  // namespace norvask::platform
