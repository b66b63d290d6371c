// GoldEd's AreaDef lines for the areas a run created, appended to the file
// the configuration names (lines end with carriage return and line feed).
#pragma once

#include <string>

#include "run/run_context.h"
#include "util/text.h"

namespace norvask {

// Opens the configured AreaDef file for appending, creating it when it
// cannot be opened; nothing when none is configured. Ends the run with 200
// when it can be neither opened nor created.
void openAreaDefFile(RunContext& ctx);

// Appends one line per created area, in the created list's order, and logs
// "GoldEd AreaDef files is updated". An area whose line the record of
// pending work says is stored gets none, nor one a stopped run of ours
// began and whose line the file already has. Nothing is written when the
// file is not open or no area was created. The record is told which areas
// have their line (all of them, when no file is configured).
void writeAreaDefs(RunContext& ctx);

// The tags of the AreaDef lines in the file, upper-cased; none when it
// cannot be read.
SortedTextList areaDefTags(platform::Env& env, const Text& name);

// The AreaDef line of one created area, without its line end; empty for a
// pass-through template. The line is not limited to 255 bytes: a long tag,
// description, path and origin together may pass it, and GoldEd reads the
// whole line.
std::string areaDefLine(const RunContext& ctx, const Text& tag, const Text& location);

}  // namespace norvask
