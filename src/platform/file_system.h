// The state of the DOS file system for one run: the seam to the kernel it
// calls through, the drive map, the listing cache and the remembered and
// held directory (see dos_fs.h for what they do). It is a member of the
// run's Env (env.h), and the functions of dos_fs.h work on the one of the
// Env they are given. main builds the one real Env of a run; a test builds
// its own over a seam of its own (a fault layer, a fake clock), with an
// empty cache and its own drive map.
//
// This header is the file system layer's own; the rest of the program uses
// dos_fs.h.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/drive_map.h"
#include "platform/listing.h"
#include "platform/system_calls.h"

namespace norvask::platform {

enum class Lookup { kFound, kMissing, kNoDirectory };

using EntryVisitor = std::function<void(std::string_view name, EntryKind kind)>;

class FileSystem {
 public:
  explicit FileSystem(SystemCalls& calls);
  ~FileSystem();
  FileSystem(const FileSystem&) = delete;
  FileSystem& operator=(const FileSystem&) = delete;

  SystemCalls& calls() { return calls_; }

  // The drive map, read from NORVASK_DRIVES through the seam on first use.
  const DriveMap& driveMap();
  // The same drives with symbolic links resolved (getcwd answers the
  // physical path of the working directory).
  const DriveMap& physicalMap();
  void setDriveMap(DriveMap map);
  void clearCache();
  uint64_t directoryReads() const { return directoryReads_; }

  // The working directory, "/" when it cannot be told.
  std::string workingDirectory();
  // A directory's modification time; nullopt when it is not a directory.
  std::optional<Timestamp> directoryTime(const std::string& hostDir);
  // The kind of an entry, a symbolic link judged by what it points to.
  EntryKind kindOnDisk(const std::string& hostPath);

  // The cached listing of a directory, read when missing; nullptr when the
  // directory cannot be read.
  Listing* listing(const std::string& hostDir);
  // Lists a directory afresh into the cache, handing each entry to `visit`
  // when one is given; nullptr when it cannot be read.
  Listing* relist(const std::string& hostDir, const EntryVisitor* visit);
  // Finds a name without regard to case, the exact name first, and tells
  // its kind when `kind` is given. A hit costs no system call; a miss
  // re-reads a directory another program has changed since it was listed.
  Lookup lookupName(const std::string& hostDir, std::string_view name, std::string& actual,
                    EntryKind* kind = nullptr);
  // A name the listing holds but the disk no longer has: forgotten, so
  // that the next lookup misses and lists the directory again.
  void forgetName(const std::string& hostDir, std::string_view name);
  // Drops a directory's listing.
  void dropListing(const std::string& hostDir);
  // Every change of the cache raises the generation: a remembered
  // directory of an older one is not used.
  void cacheChanged() { ++generation_; }
  uint64_t generation() const { return generation_; }
  Listing* cachedListing(const std::string& hostDir);

  // The directory of the last path resolved that names its drive and
  // starts at its root: its DOS text up to the last separator, its host
  // path and its listing, and the last name found there.
  struct RememberedDirectory {
    std::string dirText;
    std::string hostDir;
    const Listing* listing = nullptr;
    uint64_t generation = 0;
    std::string leaf;
    size_t hit = 0;
  };
  RememberedDirectory& remembered() { return remembered_; }

  // The directory held open for opening its names with openAt: the
  // descriptor of `hostDir`, which is opened now (and the one held before
  // closed) unless it is held already; -1 when it cannot be opened. It is
  // let go with the cache, and when a name that its listing holds is not
  // found through it (the directory may have been replaced since).
  int heldDirectory(const std::string& hostDir);
  void releaseHeldDirectory();

  // The counter behind temporary names.
  uint32_t& tempCounter() { return tempCounter_; }

 private:
  bool readListing(const std::string& hostDir, Listing& out, const EntryVisitor* visit);

  SystemCalls& calls_;
  bool mapLoaded_ = false;
  DriveMap map_;
  DriveMap physicalMap_;
  std::unordered_map<std::string, Listing> cache_;
  uint64_t generation_ = 0;
  RememberedDirectory remembered_;
  uint64_t directoryReads_ = 0;
  uint32_t tempCounter_ = 0;
  std::string heldDir_;
  int heldFd_ = -1;
};

// Keeping the cache true across our own changes. Before the change it notes
// whether the listing still matches the directory; afterwards a matching
// listing takes the change and the new time, a stale one is dropped and
// read again when next needed.
class CacheUpdate {
 public:
  CacheUpdate(FileSystem& fs, std::string hostDir);
  void added(const std::string& name, EntryKind kind) { apply({}, name, kind); }
  void removed(const std::string& name) { apply(name, {}, EntryKind::kUnknown); }
  void renamed(const std::string& from, const std::string& to) {
    apply(from, to, EntryKind::kUnknown);
  }
  void unchanged() { apply({}, {}, EntryKind::kUnknown); }

 private:
  // `kind` is the new entry's; kUnknown for a renamed one keeps the kind
  // the old name had.
  void apply(const std::string& gone, const std::string& come, EntryKind kind);

  FileSystem& fs_;
  std::string dir_;
  bool fresh_ = false;
};

// The entry of the remembered directory a DOS path names (a plain name in
// it, of known kind), Listing::npos when the path takes the full way.
size_t hitInRememberedDirectory(FileSystem& fs, std::string_view dosPath);

// Joins a host directory and a name with one '/'.
std::string joinHost(const std::string& dir, std::string_view name);

}  // namespace norvask::platform
