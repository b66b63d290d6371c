// The scan of GEcho's bad-echo board: every message's first "AREA:" line
// and the node that sent it go to area creation; afterwards the AreaDef
// lines, the report and the announcement are written.
#pragma once

#include "run/run_context.h"
#include "util/text.h"

namespace norvask {

// The location of the bad-echo board as its message base takes it: for
// Hudson the board number in 3 digits followed by the Hudson directory, for
// *.MSG the board's directory, for JAM its base name.
Text badEchoBasePath(const RunContext& ctx);

// Runs the scan, then writeAreaDefs and writeReport. Ends the run with 200
// (the board is pass-through or of an unknown type) or 201 (its base
// cannot be opened), or a code of area creation.
void scanBadEcho(RunContext& ctx);

}  // namespace norvask
