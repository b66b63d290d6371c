/*
 * Converts the area file structures between their fields in memory and little-endian bytes, one
 * field at a time. Each decodeFrom has an encodeTo using the same offsets, so a new field must go
 * into both or a rewrite loses it. Offsets count from the start of the structure, so callers cut a
 * larger buffer down to that point first. Values are not judged here: a header with sizes below
 * their minimum decodes as it stands.
 */
#include "host/area_records.h"

#include "util/le_coding.h"

namespace norvask {

std::uint32_t AreaFileHeader::stride() const {
  // Widened before the arithmetic because the sum can pass 16 bits: recordSize 244 with 60 exports
  // gives 784, but the largest header values give 655350.
  return std::uint32_t{recordSize} + std::uint32_t{ExportEntry::kEncodedSize} * exportCount;
}

AreaFileHeader AreaFileHeader::decodeFrom(std::span<const std::byte> b) {
  AreaFileHeader h;
  h.headerSize = getLe16(b, kOffHeaderSize);
  h.recordSize = getLe16(b, kOffRecordSize);
  h.exportCount = getLe16(b, kOffExportCount);
  return h;
}

void AreaFileHeader::encodeTo(std::span<std::byte> b) const {
  putLe16(b, kOffHeaderSize, headerSize);
  putLe16(b, kOffRecordSize, recordSize);
  putLe16(b, kOffExportCount, exportCount);
}

namespace {

std::uint8_t byteAt(std::span<const std::byte> b, std::size_t at) {
  return std::to_integer<std::uint8_t>(b[at]);
}

void putByte(std::span<std::byte> b, std::size_t at, std::uint8_t v) {
  b[at] = static_cast<std::byte>(v);
}

}  // namespace

AreaRecord AreaRecord::decodeFrom(std::span<const std::byte> b) {
  AreaRecord r;
  r.tag = getZeroTerm(b, kOffTag, kTagSize);
  r.description = getZeroTerm(b, kOffDescription, kDescriptionSize);
  r.path = getZeroTerm(b, kOffPath, kPathSize);
  r.origin = getZeroTerm(b, kOffOrigin, kOriginSize);
  r.areaNumber = getLe16(b, kOffAreaNumber);
  // The cast keeps the bit pattern, so a group byte above 127 comes back unchanged through
  // encodeTo.
  r.group = static_cast<char>(byteAt(b, kOffGroup));
  r.flags = byteAt(b, kOffFlags);
  r.reserved228 = byteAt(b, kOffReserved228);
  r.originIndex = byteAt(b, kOffOriginIndex);
  r.akaIndex = byteAt(b, kOffAkaIndex);
  for (std::size_t i = 0; i < kReserved231Size; ++i)
    r.reserved231[i] = byteAt(b, kOffReserved231 + i);
  r.areaKind = byteAt(b, kOffAreaKind);
  r.baseType = byteAt(b, kOffBaseType);
  r.reserved243 = byteAt(b, kOffReserved243);
  return r;
}

void AreaRecord::encodeTo(std::span<std::byte> b) const {
  // The field size passed includes the terminator, so 51 bytes hold a tag of at most 50
  // characters.
  putZeroTerm(b, kOffTag, kTagSize, tag);
  putZeroTerm(b, kOffDescription, kDescriptionSize, description);
  putZeroTerm(b, kOffPath, kPathSize, path);
  putZeroTerm(b, kOffOrigin, kOriginSize, origin);
  putLe16(b, kOffAreaNumber, areaNumber);
  putByte(b, kOffGroup, static_cast<std::uint8_t>(group));
  putByte(b, kOffFlags, flags);
  putByte(b, kOffReserved228, reserved228);
  putByte(b, kOffOriginIndex, originIndex);
  putByte(b, kOffAkaIndex, akaIndex);
  for (std::size_t i = 0; i < kReserved231Size; ++i)
    putByte(b, kOffReserved231 + i, reserved231[i]);
  putByte(b, kOffAreaKind, areaKind);
  putByte(b, kOffBaseType, baseType);
  putByte(b, kOffReserved243, reserved243);
}

ExportEntry ExportEntry::decodeFrom(std::span<const std::byte> b) {
  ExportEntry e;
  e.address = decodeAddress(b, kOffAddress);
  e.flags = byteAt(b, kOffFlags);
  return e;
}

void ExportEntry::encodeTo(std::span<std::byte> b) const {
  encodeAddress(b, kOffAddress, address);
  putByte(b, kOffFlags, flags);
}

AreaIndexEntry AreaIndexEntry::decodeFrom(std::span<const std::byte> b) {
  AreaIndexEntry e;
  e.crc = getLe32(b, kOffCrc);
  e.areaNumber = getLe16(b, kOffAreaNumber);
  e.recordOffset = getLe32(b, kOffRecordOffset);
  return e;
}

void AreaIndexEntry::encodeTo(std::span<std::byte> b) const {
  // Field by field the entry takes exactly 10 bytes, with recordOffset at 6; the struct in memory
  // usually has alignment padding and cannot be written as it is.
  putLe32(b, kOffCrc, crc);
  putLe16(b, kOffAreaNumber, areaNumber);
  putLe32(b, kOffRecordOffset, recordOffset);
}

}  // namespace norvask
