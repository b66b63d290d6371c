// Creating one area for a tag found in the bad-echo board: a message base
// location of the template's type, the record appended to AREAFILE.GE with
// its export list and index entry, and the run's created-areas entry.
#pragma once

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

// True for a tag GEcho can store and match: 1 to 50 characters, no blank and
// no byte below 32.
bool isValidTag(const Text& tag);

// The file name GEcho's areas get from a tag: up to 8 of the characters
// "!".."\)", "-", "A".."Z", "_", "a".."z" of the tag, taken from its
// (skip + 1)-th character on; every other character is passed over.
Text nameFromTag(const Text& tag, std::size_t skip = 0);

// True when the address equals one of the configured allowed nodes.
bool isNodeAllowed(const RunContext& ctx, const NetAddress& address);

// Creates the area of `tag` (already in GEcho's form, see tagFromAreaLine)
// for the node that sent it. The new record's export list is the
// configuration's with its entry 1 replaced by the sender, flags 8. Answers
// true when the area was created; false when the tag is known, invalid, or
// the sender is not allowed. Ends the run with 202 (area limit, no free board
// or JAM number), 204 (a directory or a write failed) or 205 (no unique JAM
// name). In a dry run (ctx.dryRun) the same decisions are taken, nothing is
// made or written, and one line saying what would be done goes to
// ctx.pending.
bool createArea(RunContext& ctx, const Text& tag, const NetAddress& sender);

}  // namespace norvask
