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

}  // namespace

FileSystem::FileSystem(SystemCalls& calls) : calls_(calls) {}

FileSystem::~FileSystem() { releaseHeldDirectory(); }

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
}

void FileSystem::clearCache() {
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
  if (fd <= 2) {
    // A closed standard stream must not become the held directory.
    int moved = -1;
    err = calls_.duplicate(fd, 3, moved);
    (void)calls_.close(fd);
    if (err != 0) return -1;
    fd = moved;
  }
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
  // The old listing goes first, so that two never take memory at once.
  cache_.erase(hostDir);
  cacheChanged();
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

Lookup FileSystem::lookupName(const std::string& hostDir, std::string_view name,
                              std::string& actual, EntryKind* kind) {
  Listing* l = listing(hostDir);
  if (l == nullptr) return Lookup::kNoDirectory;
  size_t hit = l->find(name);
  if (hit == Listing::npos) {
    std::optional<Timestamp> now = directoryTime(hostDir);
    if (!now) {
      dropListing(hostDir);
      return Lookup::kNoDirectory;
    }
    if (*now == l->mtime) return Lookup::kMissing;
    l = relist(hostDir, nullptr);
    if (l == nullptr) return Lookup::kNoDirectory;
    hit = l->find(name);
    if (hit == Listing::npos) return Lookup::kMissing;
  }
  actual = l->nameAt(hit);
  if (kind != nullptr) {
    if (l->kindAt(hit) == EntryKind::kUnknown) {
      l->setKindAt(hit, kindOnDisk(joinHost(hostDir, actual)));
      cacheChanged();
    }
    *kind = l->kindAt(hit);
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

namespace {

// The time of a listing after our own change: no directory has it, so the
// next miss reads the directory again. The time the change left could also
// hold another program's change made in the same tick of the clock, which
// the listing would then hide for the run.
constexpr Timestamp kTimeAfterOurChange{INT64_MIN, 0};

}  // namespace

CacheUpdate::CacheUpdate(FileSystem& fs, std::string hostDir) : fs_(fs), dir_(std::move(hostDir)) {
  Listing* l = fs_.cachedListing(dir_);
  if (l == nullptr) return;
  // A listing our own last change left is true but for others' entries,
  // which a miss reads afresh; it can take this change too.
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
  l->mtime = kTimeAfterOurChange;
}

std::string joinHost(const std::string& dir, std::string_view name) {
  std::string out = dir;
  if (!out.empty() && out.back() != '/') out += '/';
  out += name;
  return out;
}

}  // namespace norvask::platform
