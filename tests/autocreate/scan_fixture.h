// Shared pieces of the SCAN end-to-end tests: a GEcho system whose bad-echo
// board is the *.MSG directory C:\GECHO\BAD\, and readers that decode what a
// run left in AREAFILE.GE, AREAFILE.GEX, the log and the AreaDef file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/area_records.h"
#include "support/bad_echo_board.h"
#include "support/fault_system_calls.h"
#include "support/ge_system.h"

namespace norvask::testing {

// The sender the default configuration allows (allowedNodes entry 1), one it
// does not, and the main address.
inline const NetAddress kAllowed = address(2, 5020, 2);
inline const NetAddress kStranger = address(2, 5020, 66);
inline const NetAddress kMain = address(2, 5020, 1);

// A GeSystem with the bad-echo board's record as its first area. Tests add
// areas, change the configuration, then call write() and fill the board.
class ScanSystem : public GeSystem {
 public:
  ScanSystem();
  // write(), then the messages into the bad-echo board.
  void writeWith(const std::vector<BoardMessage>& messages) const;
  // Sets and arranges an AreaDef file at C:\NORVASK\AREADEF.CFG.
  void useAreaDefFile();
  std::filesystem::path areaDefFile() const { return path("NORVASK/AREADEF.CFG"); }
};

ProcessResult runScan(const GeSystem& system);

// One record of AREAFILE.GE with its export list.
struct StoredArea {
  AreaRecord record;
  std::vector<ExportEntry> exports;
  std::uint32_t offset = 0;
};

// Every record of AREAFILE.GE, as the header in the file lays them out.
std::vector<StoredArea> readAreaFile(const GeSystem& system);
std::vector<AreaIndexEntry> readAreaIndex(const GeSystem& system);

// CRC-32 as GEcho's index holds it: reflected, all ones start, no final
// complement.
std::uint32_t indexCrc(std::string_view text);

// The log's event lines of all runs: the level mark and the text after the
// time, without the line end. The run header lines are left out.
struct LogEntry {
  char mark;
  std::string text;
};
std::vector<LogEntry> logEntries(const GeSystem& system);
// The texts of the log lines that start with `prefix`.
std::vector<std::string> logTextsStartingWith(const GeSystem& system, std::string_view prefix);

// A file split at CR LF; a last piece without CR LF is kept as a line with
// `unterminated` set.
struct CrLfLines {
  std::vector<std::string> lines;
  bool unterminated = false;
};
CrLfLines readCrLfLines(const std::filesystem::path& file);

// Today's date as "MM-DD-YY", local time.
std::string todayText();

// A SCAN of the written system in this process, in an Env of its own over
// a FaultSystemCalls that `arrange` sets up first (its clocks on a
// fake time, so lock waits and retries take none): the exit code, what the
// run wrote to the console, the warnings it gave on standard error, and what
// the fault layer saw.
struct InProcessScan {
  int code = -1;
  std::string console;
  std::vector<std::string> warnings;
  bool injected = false;
  int call = -1;  // the kind (Call) of the first call the layer failed
  std::string path;
  uint64_t sleptMs = 0;
};
InProcessScan scanInProcess(const GeSystem& system,
                            const std::function<void(FaultSystemCalls&)>& arrange = {});

}  // namespace norvask::testing
