/*
 * Turns DOS path names into answers and actions: whether a file exists or opens, how large it is,
 * where it lies along a directory list, and the making of directories and temporary files. Lookups
 * mostly go through findFirst, where the attribute mask decides which entries count. The list
 * search expands a hit to its full path first, so openBySearch binds the caller's file to the
 * entry found, not to the name asked for. Functions answering with a bool, Text or size fold
 * errors into false, empty or -1; those returning uint16_t pass the error number on.
 */
#include "fileio/file_helpers.h"

#include <algorithm>
#include <climits>

#include "platform/dos_error.h"
#include "platform/dos_fs.h"
#include "platform/dos_path.h"
#include "platform/env.h"
#include "platform/environment.h"

namespace norvask {

namespace {

constexpr uint8_t kMaskFiles = 0x23;         // read-only, hidden, archive
constexpr uint8_t kMaskEverything = 0x3F;    // every entry, directories included
// This is kMaskFiles plus the system bit (4), so the list search also accepts entries marked
// system, which a kMaskFiles pattern search leaves out.
constexpr uint8_t kMaskNotDirectory = 0x27;  // files of every kind, no directories
constexpr uint8_t kMaskDirectories = 0x33;   // read-only, hidden, directory, archive

bool endsWithSeparator(const Text& t) { return !t.empty() && platform::isPathSeparator(t.back()); }

// The full path of an entry found by a search for `pattern`.
Text hitPath(platform::Env& env, const Text& pattern, const platform::DirEntry& entry) {
  platform::ResolvedPath r = platform::resolvePath(env, pattern.view());
  if (r.error != 0) return Text();
  std::string host =
      r.nulDevice ? r.hostPath
                  : (r.hostDir.empty() || r.hostDir.back() == '/' ? r.hostDir + entry.name
                                                                  : r.hostDir + "/" + entry.name);
  const std::string shown = platform::displayPath(env, host);
  // A search in the host-root form ("//home/fido") keeps that form outside
  // every drive, so that the hit opens there whatever the working directory.
  const bool hostRoot = pattern.length() >= 2 && platform::isPathSeparator(pattern[0]) &&
                        platform::isPathSeparator(pattern[1]);
  return Text(hostRoot && shown == host ? "/" + shown : shown);
}

// A hit whose full path cannot be built counts as a miss, so a true result comes with a non-empty
// path.
bool isHit(platform::Env& env, const Text& candidate, Text& full) {
  platform::DirEntry entry;
  if (platform::findFirst(env, candidate.view(), kMaskNotDirectory, entry) != 0) return false;
  full = hitPath(env, candidate, entry);
  return !full.empty();
}

}  // namespace

bool canOpenFile(platform::Env& env, const Text& name, uint8_t mode) {
  if (name.empty()) return false;
  DosFile file;
  if (bindFile(file, name) != 0) return false;
  // One try only: a file that is busy at this moment gives false, where openRetry would keep
  // trying.
  if (openOnce(env, file, mode, 1) != 0) return false;
  return closeFile(file) == 0;
}

bool fileExists(platform::Env& env, const Text& name) {
  // A plain name is answered from the listing cache; a pattern is a search.
  if (!platform::hasWildcards(name.view())) return platform::regularFileExists(env, name.view());
  platform::DirEntry entry;
  return platform::findFirst(env, name.view(), kMaskFiles, entry) == 0;
}

int32_t fileSizeOf(platform::Env& env, const Text& name) {
  platform::DirEntry entry;
  if (platform::findFirst(env, name.view(), kMaskEverything, entry) != 0) return -1;
  // Clamped before the cast, so a huge file cannot come out negative and be mistaken for the -1 of
  // a missing one.
  return entry.size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(entry.size);
}

Text searchFile(platform::Env& env, const Text& name, const Text& directoryList) {
  Text full;
  if (name.empty()) return full;
  if (isHit(env, name, full)) return full;
  for (const std::string& entry : platform::splitDirectoryList(env, directoryList.view())) {
    Text candidate(entry);
    char last = entry.back();
    // Nothing is put after a colon: "D:" and "X.CFG" join to "D:X.CFG", relative to that drive's
    // current directory, while a backslash would mean its root.
    if (last != ':' && !platform::isPathSeparator(last)) candidate += '\\';
    candidate += name;
    if (isHit(env, candidate, full)) return full;
  }
  return Text();
}

bool openBySearch(platform::Env& env, DosFile& file, const Text& directoryList, const Text& name,
                  uint8_t mode) {
  Text path = searchFile(env, name, directoryList);
  if (path.empty()) return false;
  if (bindFile(file, path) != 0) return false;
  return openRetry(env, file, mode, 1) == 0;
}

uint16_t makePath(platform::Env& env, const Text& path) {
  if (path.empty()) return 0;
  std::string expanded = platform::fullPath(env, path.view());
  if (expanded.empty()) return platform::kDosPathNotFound;  // the drive is not mapped
  std::string prefix;
  size_t i = 0;
  // Each round adds one component to prefix and checks it. "C:\A\B" gives "C:" (drive mapped?),
  // then "C:\A", then "C:\A\B". A leading '/' yields an empty first component, which is skipped,
  // and a separator at the end starts no further round.
  while (i < expanded.size()) {
    size_t end = i;
    while (end < expanded.size() && !platform::isPathSeparator(expanded[end])) ++end;
    prefix.append(expanded, i, end - i);
    if (!prefix.empty() && prefix.back() == ':') {
      if (platform::driveMap(env).hostDir(prefix.front()) == nullptr)
        return platform::kDosPathNotFound;
    } else if (!prefix.empty()) {
      platform::DirEntry entry;
      uint16_t error = platform::findFirst(env, prefix, kMaskDirectories, entry);
      // Only these three answers lead to a creation; after any other error the walk goes on as if
      // the entry were there.
      bool missing = error == platform::kDosPathNotFound || error == platform::kDosNoMoreFiles ||
                     error == platform::kDosFileNotFound;
      if (missing) {
        if (const uint16_t made = platform::makeDirectory(env, prefix); made != 0) return made;
      }
    }
    prefix += expanded[0] == '/' ? '/' : '\\';
    i = end + 1;
  }
  return 0;
}

bool ensureDirectory(platform::Env& env, const Text& directory) {
  Text dir = directory;
  // The loop below creates the part before each separator, so the last directory is made only
  // because the path ends in one.
  if (!endsWithSeparator(dir)) dir += '\\';
  Text probe = dir + Text("Nul");
  if (!fileExists(env, probe)) {
    // For "C:\A\B\" the separator at 2 follows the colon and is skipped, the one at 4 creates
    // "C:\A" and the one at 6 "C:\A\B". Starting at 1 passes over a leading separator.
    for (size_t j = 1; j < dir.length(); ++j) {
      if (platform::isPathSeparator(dir[j]) && dir[j - 1] != ':') {
        (void)platform::makeDirectory(env, dir.substr(0, j).view());
      }
    }
  }
  // Creation also fails for directories already there, so only this second probe tells the
  // outcome.
  return fileExists(env, probe);
}

namespace {

// The directory with its separator: a directory written as a host path
// ("/var/spool/fido") keeps its '/'.
Text withSeparator(const Text& directory) {
  Text dir = directory;
  const bool hostForm = dir.contains('/') && !dir.contains('\\');
  if (!dir.empty() && !endsWithSeparator(dir)) dir += hostForm ? '/' : '\\';
  return dir;
}

}  // namespace

Text withoutEndSeparators(Text dir) {
  while (dir.length() > 3 && endsWithSeparator(dir)) dir = dir.substr(0, dir.length() - 1);
  return dir;
}

Text tempFileName(platform::Env& env, const Text& directory) {
  const Text dir = withSeparator(directory);
  std::string name;
  if (platform::reserveTempName(env, dir.view(), name) != 0) return Text();
  return dir + Text(name);
}

uint16_t writeTempFile(platform::Env& env, const Text& directory, const void* bytes,
                       std::size_t size, Text& temporary) {
  temporary.clear();
  const Text dir = withSeparator(directory);
  platform::HostFile file;
  std::string name;
  if (const uint16_t error = platform::createTempFile(env, dir.view(), file, name); error != 0)
    return error;
  // Named before the write, so that a caller can remove the file when a later step fails.
  temporary = dir + Text(name);
  size_t put = 0;
  uint16_t error = platform::writeAt(file, 0, bytes, size, put);
  if (error == 0 && put < size) error = kErrShortWrite;
  // Closed after a failed write too; the write's error takes precedence over the close's.
  const uint16_t closed = platform::closeHostFile(file);
  return error != 0 ? error : closed;
}

std::vector<Text> listDirectory(platform::Env& env, const Text& dosPattern) {
  std::vector<Text> names;
  for (const platform::DirEntry& e : platform::findAll(env, dosPattern.view(), kMaskFiles)) {
    names.emplace_back(e.name);
  }
  return names;
}

bool visitDirectoryFiles(platform::Env& env, const Text& dosPattern,
                         const std::function<void(std::string_view name)>& visit) {
  return platform::visitDirectory(env, dosPattern.view(), kMaskFiles, visit) == 0;
}

std::string explainPathProblem(platform::Env& env, const Text& path) {
  return platform::explainPath(env, path.view());
}

uint16_t readWholeFile(platform::Env& env, const Text& path, std::string& bytes) {
  bytes.clear();
  DosFile file;
  uint16_t error = bindFile(file, path);
  if (error == 0) error = openRetry(env, file, kOpenReadDenyNone, 1);
  int32_t length = 0;
  if (error == 0) error = fileLength(file, length);
  // The length taken here bounds the read, so bytes appended afterwards are not picked up.
  if (error == 0) bytes.resize(static_cast<std::size_t>(std::max(length, 0)));
  for (std::size_t done = 0; error == 0 && done < bytes.size();) {
    // A count must fit 16 bits: 100000 bytes are read as 61440 and then 38560. A short read just
    // makes the next part start earlier.
    const auto part = static_cast<uint16_t>(std::min<std::size_t>(bytes.size() - done, 0xF000));
    uint16_t got = 0;
    error = readRetry(file, bytes.data() + done, part, got);
    // Shrinking to what arrived also ends the loop, which would otherwise repeat empty reads
    // forever.
    if (error == 0 && got == 0) bytes.resize(done);  // cut meanwhile
    done += got;
  }
  // The result is ignored: after a failed bind or open it would be 103 and hide the real error.
  closeFile(file);
  if (error != 0) bytes.clear();
  return error;
}

}  // namespace norvask
