// The netmail report and the echomail announcement that list the areas a
// run created: one message body, written to a *.MSG netmail directory and
// posted in the configured announce area.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "autocreate/area_plan.h"
#include "msgbase/message_base.h"
#include "run/run_context.h"

namespace norvask {

// Writes the report and then, when an announce area is configured, the
// announcement. Each lists the created areas that the record of pending
// work does not show in a stored report (announcement) already, and tells
// the record which it now holds; nothing when there are none. Ends the run with 201
// when the report's directory or the announce area cannot be opened. A
// message that cannot be stored (a full disk, a base another program keeps
// locked, a base whose close fails) ends nothing: it is not logged as
// written, and the log and ctx.warnings (standard error at the end) say so.
void writeReport(RunContext& ctx);

// Where the report goes: SETUP.NV's report directory, or GEcho's netmail
// directory when it names none.
Text reportDirectory(const RunContext& ctx);

// Opens the report's directory and, when one is configured, the announce
// area's base as writeReport will, and closes them again: a SCAN does this
// before it makes its first area, so that a report or announcement that
// could not be stored never leaves areas behind. Ends the run with 201
// when either cannot be opened.
void checkReportTargets(RunContext& ctx);

// Posts the announcement in the announce area, in a base of that area's
// own type at its own location. Ends the run with 201 when it cannot be
// opened (also for a pass-through or unknown type).
void writeAnnouncement(RunContext& ctx);

// Composes and stores a new-areas message in an opened base (the mail type
// already set) listing areas from `areas[from]` on, as many as the base's
// body takes with the message's end (at least one); `listed` receives how
// many. A message that does not list the last area says it is continued.
// Answers writeMessage's status.
uint16_t composeNewAreasMessage(RunContext& ctx, MessageBase& base,
                                const std::vector<CreatedAreaEntry>& areas, std::size_t from,
                                std::size_t& listed);

}  // namespace norvask
