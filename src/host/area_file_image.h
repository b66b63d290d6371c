// Whole images of AREAFILE.GE and AREAFILE.GEX, for tools that write a GEcho
// system from values (the sample system, the tests). Norvask itself only
// appends to these files (host/area_file.h).
#pragma once

#include <cstddef>
#include <vector>

#include "host/area_records.h"

namespace norvask {

// One area of the area file: its record and its export list.
struct AreaFileArea {
  AreaRecord record;
  std::vector<ExportEntry> exports;  // padded with zero entries, or cut, to exportCount
};

// The header followed by every area at the header's stride. Records start
// at headerSize, though never inside the six header bytes (an image may
// carry an invalid headerSize on purpose); a recordSize below 244 leaves the
// records zero.
std::vector<std::byte> encodeAreaFile(const AreaFileHeader& header,
                                      const std::vector<AreaFileArea>& areas);

// One index entry per area: CRC-32 of its tag, its area number, the offset
// of its record in the image encodeAreaFile makes.
std::vector<std::byte> encodeAreaIndex(const AreaFileHeader& header,
                                       const std::vector<AreaFileArea>& areas);

}  // namespace norvask
