#include "platform/environment.h"

#include "platform/dos_path.h"
#include "platform/env.h"

namespace norvask::platform {

std::string environmentValue(Env& env, const char* name) {
  std::optional<std::string> v = env.calls().environment(name);
  return v ? std::move(*v) : std::string();
}

std::string temporaryDirectory(Env& env) {
  std::string dir = environmentValue(env, "TMPDIR");
  if (dir.empty() || dir.front() != '/') dir = "/tmp";
  FileSystem& fs = env.fs();
  std::string dos = dosFormOfHostDirectory(dir, fs.driveMap(), fs.physicalMap());
  if (dos.back() != '\\' && dos.back() != '/') dos += dos.front() == '/' ? '/' : '\\';
  return dos;
}

std::vector<std::string> splitDirectoryList(Env& env, std::string_view list) {
  std::vector<std::string> out;
  std::string current;
  auto finish = [&] {
    if (!current.empty()) out.push_back(current);
    current.clear();
  };
  for (char c : list) {
    if (c == ';') {
      finish();
    } else if (c == ':') {
      // "C:" keeps its colon: the second character of an entry that begins
      // with a drive letter.
      bool driveColon = current.size() == 1 && ((current[0] >= 'a' && current[0] <= 'z') ||
                                                (current[0] >= 'A' && current[0] <= 'Z'));
      if (driveColon) {
        current += c;
      } else {
        finish();
      }
    } else {
      current += c;
    }
  }
  finish();
  // An entry that begins with '/' is a host directory, as a Linux user
  // writes GE or PATH: on a mapped drive it stands for the drive's DOS path,
  // elsewhere for itself (not for a directory of the current drive).
  for (std::string& entry : out) {
    if (entry.size() >= 2 && entry[0] == '/' && entry[1] == '/') continue;  // already the host form
    if (entry.front() == '/') {
      FileSystem& fs = env.fs();
      entry = dosFormOfHostDirectory(entry, fs.driveMap(), fs.physicalMap());
    }
  }
  return out;
}

}  // namespace norvask::platform
