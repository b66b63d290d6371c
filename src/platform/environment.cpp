#include "platform/environment.h"

#include "platform/file_system.h"

namespace norvask::platform {

std::string environmentValue(const char* name) {
  std::optional<std::string> v = fileSystem().calls().environment(name);
  return v ? std::move(*v) : std::string();
}

std::vector<std::string> splitDirectoryList(std::string_view list) {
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
      bool driveColon = current.size() == 1 &&
                        ((current[0] >= 'a' && current[0] <= 'z') ||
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
  return out;
}

}  // namespace norvask::platform
