// Loading GEcho's area file and index at start-up, and appending a new area.
//
// AREAFILE.GE and AREAFILE.GEX are found in the current directory and then
// along hostSearchList(), opened as existing files for reading and writing
// (deny none, no region locks), and stay open in GeFiles, positioned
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

#include <array>
#include <cstddef>
#include <cstdint>
#include <set>
#include <span>
#include <string_view>
#include <vector>

#include "fileio/dos_file.h"
#include "host/area_records.h"
#include "host/host_setup.h"
#include "platform/env.h"
#include "util/number_set.h"
#include "util/status.h"
#include "util/text.h"

namespace norvask {

// The numbers JAM areas get: 201..6700.
inline constexpr std::uint16_t kFirstJamNumber = 201;
inline constexpr std::uint16_t kLastJamNumber = 6700;

// A sorted list of distinct texts, ordered by plain byte comparison;
// inserting a text already held does nothing.
using SortedTextList = std::set<Text>;

// GEcho's files as a run holds them: SETUP.GE as read, AREAFILE.GE and
// AREAFILE.GEX open and positioned at their ends, and what the load learnt
// from the area records.
struct GeFiles {
  explicit GeFiles(platform::Env& env) : env(env) {}

  // The seam every file of the run is opened through.
  platform::Env& env;
  HostSetup hostSetup;
  DosFile hostSetupFile;  // SETUP.GE, open until the exit routine
  DosFile areaFile;       // AREAFILE.GE, positioned at its end
  DosFile areaIndexFile;  // AREAFILE.GEX, positioned at its end
  AreaFileHeader areaHeader;
  SortedTextList knownTags;
  uint16_t areaCount = 0;
  // The whole entries AREAFILE.GEX holds: set by openAreaIndex, raised by
  // repairAreaIndex and appendArea for every entry they add (a dry run's
  // repair counts the entries it would add). GEcho refuses an index of more
  // than kMaxAreas entries, so a new area is made only while both this and
  // areaCount are below kMaxAreas; stale or doubled entries can make it the
  // larger of the two, records without their entry the smaller.
  uint16_t areaIndexEntries = 0;
  // The JAM area numbers taken (kFirstJamNumber..kLastJamNumber).
  NumberSet<kFirstJamNumber, kLastJamNumber> jamNumbersInUse;
  // The boards (0..255) active Hudson areas use.
  NumberSet<0, 255> hudsonBoardsInUse;
  uint16_t badBoardNumber = 0;
  uint8_t badEchoKind = 2;
  AreaRecord badEchoArea;
  // The active records as loaded: tag, area number and file offset.
  struct RecordPlace {
    Text tag;
    uint16_t areaNumber = 0;
    uint32_t offset = 0;
  };
  std::vector<RecordPlace> activeRecords;
  // Opens AREAFILE.GE and AREAFILE.GEX for reading only (a dry run that
  // appends nothing).
  bool readOnly = false;
  // The record of the area numbered as the announce area, when one is.
  bool announceAreaFound = false;
  AreaRecord announceArea;
};

// One run at a time on a system: a run holds an exclusive lock on this byte
// of AREAFILE.GE from before it reads the file until its exit routine
// closes it, so that a second run waits, then reads the areas the first
// made. The byte lies far past any area file's data, where GEcho and other
// programs lock nothing.
inline constexpr std::uint32_t kRunLockOffset = 0x7FFFFFFE;

// At most this many active areas, and entries in AREAFILE.GEX.
inline constexpr std::uint16_t kMaxAreas = 6500;

// Opens AREAFILE.GE (the current directory, then `searchList`), checks its
// header and reads every record: knownTags (upper-cased, as GEcho matches
// tags), areaCount, the Hudson boards (hudsonBoardsInUse), the JAM numbers
// (jamNumbersInUse), the record of the area numbered `announceAreaNumber`,
// and the bad-echo board (badBoardNumber, badEchoKind, badEchoArea; the
// last matching record wins). Records with flag 0x10 are skipped whole.
// A config failure when the file is missing, its header is short or
// invalid, or a record is short; a limit failure when 6500 or more areas are
// active; a base failure when another run holds the run lock (kRunLockOffset)
// through all the lock retries. REQUIRES: ge.hostSetup loaded.
Status loadAreaFile(GeFiles& ge, std::string_view searchList, std::uint16_t announceAreaNumber);

// Opens AREAFILE.GEX, positions it at its end and counts its whole entries
// (areaIndexEntries). A config failure when it is missing, holds more than
// 6500 entries, or cannot be positioned.
Status openAreaIndex(GeFiles& ge, std::string_view searchList);

// A run that ended between a new record and its index entry (killed, or a
// full disk) leaves an area GEcho cannot find by its index. Finds every
// active record that no entry of AREAFILE.GEX points at and appends its
// entry (CRC of the tag, number, record offset), in the order of the
// records, while the index holds fewer than kMaxAreas entries; `added`
// receives the tags indexed, `notAdded` those left out because the index
// was full. areaIndexEntries counts the entries added. With ge.readOnly
// nothing is written and the lists and the count are what a run would
// make. REQUIRES: loadAreaFile and openAreaIndex done (the index positioned
// at its end).
Status repairAreaIndex(GeFiles& ge, std::vector<Text>& added, std::vector<Text>& notAdded);
// The same for a caller that needs only the tags indexed.
inline Status repairAreaIndex(GeFiles& ge, std::vector<Text>& added) {
  std::vector<Text> notAdded;
  return repairAreaIndex(ge, added, notAdded);
}

// Appends a finished record to AREAFILE.GE, then its export list
// (`exportList` cut or zero-filled to the header's exportCount entries),
// then its index entry to AREAFILE.GEX (CRC of `tag`, the record's area
// number, the record's file offset), and counts it in areaIndexEntries. A
// recordSize above 244 gets the record padded with zeros to recordSize, so
// the file keeps its stride. A limit failure, with nothing written, when
// the index holds kMaxAreas entries already; a write failure when a write
// fails or is short (what was written before is cut off again), a memory
// failure when the export list's memory cannot be had.
Status appendArea(GeFiles& ge, const AreaRecord& record, const Text& tag,
                  std::span<const ExportEntry> exportList);

}  // namespace norvask
