// What area creation decides for a tag found in the bad-echo board, before
// anything is made: planArea looks at the run's state (and reads the disk
// to see whether a base name is taken) but writes nothing. A SCAN then
// applies the plan (area_creation.h); a dry run shows it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/area_records.h"
#include "msgbase/base_type.h"
#include "run/exit_code.h"
#include "run/run_context.h"
#include "util/net_address.h"
#include "util/text.h"

namespace norvask {

// Created-area entries: tag, kEntryAddressMark, the sender's address,
// kEntryLocationMark, then the location (a Hudson board filled with blanks
// to 3 characters, or the new base path filled to 51; nothing for a
// pass-through area).
inline constexpr char kEntryAddressMark = '\x01';
inline constexpr char kEntryLocationMark = '\x02';

struct CreatedAreaEntry {
  Text tag;
  Text sender;
  Text location;
};
Text makeCreatedAreaEntry(const Text& tag, const NetAddress& sender, const Text& location);
CreatedAreaEntry splitCreatedAreaEntry(const Text& entry);

// The tag of an "AREA:" line as GEcho stores it: the text after "AREA:"
// with blanks removed on both sides, upper-cased. REQUIRES: the line starts
// with "AREA:".
Text tagFromAreaLine(const Text& line);
// The text after "AREA:" without its blanks on both sides, not yet
// upper-cased: a view into the line.
std::string_view areaLineTagView(std::string_view line);
// The same into `tag`, whose storage is used again (a scan refills one text
// for every message), read from a view of the line without a copy.
void tagFromAreaLine(std::string_view line, Text& tag);

// True for a tag GEcho can store and match: 1 to 50 characters, no blank and
// no byte below 32.
bool isValidTag(const Text& tag);

// The file name GEcho's areas get from a tag: up to 8 of the characters
// "!".."\)", "-", "A".."Z", "_", "a".."z" of the tag, taken from its
// (skip + 1)-th character on; every other character is passed over.
Text nameFromTag(const Text& tag, std::size_t skip = 0);

// True when the address equals one of the configured allowed nodes.
bool isNodeAllowed(const RunContext& ctx, const NetAddress& address);

enum class PlanOutcome : std::uint8_t {
  kKnown,           // GEcho has the area
  kCreatedThisRun,  // an area created earlier in this run has the tag
  kInvalidTag,      // see isValidTag
  kNotAllowed,      // the sender is none of the allowed nodes
  kRefused,         // a Refuse pattern of NORVASK.CFG matches the tag
  kDeferred,        // this run made the MaxNewAreas of NORVASK.CFG: a later run makes it
  kEndsRun,         // the run ends with endCode and endDiagnostic
  kCreate,
};

// The name in the path of a plan whose base name the apply step makes
// unique (the system chooses it then).
inline constexpr std::string_view kUniqueNamePlaceholder = "(a name made unique)";

struct AreaPlan {
  PlanOutcome outcome = PlanOutcome::kKnown;
  Text tag;
  NetAddress sender;

  // kEndsRun: the code (202 for the area limit, no free Hudson board or JAM
  // number; 200 for a template of an unknown base type or a path longer than
  // the record holds) and the diagnostic.
  ExitCode endCode = ExitCode::kOk;
  std::string endDiagnostic;

  // kRefused: the pattern that refused the tag.
  Text refusedBy;
  // kDeferred: an earlier message of this run deferred the tag already.
  bool deferredAbove = false;

  // kCreate: the area's record (the template with the tag, the base's path,
  // the area number and the description: an echo list's for a listed tag,
  // else the template's).
  AreaRecord record;
  // Where the description came from, for the dry run's line: the echo
  // list's path, "the template" for a tag no list names, empty when
  // NORVASK.CFG names no echo list (the line then says nothing of it).
  std::string descriptionFrom;
  // The base's name is one the apply step makes unique in the template's
  // directory; the path holds kUniqueNamePlaceholder until then.
  bool uniqueName = false;
  // The base at the path is one a stopped run of ours began for the tag
  // (the record of pending work says so): it is finished, not made anew.
  bool reuseBase = false;

  BaseType type() const { return static_cast<BaseType>(record.baseType); }
  std::uint16_t areaNumber() const { return record.areaNumber; }
  // Where the AreaDef line and the created-areas entry say the area is: a
  // Hudson board filled with blanks to 3 characters, a base's path filled
  // to 51, nothing for a pass-through area.
  Text location() const;
  // The created-areas entry of the area.
  Text createdEntry() const { return makeCreatedAreaEntry(tag, sender, location()); }
};

// The description a new area of the tag gets: the first echo list's of
// NORVASK.CFG that names it, else the template's (expanded).
Text areaDescription(const RunContext& ctx, const Text& tag);

// Decides what creating the area of `tag` (in GEcho's form, see
// tagFromAreaLine) for the node that sent it comes to, in this order: known,
// invalid tag, sender not allowed, refused by a pattern of NORVASK.CFG,
// deferred once this run made MaxNewAreas new areas (an area a stopped run
// began is finished whatever the count), the 6500-area limit, then the base of the
// template's type (a free Hudson board from the template's on, never the
// bad-echo or the announce board; or a JAM name from the tag and the lowest
// free JAM number; or a *.MSG directory from the tag), where the record of
// pending work names a base a stopped run began for the tag that base, and
// last whether GEcho's record holds the base's path whole (200 if not).
// Changes nothing.
AreaPlan planArea(const RunContext& ctx, const Text& tag, const NetAddress& sender);

// Takes a created area into the run's state: its JAM number or Hudson board
// is taken, its tag known, its entry among the created areas, and the
// AreaDef tag column (ctx.maxTagLength) as wide as its tag needs. REQUIRES:
// plan.outcome is kCreate and the base's path final.
void takePlan(RunContext& ctx, const AreaPlan& plan);

// The dry run's line about the plan: "TAG from ADDRESS: " and what would
// happen; empty for a plan that ends the run (its diagnostic says why).
std::string pendingLine(const AreaPlan& plan);

}  // namespace norvask
