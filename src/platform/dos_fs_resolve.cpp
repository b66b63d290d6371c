// The DOS file system on Linux, part one: DOS paths resolved to host
// paths through the drive map and the listing cache, and directory searches
// (find-first) with DOS attributes. Open files, locks and changes of names
// are in host_file.cpp; the state both use is the FileSystem of
// file_system.h.

#include <algorithm>
#include <optional>

#include "platform/dos_error.h"
#include "platform/dos_fs.h"
#include "platform/dos_path.h"
#include "platform/env.h"
#include "platform/file_system.h"

namespace norvask::platform {

namespace {

// ---- Resolution -------------------------------------------------------------

// The drive that holds the working directory and the path below its root.
std::optional<char> driveOfWorkingDir(FileSystem& fs, const std::string& cwd, std::string& rest) {
  std::optional<char> drive = fs.driveMap().driveHolding(cwd, &rest);
  if (!drive) drive = fs.physicalMap().driveHolding(cwd, &rest);
  return drive;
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

// A path taken apart lexically: the host directory it starts from (a
// drive's directory or the host root) and the components below it.
struct LexicalPath {
  uint16_t error = 0;
  char unmappedDrive = 0;
  char drive = 0;                  // the drive it lies on, 0 for the host root
  bool usesWorkingDir = true;      // false for a path rooted on a named drive
  bool hostRoot = false;           // written in the host-root form
  bool trailingSeparator = false;  // the path ends in a separator
  std::string root;                // host directory of the drive, or "/"
  std::vector<std::string> components;
};

LexicalPath lexical(FileSystem& fs, std::string_view dosPath) {
  LexicalPath out;
  const DriveMap& map = fs.driveMap();
  // A zero byte would end the name early in the system call, so that
  // "17.MSG<NUL>X" would open (or empty) 17.MSG; no such name resolves.
  if (dosPath.find('\0') != std::string_view::npos) {
    out.error = kDosPathNotFound;
    return out;
  }
  DosPathParts parts = splitDosPath(dosPath);
  // Only a path that is not rooted on a named drive depends on the working
  // directory; "C:\FIDO\MAIL" asks no system call here.
  out.usesWorkingDir = (parts.drive == 0 || !parts.rooted) && !parts.hostRoot;
  std::string cwd = out.usesWorkingDir ? fs.workingDirectory() : std::string();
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
      if (driveOfWorkingDir(fs, cwd, rest) == parts.drive) base = splitHost(rest);
    }
  } else if (parts.hostRoot) {
    out.root = "/";
    out.hostRoot = true;
  } else {
    std::string rest;
    std::optional<char> current = driveOfWorkingDir(fs, cwd, rest);
    if (current) {
      out.drive = *current;
      out.root = *map.hostDir(*current);
      if (!parts.rooted) base = splitHost(rest);
    } else {
      out.root = "/";
      if (!parts.rooted) base = splitHost(cwd);
    }
  }
  out.trailingSeparator = parts.trailingSeparator;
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

Walk walk(FileSystem& fs, std::string_view dosPath, bool othersChecked = true) {
  Walk w;
  w.lex = lexical(fs, dosPath);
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
    if (fs.lookupName(dir, comps[i], actual) != Lookup::kFound) {
      r.error = kDosPathNotFound;
      w.failedDir = dosForm(w.lex, i + 1);
      return w;
    }
    dir = joinHost(dir, actual);
  }
  if (comps.empty()) {
    r.hostDir = dir;
    r.hostPath = dir;
    r.exists = fs.directoryTime(dir).has_value();
    if (!r.exists) {
      r.error = kDosPathNotFound;
      w.failedDir = dosForm(w.lex, 0);
    }
    return w;
  }
  r.hostDir = dir;
  const std::string& last = comps.back();
  std::string actual;
  EntryKind kind = EntryKind::kUnknown;
  Lookup found = hasWildcards(last) ? Lookup::kMissing
                                    : fs.lookupName(dir, last, actual, &kind, othersChecked);
  if (found == Lookup::kMissing && hasWildcards(last)) {
    // A pattern is never an entry; its directory must still exist. It is
    // not listed for that: the search that follows reads it afresh, and a
    // board is read once when its base is opened.
    const bool there = fs.cachedListing(dir) != nullptr || fs.directoryTime(dir).has_value();
    found = there ? Lookup::kMissing : Lookup::kNoDirectory;
  }
  if (found == Lookup::kNoDirectory) {
    r.error = kDosPathNotFound;
    w.failedDir = dosForm(w.lex, comps.size() - 1);
    return w;
  }
  if (found == Lookup::kFound && w.lex.trailingSeparator && kind != EntryKind::kDirectory) {
    // "C:\MAIL\1.MSG\" names a directory, which a file is not: DOS
    // answers "path not found", so such a name never reaches the file.
    r.error = kDosPathNotFound;
    w.failedDir = dosForm(w.lex, comps.size());
    return w;
  }
  if (found == Lookup::kFound) {
    r.leaf = actual;
    r.exists = true;
    r.regularFile = kind == EntryKind::kFile;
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
std::string displayForm(FileSystem& fs, const std::string& hostPath) {
  std::string rest;
  std::optional<char> drive = fs.driveMap().driveHolding(hostPath, &rest);
  if (!drive) return hostPath;
  std::string out = std::string(1, *drive) + ":\\";
  std::vector<std::string> parts = splitHost(rest);
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '\\';
    out += upperAscii(parts[i]);
  }
  return out;
}

// ---- Directory searches ---------------------------------------------------

uint8_t attributesOf(const FileStatus& st, const std::string& name) {
  uint8_t a = 0;
  if (st.kind == FileKind::kDirectory) {
    a |= kAttrDirectory;
  } else if (st.kind == FileKind::kRegular) {
    a |= kAttrArchive;
  } else {
    a |= kAttrSystem;
  }
  if (!st.ownerWritable) a |= kAttrReadOnly;
  if (!name.empty() && name.front() == '.') a |= kAttrHidden;
  return a;
}

bool entryOf(FileSystem& fs, const std::string& hostPath, const std::string& name, DirEntry& e) {
  SystemCalls& calls = fs.calls();
  FileStatus st;
  if (calls.stat(hostPath, st) != 0) {
    if (calls.lstat(hostPath, st) != 0) return false;
    e.attributes = kAttrSystem;  // a dangling link
  } else {
    e.attributes = attributesOf(st, name);
  }
  e.name = name;
  e.size = st.kind == FileKind::kDirectory ? 0 : st.size;
  return true;
}

}  // namespace

const DriveMap& driveMap(Env& env) { return env.fs().driveMap(); }

void setDriveMap(Env& env, DriveMap map) { env.fs().setDriveMap(std::move(map)); }

void clearDirectoryCache(Env& env) { env.fs().clearCache(); }

uint64_t directoryReadCount(Env& env) { return env.fs().directoryReads(); }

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
}  // namespace

size_t hitInRememberedDirectory(FileSystem& fs, std::string_view dosPath) {
  FileSystem::RememberedDirectory& s = fs.remembered();
  if (s.listing == nullptr || s.generation != fs.generation()) return Listing::npos;
  std::string_view dirText;
  const std::string_view leaf = plainLeaf(dosPath, dirText);
  if (leaf.empty() || dirText != s.dirText) return Listing::npos;
  const bool again = leaf == s.leaf;
  const size_t hit = again ? s.hit : s.listing->find(leaf, s.hit);
  if (hit == Listing::npos || s.listing->kindAt(hit) == EntryKind::kUnknown) return Listing::npos;
  if (!again) {
    s.leaf.assign(leaf);
    s.hit = hit;
  }
  return hit;
}

namespace {

std::optional<ResolvedPath> resolveInRememberedDir(FileSystem& fs, std::string_view dosPath) {
  const size_t hit = hitInRememberedDirectory(fs, dosPath);
  if (hit == Listing::npos) return std::nullopt;
  const FileSystem::RememberedDirectory& s = fs.remembered();
  ResolvedPath r;
  r.hostDir = s.hostDir;
  r.leaf = s.listing->nameAt(hit);
  r.hostPath = joinHost(r.hostDir, r.leaf);
  r.exists = true;
  r.regularFile = s.listing->kindAt(hit) == EntryKind::kFile;
  return r;
}

void rememberDirectory(FileSystem& fs, const Walk& w, std::string_view dosPath) {
  FileSystem::RememberedDirectory& s = fs.remembered();
  s.listing = nullptr;
  if (w.result.error != 0 || w.lex.usesWorkingDir) return;
  std::string_view dirText;
  if (plainLeaf(dosPath, dirText).empty()) return;
  const Listing* l = fs.cachedListing(w.result.hostDir);
  if (l == nullptr) return;
  s.dirText.assign(dirText);
  s.hostDir = w.result.hostDir;
  s.listing = l;
  s.generation = fs.generation();
  s.leaf.clear();
}

}  // namespace

ResolvedPath resolvePath(Env& env, std::string_view dosPath) {
  FileSystem& fs = env.fs();
  if (std::optional<ResolvedPath> quick = resolveInRememberedDir(fs, dosPath))
    return std::move(*quick);
  Walk w = walk(fs, dosPath);
  rememberDirectory(fs, w, dosPath);
  return std::move(w.result);
}

ResolvedPath resolveAsListed(Env& env, std::string_view dosPath) {
  return std::move(walk(env.fs(), dosPath, false).result);
}

std::string displayPath(Env& env, std::string_view hostPath) {
  return displayForm(env.fs(), std::string(hostPath));
}

std::string fullPath(Env& env, std::string_view dosPath) {
  LexicalPath lex = lexical(env.fs(), dosPath);
  if (lex.error != 0) return {};
  if (lex.drive != 0) return dosForm(lex, lex.components.size());
  const std::string host = dosForm(lex, lex.components.size());
  const std::string shown = displayForm(env.fs(), host);
  // A path written in the host-root form keeps it outside every drive
  // ("//home/x"), so that it still means this file when the working
  // directory lies on a drive.
  return lex.hostRoot && shown == host ? "/" + host : shown;
}

uint16_t writeAccess(Env& env, std::string_view dosPath) {
  const ResolvedPath r = resolvePath(env, dosPath);
  if (r.error != 0) return r.error;
  if (!r.exists) return kDosFileNotFound;
  if (r.nulDevice) return kDosOk;
  return dosErrorFromErrno(env.calls().writeAccess(r.hostPath, !r.regularFile),
                           ErrnoContext::kOpen);
}

std::string explainPath(Env& env, std::string_view dosPath) {
  FileSystem& fs = env.fs();
  Walk w = walk(fs, dosPath);
  const ResolvedPath& r = w.result;
  if (r.unmappedDrive != 0) {
    return std::string("drive ") + r.unmappedDrive + ": is not mapped (" + kDrivesVariable + "=" +
           fs.driveMap().describe() + ")";
  }
  if (r.error != 0 && w.lex.drive != 0 && !fs.directoryTime(w.lex.root)) {
    return std::string("drive ") + w.lex.drive + ": is mapped to " + w.lex.root +
           ", which is not an existing directory";
  }
  if (r.error != 0) {
    // The first component on the way that is no directory: an entry of
    // another kind there is said as such, not as a missing directory.
    std::string dir = w.lex.root;
    for (size_t k = 0; k < w.lex.components.size(); ++k) {
      std::string actual;
      EntryKind kind = EntryKind::kUnknown;
      if (fs.lookupName(dir, w.lex.components[k], actual, &kind) != Lookup::kFound) break;
      dir = joinHost(dir, actual);
      if (fs.directoryTime(dir)) continue;
      return dosForm(w.lex, k + 1) +
             (kind == EntryKind::kFile ? " is a file, not a directory" : " is not a directory") +
             " (host " + dir + ")";
    }
    std::string where = w.lex.drive != 0
                            ? std::string(" (drive ") + w.lex.drive + ": is " + w.lex.root + ")"
                            : std::string();
    return "directory " + w.failedDir + " does not exist" + where;
  }
  if (!r.exists) {
    return displayForm(fs, r.hostPath) + " does not exist (host " + r.hostPath + ")";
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
uint8_t attributesOfKind(EntryKind kind, std::string_view name) {
  uint8_t a = kind == EntryKind::kDirectory ? kAttrDirectory
              : kind == EntryKind::kFile    ? kAttrArchive
                                            : kAttrSystem;
  if (!name.empty() && name.front() == '.') a |= kAttrHidden;
  return a;
}

// The one entry a name without wildcards stands for, when it matches.
bool singleEntry(FileSystem& fs, const Walk& w, uint8_t mask, DirEntry& e) {
  const ResolvedPath& r = w.result;
  if (r.error != 0 || w.lex.components.empty()) return false;
  if (r.nulDevice) {
    e = DirEntry{upperAscii(w.lex.components.back()), 0, 0};
    return attributesMatch(0, mask);
  }
  return r.exists && entryOf(fs, r.hostPath, r.leaf, e) && attributesMatch(e.attributes, mask);
}

}  // namespace

uint16_t visitDirectory(Env& env, std::string_view dosPattern, uint8_t mask,
                        const std::function<void(std::string_view name)>& visit) {
  FileSystem& fs = env.fs();
  Walk w = walk(fs, dosPattern);
  const ResolvedPath& r = w.result;
  if (r.error != 0) return r.error;
  const std::string last = w.lex.components.empty() ? std::string() : w.lex.components.back();
  if (!hasWildcards(last)) {
    DirEntry e;
    if (singleEntry(fs, w, mask, e)) visit(e.name);
    return kDosOk;
  }
  // A search reads the directory afresh, as find-first did, and refreshes
  // the cache with what it saw.
  const std::string& dir = r.hostDir;
  const EntryVisitor onEntry = [&](std::string_view name, EntryKind kind) {
    if (!matchesDosPattern(name, last)) return;
    if (kind == EntryKind::kUnknown) kind = fs.kindOnDisk(joinHost(dir, name));
    if (attributesMatch(attributesOfKind(kind, name), mask)) visit(name);
  };
  return fs.relist(dir, &onEntry) != nullptr ? kDosOk : kDosPathNotFound;
}

bool regularFileExists(Env& env, std::string_view dosPath) {
  const size_t hit = hitInRememberedDirectory(env.fs(), dosPath);
  if (hit != Listing::npos) return env.fs().remembered().listing->kindAt(hit) == EntryKind::kFile;
  const ResolvedPath r = resolvePath(env, dosPath);
  if (r.error != 0 || r.leaf.empty()) return false;
  return r.nulDevice || (r.exists && r.regularFile);
}

std::vector<bool> regularFilesExist(Env& env, std::span<const std::string> dosPaths) {
  std::vector<bool> out(dosPaths.size(), false);
  FileSystem& fs = env.fs();
  std::string_view dirText;
  std::vector<std::string_view> leaves;
  for (const std::string& path : dosPaths) {
    std::string_view text;
    const std::string_view leaf = plainLeaf(path, text);
    if (leaf.empty() || (!leaves.empty() && text != dirText)) break;
    dirText = text;
    leaves.push_back(leaf);
  }
  if (leaves.size() != dosPaths.size() || leaves.empty()) {
    for (size_t i = 0; i < dosPaths.size(); ++i) out[i] = regularFileExists(env, dosPaths[i]);
    return out;
  }
  // The directory is resolved with the first name, as the listing holds it;
  // the one look for others' changes is lookupNames'.
  const Walk w = walk(fs, dosPaths.front(), false);
  if (w.result.error != 0) return out;
  std::vector<std::string> actual;
  std::vector<EntryKind> kinds;
  if (fs.lookupNames(w.result.hostDir, leaves, actual, kinds) != Lookup::kFound) return out;
  for (size_t i = 0; i < leaves.size(); ++i) {
    out[i] = actual[i].empty() ? isNulDeviceName(leaves[i]) : kinds[i] == EntryKind::kFile;
  }
  return out;
}

std::vector<DirEntry> findAll(Env& env, std::string_view dosPattern, uint8_t mask) {
  std::vector<DirEntry> out;
  FileSystem& fs = env.fs();
  Walk w = walk(fs, dosPattern);
  const ResolvedPath& r = w.result;
  if (r.error != 0) return out;
  const std::string last = w.lex.components.empty() ? std::string() : w.lex.components.back();
  if (!hasWildcards(last)) {
    DirEntry e;
    if (singleEntry(fs, w, mask, e)) out.push_back(std::move(e));
    return out;
  }
  std::vector<std::string> names;
  const EntryVisitor collect = [&](std::string_view name, EntryKind) {
    if (matchesDosPattern(name, last)) names.emplace_back(name);
  };
  if (fs.relist(r.hostDir, &collect) == nullptr) return out;
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    DirEntry e;
    if (entryOf(fs, joinHost(r.hostDir, name), name, e) && attributesMatch(e.attributes, mask)) {
      out.push_back(std::move(e));
    }
  }
  return out;
}

uint16_t findFirst(Env& env, std::string_view dosPattern, uint8_t mask, DirEntry& found) {
  FileSystem& fs = env.fs();
  Walk w = walk(fs, dosPattern);
  if (w.result.error != 0) return w.result.error;
  const bool pattern = !w.lex.components.empty() && hasWildcards(w.lex.components.back());
  if (!pattern) return singleEntry(fs, w, mask, found) ? kDosOk : kDosFileNotFound;
  std::vector<DirEntry> all = findAll(env, dosPattern, mask);
  if (all.empty()) return kDosNoMoreFiles;
  found = std::move(all.front());
  return kDosOk;
}

}  // namespace norvask::platform
