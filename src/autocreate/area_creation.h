// Creating one area for a tag found in the bad-echo board: a message base
// location of the template's type, the record appended to AREAFILE.GE with
// its export list and index entry, and the run's created-areas entry. What
// is to be made is decided first (area_plan.h); a SCAN applies the plan, a
// dry run shows it.
#pragma once

#include <vector>

#include "autocreate/area_plan.h"
#include "run/run_context.h"
#include "util/net_address.h"
#include "util/text.h"

namespace norvask {

// Creates the area of `tag` (already in GEcho's form, see tagFromAreaLine)
// for the node that sent it: plans it, logs the decision, then applies the
// plan (previews it in a dry run). Answers true when the area
// was created; false when the tag is known, invalid, refused or deferred
// (NORVASK.CFG), or the sender is not allowed.
bool createArea(RunContext& ctx, const Text& tag, const NetAddress& sender);

// Makes the planned area: where planned, its unique name; then the record
// of pending work is told of it, before anything else is made; the base's
// directories and the empty JAM base (finished, where a stopped run of ours
// began it); then the record, its export list (the configuration's with
// its entry 1 replaced by the sender, flags 8) and its index entry; and
// logs it. Before the first area, the report's directory and the announce
// area are opened (checkReportTargets). Answers true when the area was
// created, false for any plan but one to create. Ends the run with the
// plan's end, 201 (the report or announcement could not be stored), 204 (a
// directory or a write failed, the record of pending work cannot be
// written) or 205 (no unique name).
bool applyPlan(RunContext& ctx, const AreaPlan& plan);

// What a dry run does instead of applyPlan: nothing is made or written;
// the run ends as applyPlan would end it without a disk fault, else the
// plan is taken into the run's state and pendingLine goes to ctx.pending.
bool previewPlan(RunContext& ctx, const AreaPlan& plan);

// Finishes the areas the record of pending work holds undone, before the
// scan: an area GEcho has (its record was stored) joins this run's created
// areas for the stages it still lacks (AreaDef line, report,
// announcement); an area without its record is created, in the base the
// stopped run began. A dry run shows them in ctx.pending.
void finishPendingAreas(RunContext& ctx);

// Tells the record of pending work that the stage is done for the areas of
// the tags (nothing in a dry run). A record that cannot be written ends
// nothing; the log and standard error say that a next run may repeat it.
void noteStageDone(RunContext& ctx, PendingStage stage, const std::vector<Text>& tags);

}  // namespace norvask
