#include "fileio/file_helpers.h"

#include <climits>

#include "platform/dos_error.h"
#include "platform/dos_fs.h"
#include "platform/dos_path.h"
#include "platform/environment.h"

namespace norvask {

namespace {

constexpr uint8_t kMaskFiles = 0x23;         // read-only, hidden, archive
constexpr uint8_t kMaskEverything = 0x3F;    // every entry, directories included
constexpr uint8_t kMaskNotDirectory = 0x27;  // files of every kind, no directories
constexpr uint8_t kMaskDirectories = 0x33;   // read-only, hidden, directory, archive

bool endsWithSeparator(const Text& t) { return !t.empty() && platform::isPathSeparator(t.back()); }

// The full path of an entry found by a search for `pattern`.
Text hitPath(const Text& pattern, const platform::DirEntry& entry) {
  platform::ResolvedPath r = platform::resolvePath(pattern.view());
  if (r.error != 0) return Text();
  std::string host =
      r.nulDevice ? r.hostPath
                  : (r.hostDir.empty() || r.hostDir.back() == '/' ? r.hostDir + entry.name
                                                                  : r.hostDir + "/" + entry.name);
  const std::string shown = platform::displayPath(host);
  // A search in the host-root form ("//home/fido") keeps that form outside
  // every drive, so that the hit opens there whatever the working directory.
  const bool hostRoot = pattern.length() >= 2 && platform::isPathSeparator(pattern[0]) &&
                        platform::isPathSeparator(pattern[1]);
  return Text(hostRoot && shown == host ? "/" + shown : shown);
}

bool isHit(const Text& candidate, Text& full) {
  platform::DirEntry entry;
  if (platform::findFirst(candidate.view(), kMaskNotDirectory, entry) != 0) return false;
  full = hitPath(candidate, entry);
  return !full.empty();
}

}  // namespace

bool canOpenFile(const Text& name) {
  if (name.empty()) return false;
  DosFile file;
  if (!bindFile(file, name)) return false;
  if (openOnce(file, 1) != 0) return false;
  return closeFile(file) == 0;
}

bool fileExists(const Text& name) {
  // A plain name is answered from the listing cache; a pattern is a search.
  if (!platform::hasWildcards(name.view())) return platform::regularFileExists(name.view());
  platform::DirEntry entry;
  return platform::findFirst(name.view(), kMaskFiles, entry) == 0;
}

int32_t fileSizeOf(const Text& name) {
  platform::DirEntry entry;
  if (platform::findFirst(name.view(), kMaskEverything, entry) != 0) return -1;
  return entry.size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(entry.size);
}

Text searchFile(const Text& name, const Text& directoryList) {
  Text full;
  if (name.empty()) return full;
  if (isHit(name, full)) return full;
  for (const std::string& entry : platform::splitDirectoryList(directoryList.view())) {
    Text candidate(entry);
    char last = entry.back();
    if (last != ':' && !platform::isPathSeparator(last)) candidate += '\\';
    candidate += name;
    if (isHit(candidate, full)) return full;
  }
  return Text();
}

bool openBySearch(DosFile& file, const Text& directoryList, const Text& name) {
  Text path = searchFile(name, directoryList);
  if (path.empty()) return false;
  if (!bindFile(file, path)) return false;
  return openRetry(file, 1);
}

bool makePath(const Text& path) {
  if (path.empty()) return true;
  fileServices().lastFileError = 0;
  std::string expanded = platform::fullPath(path.view());
  if (expanded.empty()) {  // the drive is not mapped
    fileServices().lastFileError = platform::kDosPathNotFound;
    return false;
  }
  std::string prefix;
  size_t i = 0;
  while (i < expanded.size()) {
    size_t end = i;
    while (end < expanded.size() && !platform::isPathSeparator(expanded[end])) ++end;
    prefix.append(expanded, i, end - i);
    if (!prefix.empty() && prefix.back() == ':') {
      if (platform::driveMap().hostDir(prefix.front()) == nullptr) return false;
    } else if (!prefix.empty()) {
      platform::DirEntry entry;
      uint16_t error = platform::findFirst(prefix, kMaskDirectories, entry);
      bool missing = error == platform::kDosPathNotFound || error == platform::kDosNoMoreFiles ||
                     error == platform::kDosFileNotFound;
      if (missing) {
        if (const uint16_t made = platform::makeDirectory(prefix); made != 0) {
          fileServices().lastFileError = made;
          return false;
        }
      }
    }
    prefix += expanded[0] == '/' ? '/' : '\\';
    i = end + 1;
  }
  return true;
}

bool ensureDirectory(const Text& directory) {
  Text dir = directory;
  if (!endsWithSeparator(dir)) dir += '\\';
  Text probe = dir + Text("Nul");
  if (!fileExists(probe)) {
    for (size_t j = 1; j < dir.length(); ++j) {
      if (platform::isPathSeparator(dir[j]) && dir[j - 1] != ':') {
        (void)platform::makeDirectory(dir.substr(0, j).view());
      }
    }
  }
  return fileExists(probe);
}

Text tempFileName(const Text& directory) {
  Text dir = directory;
  // A directory written as a host path ("/var/spool/fido") keeps its '/'.
  const bool hostForm = dir.contains('/') && !dir.contains('\\');
  if (!dir.empty() && !endsWithSeparator(dir)) dir += hostForm ? '/' : '\\';
  std::string name;
  if (platform::reserveTempName(dir.view(), name) != 0) return Text();
  return dir + Text(name);
}

std::vector<Text> listDirectory(const Text& dosPattern) {
  std::vector<Text> names;
  for (const platform::DirEntry& e : platform::findAll(dosPattern.view(), kMaskFiles)) {
    names.emplace_back(e.name);
  }
  return names;
}

bool visitDirectoryFiles(const Text& dosPattern,
                         const std::function<void(std::string_view name)>& visit) {
  return platform::visitDirectory(dosPattern.view(), kMaskFiles, visit) == 0;
}

std::string explainPathProblem(const Text& path) { return platform::explainPath(path.view()); }

}  // namespace norvask
