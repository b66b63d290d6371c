// A small, complete GEcho system for trying Norvask out: its configuration,
// GEcho's setup and area files, the directories, and a *.MSG bad-echo board
// holding mail for areas GEcho does not know yet.
#pragma once

#include <string>

#include "platform/system_calls.h"

namespace norvask {

// Writes the sample system into the host directory `root`, which stands for
// drive C: of the system (run Norvask with NORVASK_DRIVES=C=<root>, in
// <root>/NORVASK). The directory must exist and must not hold a system
// already. Answers an empty text on success, else what went wrong.
std::string writeSampleSystem(platform::SystemCalls& calls, const std::string& root);

}  // namespace norvask
