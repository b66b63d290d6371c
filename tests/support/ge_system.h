// A complete GEcho system in a temporary directory, built from C++ values,
// and a runner that executes the built norvask in it.
//
// The directory stands for drive C: of a DOS machine. Runs get
// NORVASK_DRIVES=C=<root>, so the DOS paths in the records ("C:\GECHO\")
// reach the files under root(). Defaults (all changeable before write()):
//
//   C:\NORVASK\SETUP.NV      the tool's configuration (cwd of a run)
//   C:\NORVASK\NORVASK.LOG   its log file
//   C:\GECHO\SETUP.GE        GEcho's setup, revision 3 with extension block
//   C:\GECHO\AREAFILE.GE     header 6/244/exportCount and the areas
//   C:\GECHO\AREAFILE.GEX    one index entry per area
//   C:\GECHO\BAD\            the *.MSG bad-echo directory
//   C:\GECHO\NETMAIL\        the netmail directory
//
// Tests that run start-up stages in this process map the drive themselves:
//   ScopedDriveMap drives{{'C', system.root().string()}};
//
// Each writer can also be called alone, or the bytes taken with the
// *Bytes() functions and damaged before they are written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "host/area_file_image.h"
#include "host/area_records.h"
#include "host/host_setup.h"
#include "run/tool_config.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "util/net_address.h"

namespace norvask::testing {

using Bytes = std::vector<std::byte>;

Bytes readBytes(const std::filesystem::path& file);
std::string readText(const std::filesystem::path& file);
void writeBytes(const std::filesystem::path& file, const Bytes& bytes);

// Every entry below the directory by its path, with its bytes (a directory
// with "(directory)").
using TreeSnapshot = std::map<std::string, std::string>;
TreeSnapshot treeSnapshot(const std::filesystem::path& root);
// The paths that differ between two snapshots: made or changed, and those
// gone (with " (gone)").
std::vector<std::string> snapshotChanges(const TreeSnapshot& before, const TreeSnapshot& after);

// The DOS form of a path below the system's root: "GECHO/BAD/" gives
// "C:\GECHO\BAD\".
std::string dosPath(std::string_view relative);

NetAddress address(std::uint16_t zone, std::uint16_t net, std::uint16_t node,
                   std::uint16_t point = 0);

// An area record with the fields most tests set; the rest stay zero.
AreaRecord areaRecord(std::string_view tag, BaseType type, std::uint16_t areaNumber,
                      std::string_view path = "");

// A valid configuration: version 1, main address 2:5020/1, English day
// and month names, host directory C:\GECHO\, log C:\NORVASK\NORVASK.LOG,
// allowed node 2:5020/2, export list entry 1 2:5020/2, a JAM template under
// C:\JAM\, no AreaDef file, no announcement. The CRC is sealed on write.
ToolConfig defaultToolConfig();

// A valid GEcho setup of the given revision (2: no extension block) with
// address 2:5020/1, the directories above, and the bad-echo board number
// (placed where the revision keeps it).
HostSetup defaultHostSetup(std::uint8_t revision = 3, std::uint16_t badEchoBoard = 0);

// One area of the area file: its record and its export list.
using GeArea = AreaFileArea;

// Owns a fresh temporary directory, removed with everything in it when the
// object goes. Nothing is on disk before write() (or a single writer) runs.
class GeSystem {
 public:
  GeSystem();
  GeSystem(const GeSystem&) = delete;
  GeSystem& operator=(const GeSystem&) = delete;

  const std::filesystem::path& root() const { return root_.path(); }
  // A host path under root() for a path relative to C:\ ("GECHO/SETUP.GE").
  std::filesystem::path path(std::string_view relative) const;
  // Creates a directory under root() (with its parents); answers its path.
  std::filesystem::path makeDir(std::string_view relative) const;

  ToolConfig config = defaultToolConfig();
  HostSetup setup = defaultHostSetup();
  AreaFileHeader areaHeader{6, 244, 4};
  std::vector<GeArea> areas;
  bool sealConfigCrc = true;  // false: write config.crc as it stands

  std::filesystem::path configFile() const { return path("NORVASK/SETUP.NV"); }
  std::filesystem::path setupFile() const { return path("GECHO/SETUP.GE"); }
  std::filesystem::path areaFile() const { return path("GECHO/AREAFILE.GE"); }
  std::filesystem::path areaIndexFile() const { return path("GECHO/AREAFILE.GEX"); }
  std::filesystem::path logFile() const { return path("NORVASK/NORVASK.LOG"); }
  std::filesystem::path workDir() const { return path("NORVASK"); }

  GeArea& addArea(const AreaRecord& record, std::vector<ExportEntry> exports = {});

  // The encoded files, as write() would put them.
  Bytes configBytes() const;
  Bytes setupBytes() const;
  Bytes areaFileBytes() const;
  Bytes areaIndexBytes() const;

  // Writes all four files and the default directories.
  void write() const;
  void writeConfig(const std::filesystem::path& where) const;
  void writeSetup() const;
  void writeAreaFile() const;
  void writeAreaIndex() const;

  // The environment of a run: NORVASK_DRIVES mapping C: to root(), GE and
  // PATH empty. Callers add or change entries.
  std::map<std::string, std::string> environment() const;

 private:
  ScopedTempDir root_;
};

// Runs the built norvask (NORVASK_EXE) in `cwd` with the arguments; the
// entries of `env` replace or add to the inherited environment. Captures
// exit code, standard output and standard error.
ProcessResult runNorvask(const std::filesystem::path& cwd, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env);

// The same in system.workDir() with system.environment().
ProcessResult runNorvask(const GeSystem& system, const std::vector<std::string>& args);

}  // namespace norvask::testing
