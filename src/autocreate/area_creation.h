// Creating one area for a tag found in the bad-echo board: a message base
// location of the template's type, the record appended to AREAFILE.GE with
// its export list and index entry, and the run's created-areas entry. What
// is to be made is decided first (area_plan.h); a SCAN applies the plan, a
// dry run shows it.
#pragma once

#include "autocreate/area_plan.h"
#include "run/run_context.h"
#include "util/net_address.h"
#include "util/text.h"

namespace norvask {

// Creates the area of `tag` (already in GEcho's form, see tagFromAreaLine)
// for the node that sent it: plans it, logs the decision, then applies the
// plan (previews it in a dry run). Answers true when the area
// was created; false when the tag is known, invalid, or the sender is not
// allowed.
bool createArea(RunContext& ctx, const Text& tag, const NetAddress& sender);

// Makes the planned area: the base's directories and, where planned, its
// unique name; the empty JAM base; then the record, its export list (the
// configuration's with its entry 1 replaced by the sender, flags 8) and its
// index entry; and logs it. Answers true when the area was created, false
// for a known, invalid or refused tag. Ends the run with the plan's end,
// 200 (a base path longer than the record holds), 204 (a directory or a
// write failed) or 205 (no unique name).
bool applyPlan(RunContext& ctx, const AreaPlan& plan);

// What a dry run does instead of applyPlan: nothing is made or written;
// the run ends as applyPlan would end it without a disk fault, else the
// plan is taken into the run's state and pendingLine goes to ctx.pending.
bool previewPlan(RunContext& ctx, const AreaPlan& plan);

}  // namespace norvask
