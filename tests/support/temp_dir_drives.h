// Maps DOS drive letters to host directories (usually ScopedTempDirs) for
// one test, and puts the previous drive map back afterwards. The listing
// cache is emptied both ways, so no test sees another's directories.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>

#include "platform/dos_fs.h"
#include "platform/drive_map.h"
#include "support/test_env.h"

namespace norvask::testing {

class ScopedDriveMap {
 public:
  // The drives of `env`, by default the test's (testEnv()).
  ScopedDriveMap(std::initializer_list<std::pair<char, std::string>> drives)
      : ScopedDriveMap(testEnv(), drives) {}
  ScopedDriveMap(platform::Env& env, std::initializer_list<std::pair<char, std::string>> drives)
      : env_(env), old_(platform::driveMap(env)) {
    platform::DriveMap map;
    for (const auto& [letter, dir] : drives) map.set(letter, dir);
    platform::setDriveMap(env_, std::move(map));
  }
  ~ScopedDriveMap() { platform::setDriveMap(env_, std::move(old_)); }
  ScopedDriveMap(const ScopedDriveMap&) = delete;
  ScopedDriveMap& operator=(const ScopedDriveMap&) = delete;

 private:
  platform::Env& env_;
  platform::DriveMap old_;
};

}  // namespace norvask::testing
