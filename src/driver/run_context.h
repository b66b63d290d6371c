// The run's state, shared by the driver, the host-file and the
// auto-creation code. One RunContext is owned by runProgram for the whole
// run.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "driver/log.h"
#include "driver/tool_config.h"
#include "fileio/dos_file.h"
#include "host/area_records.h"
#include "host/host_setup.h"
#include "platform/console.h"
#include "util/text.h"

namespace norvask {

// A sorted list of distinct texts, ordered by plain byte comparison;
// inserting a text already held does nothing.
using SortedTextList = std::set<Text>;

struct RunContext {
  RunContext(platform::Console& console, std::vector<std::string> args)
      : console(console), args(std::move(args)) {}

  platform::Console& console;
  std::vector<std::string> args;  // the command line, without the program name

  uint32_t startTicks = 0;
  // Bit n - 200 set: JAM area number n is taken (6504 bits).
  std::vector<uint8_t> jamNumbersInUse;
  SortedTextList createdAreas;
  ToolConfig config;  // SETUP.NV, with the in-memory changes of the run
  bool areaDefOpen = false;
  DosFile areaDefFile;  // the AreaDef file, open for appending when configured
  HostSetup hostSetup;
  DosFile hostSetupFile;  // SETUP.GE, open until the exit routine
  DosFile areaFile;       // AREAFILE.GE, positioned at its end
  DosFile areaIndexFile;  // AREAFILE.GEX, positioned at its end
  AreaFileHeader areaHeader;
  SortedTextList knownTags;
  uint16_t areaCount = 0;
  uint16_t badBoardNumber = 0;
  uint8_t badEchoKind = 2;
  AreaRecord badEchoArea;
  uint16_t maxTagLength = 0;
  bool scanRequested = false;
  bool tossRequested = false;

  Log log;
};

inline constexpr std::size_t kJamNumberBytes = 813;

}  // namespace norvask
