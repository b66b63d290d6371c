/*
 * Builds the area file and its index in memory from one list of areas; both encoders compute
 * positions from recordsStart and the header's stride, so an index entry points at its record as
 * long as both calls get the same header and areas.
 */
#include "host/area_file_image.h"

#include <span>

#include "util/crc32.h"

namespace norvask {
namespace {

std::size_t recordsStart(const AreaFileHeader& header) {
  return header.headerSize < AreaFileHeader::kEncodedSize ? AreaFileHeader::kEncodedSize
                                                          : header.headerSize;
}

}  // namespace

std::vector<std::byte> encodeAreaFile(const AreaFileHeader& header,
                                      const std::vector<AreaFileArea>& areas) {
  const std::size_t start = recordsStart(header);
  const std::size_t stride = header.stride();
  std::vector<std::byte> b(start + stride * areas.size());
  header.encodeTo(b);
  for (std::size_t i = 0; i < areas.size(); ++i) {
    // With headerSize 6, recordSize 244 and exportCount 2 the stride is 262, so area 1 starts at
    // 268 and its exports at 512.
    const std::size_t at = start + stride * i;
    // The record encoder writes 244 bytes whatever recordSize says; in a smaller slot it would run
    // into what follows.
    if (header.recordSize >= AreaRecord::kEncodedSize)
      areas[i].record.encodeTo(std::span(b).subspan(at));
    for (std::size_t e = 0; e < areas[i].exports.size() && e < header.exportCount; ++e) {
      areas[i].exports[e].encodeTo(
          std::span(b).subspan(at + header.recordSize + ExportEntry::kEncodedSize * e));
    }
  }
  return b;
}

std::vector<std::byte> encodeAreaIndex(const AreaFileHeader& header,
                                       const std::vector<AreaFileArea>& areas) {
  std::vector<std::byte> b(AreaIndexEntry::kEncodedSize * areas.size());
  for (std::size_t i = 0; i < areas.size(); ++i) {
    AreaIndexEntry e;
    e.crc = crc32Block(areas[i].record.tag.view());
    e.areaNumber = areas[i].record.areaNumber;
    e.recordOffset = static_cast<std::uint32_t>(recordsStart(header) + header.stride() * i);
    e.encodeTo(std::span(b).subspan(AreaIndexEntry::kEncodedSize * i));
  }
  return b;
}

}  // namespace norvask
