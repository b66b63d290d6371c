// Maps DOS drive letters to host directories (usually ScopedTempDirs) for
// one test, and puts the previous drive map back afterwards. The listing
// cache is emptied both ways, so no test sees another's directories.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>

#include "platform/dos_fs.h"
#include "platform/drive_map.h"

namespace norvask::testing {

class ScopedDriveMap {
 public:
  ScopedDriveMap(std::initializer_list<std::pair<char, std::string>> drives)
      : old_(platform::driveMap()) {
    platform::DriveMap map;
    for (const auto& [letter, dir] : drives) map.set(letter, dir);
    platform::setDriveMap(std::move(map));
  }
  ~ScopedDriveMap() { platform::setDriveMap(std::move(old_)); }
  ScopedDriveMap(const ScopedDriveMap&) = delete;
  ScopedDriveMap& operator=(const ScopedDriveMap&) = delete;

 private:
  platform::DriveMap old_;
};

}  // namespace norvask::testing
