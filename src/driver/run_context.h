// The run's state, shared by the driver, the host-file and the
// auto-creation code. One RunContext is owned by runProgram for the whole
// run.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "driver/log.h"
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
  bool areaDefOpen = false;
  SortedTextList knownTags;
  uint16_t areaCount = 0;
  uint16_t badBoardNumber = 0;
  uint8_t badEchoKind = 2;
  uint16_t maxTagLength = 0;
  bool scanRequested = false;
  bool tossRequested = false;

  Log log;
};

inline constexpr std::size_t kJamNumberBytes = 813;

}  // namespace norvask
