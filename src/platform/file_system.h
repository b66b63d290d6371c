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
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/dos_fs.h"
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
  // its kind when `kind` is given. A hit costs no system call; a miss takes
  // in others' changes since the directory was listed, unless
  // `othersChecked` is false: then it answers what the listing holds.
  Lookup lookupName(const std::string& hostDir, std::string_view name, std::string& actual,
                    EntryKind* kind = nullptr, bool othersChecked = true);
  // Several names of one directory found as lookupName finds one, with one
  // look for others' changes however many are missing: `actual[i]` is the
  // name as on disk, empty when missing, `kinds[i]` its kind.
  Lookup lookupNames(const std::string& hostDir, std::span<const std::string_view> names,
                     std::vector<std::string>& actual, std::vector<EntryKind>& kinds);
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

  // Whether the directory is watched for others' changes (see "Our own
  // changes" in file_system.cpp).
  bool watched(const std::string& hostDir) const { return watchOf_.count(hostDir) != 0; }

 private:
  bool readListing(const std::string& hostDir, Listing& out, const EntryVisitor* visit);
  // The listing to search again after a name was not found: others' changes
  // taken in, the directory read again when they cannot be told exactly;
  // nullptr when the directory is gone.
  Listing* afterMiss(const std::string& hostDir);
  // The kind of a listed entry, settled by a stat when the listing does not
  // tell it.
  EntryKind kindAt(const std::string& hostDir, Listing& l, size_t hit);
  // Watches a directory before it is read, where the watch can be trusted.
  void watch(const std::string& hostDir);
  bool openWatchQueue();
  // Takes in the events waiting for every watched directory.
  void takeWatchEvents();
  void applyWatchEvent(const WatchEvent& event);
  // Ends the watching; the listings it kept true are read again on their
  // next miss.
  void stopWatching();
  void distrustWatchedListings();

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
  int watchQueue_ = -1;
  std::unordered_map<std::string, int> watchOf_;                   // directory -> its watch
  std::unordered_map<int, std::vector<std::string>> watchedDirs_;  // watch -> its directories
};

// Keeping the cache true across our own changes. Before the change it notes
// whether the listing still matches the directory; afterwards a matching
// listing takes the change in order (no new read, no sort), a stale one is
// dropped and read again when next needed.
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

// A DOS path resolved as resolvePath resolves it, but a last component the
// listing does not hold is missing without a look for others' changes: what
// we knew before the call.
ResolvedPath resolveAsListed(Env& env, std::string_view dosPath);

// Joins a host directory and a name with one '/'.
std::string joinHost(const std::string& dir, std::string_view name);

}  // namespace norvask::platform
