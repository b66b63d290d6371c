/*
 * Pins the on-disk layout of the area file's records byte by byte. Raw buffers are filled at fixed
 * offsets, decoded into structs, compared field by field and encoded again, so a moved field, a
 * swapped byte order or a lost reserved byte shows up as a difference. Two more rules are held
 * here: text fields are cut so that their zero byte still fits, and numbers go low byte first.
 */
#include "host/area_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace norvask {
namespace {

using Bytes = std::vector<std::byte>;

// Copies the characters without their zero byte; the field still ends in zero because the test
// buffers start zero-filled. The caller keeps the offset plus the length inside the buffer.
void putText(Bytes& b, std::size_t at, const char* s) {
  std::memcpy(b.data() + at, s, std::strlen(s));
}
void put(Bytes& b, std::size_t at, std::initializer_list<int> values) {
  for (int v : values) b[at++] = static_cast<std::byte>(v);
}

TEST(AreaRecordTest, DecodesEveryFieldAtItsOffsetAndEncodesTheSameBytes) {
  Bytes b(AreaRecord::kEncodedSize);
  putText(b, 0, "FIDO.DEV-NEWS");
  putText(b, 51, "Developer news");
  putText(b, 112, "C:\\JAM\\FIDODEV-");
  putText(b, 163, "Own origin");
  put(b, 224, {0x2D, 0x01});  // area 301
  put(b, 226, {'C', 0x10, 0xA5, 2, 7});
  put(b, 231, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  put(b, 241, {3, 3, 0x5A});

  const AreaRecord r = AreaRecord::decodeFrom(b);
  EXPECT_EQ(r.tag, Text("FIDO.DEV-NEWS"));
  EXPECT_EQ(r.description, Text("Developer news"));
  EXPECT_EQ(r.path, Text("C:\\JAM\\FIDODEV-"));
  EXPECT_EQ(r.origin, Text("Own origin"));
  EXPECT_EQ(r.areaNumber, 301);
  EXPECT_EQ(r.group, 'C');
  EXPECT_EQ(r.flags, 0x10);
  EXPECT_TRUE(r.ignored());
  EXPECT_EQ(r.reserved228, 0xA5);
  EXPECT_EQ(r.originIndex, 2);
  EXPECT_EQ(r.akaIndex, 7);
  EXPECT_EQ(r.reserved231[0], 1);
  EXPECT_EQ(r.reserved231[9], 10);
  EXPECT_EQ(r.areaKind, 3);
  EXPECT_EQ(r.baseType, 3);
  EXPECT_EQ(r.reserved243, 0x5A);

  // Filled with 0xEE instead of zero, so a byte the encoder skips differs from the zero padding in
  // b.
  Bytes out(AreaRecord::kEncodedSize, std::byte{0xEE});
  r.encodeTo(out);
  EXPECT_EQ(out, b);
}

TEST(AreaRecordTest, TextFieldsAlwaysKeepTheirTerminator) {
  // A tag field of 51 letters without a zero is written back as 50 letters
  // and its terminator.
  Bytes b(AreaRecord::kEncodedSize);
  std::memset(b.data(), 'T', AreaRecord::kTagSize);
  AreaRecord r = AreaRecord::decodeFrom(b);

  // A description longer than its field is cut to 60 and terminated; the
  // next field is untouched.
  r.description = Text(std::string(80, 'd'));
  r.path = "P";
  Bytes out(AreaRecord::kEncodedSize);
  r.encodeTo(out);
  // The tag field covers bytes 0 to 50, so byte 49 holds the fiftieth letter and byte 50 the
  // terminator.
  EXPECT_EQ(out[49], std::byte{'T'});
  EXPECT_EQ(out[50], std::byte{0});
  // The description starts at 51: its sixtieth letter lies at 110, its terminator at 111, and the
  // path begins at 112.
  EXPECT_EQ(out[51 + 59], std::byte{'d'});
  EXPECT_EQ(out[51 + 60], std::byte{0});
  EXPECT_EQ(out[112], std::byte{'P'});
  EXPECT_EQ(AreaRecord::decodeFrom(out).description, Text(std::string(60, 'd')));
}

TEST(AreaFileRecordsTest, HeaderExportEntryAndIndexEntryAreLittleEndian) {
  // 0x0102 is 258, while the same bytes read high first would give 0x0201, 513. The stride adds 9
  // bytes per export entry to the record: 250 + 9 * 258 = 2572.
  const Bytes header{std::byte{0x06}, std::byte{0x00}, std::byte{0xFA},
                     std::byte{0x00}, std::byte{0x02}, std::byte{0x01}};
  const AreaFileHeader h = AreaFileHeader::decodeFrom(header);
  EXPECT_EQ(h.headerSize, 6);
  EXPECT_EQ(h.recordSize, 250);
  EXPECT_EQ(h.exportCount, 258);
  EXPECT_EQ(h.stride(), 250u + 9u * 258u);
  Bytes headerOut(6);
  h.encodeTo(headerOut);
  EXPECT_EQ(headerOut, header);

  Bytes entry(ExportEntry::kEncodedSize);
  put(entry, 0, {0x02, 0x00, 0x9C, 0x13, 0xFF, 0xFF, 0x05, 0x00, 0x08});
  const ExportEntry e = ExportEntry::decodeFrom(entry);
  EXPECT_EQ(e.address.zone, 2);
  EXPECT_EQ(e.address.net, 5020);
  EXPECT_EQ(e.address.node, 65535);
  EXPECT_EQ(e.address.point, 5);
  EXPECT_EQ(e.flags, 8);
  Bytes entryOut(ExportEntry::kEncodedSize);
  e.encodeTo(entryOut);
  EXPECT_EQ(entryOut, entry);

  Bytes index(AreaIndexEntry::kEncodedSize);
  // The offset's top bit is set, so a signed 32-bit reading would turn it negative.
  put(index, 0, {0xD9, 0xC6, 0x0B, 0x34, 0xC9, 0x00, 0x06, 0x00, 0x01, 0x80});
  const AreaIndexEntry x = AreaIndexEntry::decodeFrom(index);
  EXPECT_EQ(x.crc, 0x340BC6D9u);
  EXPECT_EQ(x.areaNumber, 201);
  EXPECT_EQ(x.recordOffset, 0x80010006u);
  Bytes indexOut(AreaIndexEntry::kEncodedSize);
  x.encodeTo(indexOut);
  EXPECT_EQ(indexOut, index);
}

TEST(AreaFileRecordsTest, BaseTypeNames) {
  EXPECT_EQ(baseTypeName(0), "Passthru");
  EXPECT_EQ(baseTypeName(1), "Hudson");
  EXPECT_EQ(baseTypeName(2), "Opus");
  EXPECT_EQ(baseTypeName(3), "JAM");
  EXPECT_EQ(baseTypeName(4), "");
}

}  // namespace
}  // namespace norvask
