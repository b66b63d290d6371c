// Loading GEcho's area file and index at start-up, and appending a new area.
//
// AREAFILE.GE and AREAFILE.GEX are found in the current directory and then
// along hostSearchList(), opened as existing files for reading and writing
// (deny none, no region locks), and stay open in the RunContext, positioned
// at their ends, until the exit routine closes them. The record layouts are
// in host/area_records.h.
//
// A torn tail of AREAFILE.GE (the bytes of a record cut short, as a crash or
// a full disk leaves them) is no record: the load does not read it, and the
// area file is positioned behind the last whole record, so that the next
// append overwrites the torn bytes and every record stays on the stride
// GEcho reads them at. AREAFILE.GEX is positioned behind its last whole
// 10-byte entry in the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "host/area_records.h"
#include "util/text.h"

namespace norvask {

struct RunContext;

// At most this many active areas, and index entries at start-up.
inline constexpr std::uint16_t kMaxAreas = 6500;

// JAM area numbers that take a bit of jamNumbersInUse: 201..6700.
inline constexpr std::uint16_t kFirstJamNumber = 201;
inline constexpr std::uint16_t kLastJamNumber = 6700;

// Opens AREAFILE.GE, checks its header and reads every record: knownTags
// (upper-cased, as GEcho matches tags),
// areaCount, the Hudson boards (into config.excludedBoards), the JAM
// numbers (jamNumbersInUse), the announcement area's record, and the
// bad-echo board (badBoardNumber, badEchoKind, badEchoArea; the last
// matching record wins). Records with flag 0x10 are skipped whole.
// Ends the run with ExitCode::kConfig when the file is missing, its header
// is short or invalid, or a record is short; with ExitCode::kLimit when
// 6500 or more areas are active. REQUIRES: ctx.hostSetup loaded.
void loadAreaFile(RunContext& ctx);

// Opens AREAFILE.GEX and positions it at its end. Ends the run with
// ExitCode::kConfig when it is missing, holds more than 6500 entries, or
// cannot be positioned.
void openAreaIndex(RunContext& ctx);

// Appends a finished record to AREAFILE.GE, then its export list (the
// configuration's exportList cut or zero-filled to exportCount entries),
// then its index entry to AREAFILE.GEX (CRC of `tag`, the record's area
// number, the record's file offset). A recordSize above 244 gets the record
// padded with zeros to recordSize, so the file keeps its stride. Ends the
// run with ExitCode::kWriteFailed when a write fails or is short (what was
// written before stays), ExitCode::kMemory when the export list's memory
// cannot be had.
void appendArea(RunContext& ctx, const AreaRecord& record, const Text& tag);
// The same with the export list given instead of the configuration's (cut
// or zero-filled to exportCount entries likewise).
void appendArea(RunContext& ctx, const AreaRecord& record, const Text& tag,
                std::span<const ExportEntry> exports);

// Sets or tests the bit of a JAM area number; numbers outside
// kFirstJamNumber..kLastJamNumber have no bit (set does nothing, test
// answers false).
void markJamNumber(RunContext& ctx, std::uint16_t areaNumber);
bool jamNumberInUse(const RunContext& ctx, std::uint16_t areaNumber);

}  // namespace norvask
