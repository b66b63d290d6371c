// GEcho's area file records: AREAFILE.GE (a header, then fixed-size area
// records each trailed by its export list) and AREAFILE.GEX (10-byte index
// entries, no header). Little-endian throughout; decoded and encoded field by
// field.
//
// AREAFILE.GE header (AreaFileHeader, 6 bytes):
//   0  2  headerSize    file offset of the first record, at least 6
//   2  2  recordSize    size of one area record, at least 244
//   4  2  exportCount   9-byte export entries after each record
// Record i starts at headerSize + i * (recordSize + 9 * exportCount).
//
// Area record (AreaRecord, the first 244 bytes of each record; texts are
// zero-terminated, a field's size includes the terminator):
//     0  51  tag            area tag, up to 50 characters
//    51  61  description
//   112  51  path           message base path (directory or JAM base name)
//   163  61  origin         the area's own origin line
//   224   2  areaNumber     Hudson board 1..200, JAM area number, else 0
//   226   1  group          group letter
//   227   1  flags          bit 0x10: the record is not in use
//   228   1  (reserved228)
//   229   1  originIndex    0: own origin; n: GEcho's origin line n
//   230   1  akaIndex       GEcho's address akas[akaIndex]
//   231  10  (reserved231)
//   241   1  areaKind       3 with the bad-echo board number: the bad-echo area
//   242   1  baseType       BaseType
//   243   1  (reserved243)
// The reserved bytes are GEcho's; they are kept as read so that a record
// copied from a template carries them on unchanged.
//
// Export entry (ExportEntry, 9 bytes):
//   0  8  address   zone, net, node, point
//   8  1  flags     GEcho's; 8 marks the node that sent a new area
//
// AREAFILE.GEX entry (AreaIndexEntry, 10 bytes):
//   0  4  crc           CRC-32 of the tag's characters (all ones start, no
//                       final complement, no case folding)
//   4  2  areaNumber
//   6  4  recordOffset  AREAFILE.GE offset at which the record starts
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "msgbase/base_type.h"
#include "util/net_address.h"
#include "util/text.h"

namespace norvask {

struct AreaFileHeader {
  static constexpr std::size_t kEncodedSize = 6;
  static constexpr std::size_t kOffHeaderSize = 0;
  static constexpr std::size_t kOffRecordSize = 2;
  static constexpr std::size_t kOffExportCount = 4;

  std::uint16_t headerSize = 0;
  std::uint16_t recordSize = 0;
  std::uint16_t exportCount = 0;

  // Bytes from one record's start to the next one's.
  std::uint32_t stride() const;

  // REQUIRES: b.size() >= kEncodedSize.
  static AreaFileHeader decodeFrom(std::span<const std::byte> b);
  void encodeTo(std::span<std::byte> b) const;
};

struct AreaRecord {
  static constexpr std::size_t kEncodedSize = 244;
  static constexpr std::size_t kOffTag = 0;
  static constexpr std::size_t kTagSize = 51;
  static constexpr std::size_t kOffDescription = 51;
  static constexpr std::size_t kDescriptionSize = 61;
  static constexpr std::size_t kOffPath = 112;
  static constexpr std::size_t kPathSize = 51;
  static constexpr std::size_t kOffOrigin = 163;
  static constexpr std::size_t kOriginSize = 61;
  static constexpr std::size_t kOffAreaNumber = 224;
  static constexpr std::size_t kOffGroup = 226;
  static constexpr std::size_t kOffFlags = 227;
  static constexpr std::size_t kOffReserved228 = 228;
  static constexpr std::size_t kOffOriginIndex = 229;
  static constexpr std::size_t kOffAkaIndex = 230;
  static constexpr std::size_t kOffReserved231 = 231;
  static constexpr std::size_t kReserved231Size = 10;
  static constexpr std::size_t kOffAreaKind = 241;
  static constexpr std::size_t kOffBaseType = 242;
  static constexpr std::size_t kOffReserved243 = 243;

  static constexpr std::uint8_t kFlagUnused = 0x10;
  static constexpr std::uint8_t kKindBadEcho = 3;

  Text tag;
  Text description;
  Text path;
  Text origin;
  std::uint16_t areaNumber = 0;
  char group = '\0';
  std::uint8_t flags = 0;
  std::uint8_t reserved228 = 0;
  std::uint8_t originIndex = 0;
  std::uint8_t akaIndex = 0;
  std::array<std::uint8_t, kReserved231Size> reserved231{};
  std::uint8_t areaKind = 0;
  std::uint8_t baseType = 0;
  std::uint8_t reserved243 = 0;

  bool ignored() const { return (flags & kFlagUnused) != 0; }

  // REQUIRES: b.size() >= kEncodedSize. Texts longer than their field
  // allows are cut when encoded (see host/field_codec.h).
  static AreaRecord decodeFrom(std::span<const std::byte> b);
  void encodeTo(std::span<std::byte> b) const;

  friend bool operator==(const AreaRecord&, const AreaRecord&) = default;
};

struct ExportEntry {
  static constexpr std::size_t kEncodedSize = 9;
  static constexpr std::size_t kOffAddress = 0;
  static constexpr std::size_t kOffFlags = 8;

  NetAddress address;
  std::uint8_t flags = 0;

  static ExportEntry decodeFrom(std::span<const std::byte> b);
  void encodeTo(std::span<std::byte> b) const;
};

struct AreaIndexEntry {
  static constexpr std::size_t kEncodedSize = 10;
  static constexpr std::size_t kOffCrc = 0;
  static constexpr std::size_t kOffAreaNumber = 4;
  static constexpr std::size_t kOffRecordOffset = 6;

  std::uint32_t crc = 0;
  std::uint16_t areaNumber = 0;
  std::uint32_t recordOffset = 0;

  static AreaIndexEntry decodeFrom(std::span<const std::byte> b);
  void encodeTo(std::span<std::byte> b) const;

  friend bool operator==(const AreaIndexEntry&, const AreaIndexEntry&) = default;
};

}  // namespace norvask
