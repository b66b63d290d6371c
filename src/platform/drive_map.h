// Drive letters mapped to host directories.
//
// DOS paths in GEcho's files name drives ('C:\FIDO\JAM\FIDODEV-'). On Linux
// the environment variable NORVASK_DRIVES says where each drive lives:
//
//   NORVASK_DRIVES='C=/home/fido/dosemu/drive_c;D=/mnt/d'
//
// Entries are separated by ';', each a letter (either case), '=' and an
// absolute host directory. A later entry for the same letter replaces an
// earlier one. Trailing '/' of a directory are dropped ("/" stays "/").
// A path on an unmapped drive is "path not found" (3).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace norvask::platform {

inline constexpr const char* kDrivesVariable = "NORVASK_DRIVES";

class DriveMap {
 public:
  DriveMap() = default;

  // Parses the value of NORVASK_DRIVES. Malformed entries (no letter, no '=', a
  // directory that is not absolute, a drive given again) are skipped and
  // listed in problems().
  static DriveMap parse(std::string_view drivesValue);

  // Maps `letter` (either case) to `hostDir` (absolute); an empty text
  // removes the mapping.
  void set(char letter, std::string hostDir);

  // The host directory of a drive, nullptr when it is not mapped.
  const std::string* hostDir(char letter) const;
  bool empty() const;

  // The drive whose host directory holds the absolute host path (the
  // longest such directory when several do), with the part of the path
  // below that directory in `rest` (no leading '/'). nullopt when none does.
  std::optional<char> driveHolding(std::string_view hostPath, std::string* rest) const;

  // The entries that parse() skipped, as written.
  const std::vector<std::string>& problems() const { return problems_; }

  // "C=/srv/fido/c;D=/mnt/d", or "(none)" when nothing is mapped.
  std::string describe() const;

 private:
  std::array<std::string, 26> dirs_{};
  std::vector<std::string> problems_;
};

}  // namespace norvask::platform
