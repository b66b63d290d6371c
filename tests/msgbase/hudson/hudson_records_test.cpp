// The record codecs against records built byte by byte from the layout.
#include "msgbase/hudson/hudson_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hudson_fixture.h"

namespace norvask::hudson {
namespace {

// The span points into the string and doesn't own it, so a temporary may be passed only where the
// bytes are used up within the same expression, as with decodeNameRecord below.
std::span<const uint8_t> bytesOf(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// The 16-bit values have two different bytes each, such as 513 (0x0201) and 0x1234, so a swapped
// byte order can't go unnoticed.
TEST(HudsonRecordsTest, HeaderDecodesAndEncodesFieldByField) {
  testing::RawMessage m = testing::message(513, 17, "");
  m.to = "Sysop";
  m.from = "Some Body";
  m.subject = std::string(80, 's');  // cut to 72
  m.msgAttr = 0x48;
  m.netAttr = 0x81;
  m.origZone = 3;
  m.origNet = 0x1234;
  m.origNode = 0xFEDC;
  const std::string raw = testing::rawHeader(m, 0x0102, 7);
  ASSERT_EQ(raw.size(), HudsonHeader::kEncodedSize);

  HudsonHeader h;
  ASSERT_TRUE(h.decodeFrom(bytesOf(raw)));
  EXPECT_EQ(h.number, 513);
  EXPECT_EQ(h.startBlock, 0x0102);
  EXPECT_EQ(h.blockCount, 7);
  EXPECT_EQ(h.origZone, 3);
  EXPECT_EQ(h.origNet, 0x1234);
  EXPECT_EQ(h.origNode, 0xFEDC);
  EXPECT_EQ(h.msgAttr, 0x48);
  EXPECT_EQ(h.netAttr, 0x81);
  EXPECT_EQ(h.board, 17);
  EXPECT_EQ(h.postTime, Text("12:34"));
  EXPECT_EQ(h.postDate, Text("01-02-96"));
  EXPECT_EQ(h.whoTo, Text("Sysop"));
  EXPECT_EQ(h.whoFrom, Text("Some Body"));
  EXPECT_EQ(h.subjectLine, Text(std::string(72, 's')));

  // The buffer starts as 0xEE so that each byte encodeTo fails to write, including those behind a
  // short string, differs from the raw record.
  std::vector<uint8_t> out(HudsonHeader::kEncodedSize, 0xEE);
  h.encodeTo(out);
  EXPECT_EQ(std::string(out.begin(), out.end()), raw);

  // A cut record is refused and leaves the fields alone.
  EXPECT_FALSE(h.decodeFrom(bytesOf(raw).first(186)));
  EXPECT_EQ(h.number, 513);
}

// Strings are stored as a length byte followed by a fixed room. A length larger than the room must
// be cut to it, or decoding would run into the next field or, for the 36-byte name record, past
// its end.
TEST(HudsonRecordsTest, LengthBytesBeyondTheirRoomReadAsTheRoom) {
  std::string raw = testing::rawHeader(testing::message(1, 1), 0, 1);
  raw[27] = '\x09';   // postTime: room for 5
  raw[33] = '\xFF';   // postDate: room for 8
  raw[114] = '\xFF';  // subject: room for 72
  HudsonHeader h;
  ASSERT_TRUE(h.decodeFrom(bytesOf(raw)));
  EXPECT_EQ(h.postTime.length(), 5u);
  EXPECT_EQ(h.postDate.length(), 8u);
  EXPECT_EQ(h.subjectLine.length(), 72u);
  EXPECT_EQ(decodeNameRecord(bytesOf(std::string("\xF0") + std::string(35, 'n'))),
            Text(std::string(35, 'n')));
}

TEST(HudsonRecordsTest, InformationAndIndexRecords) {
  std::string raw = testing::le16Bytes(1) + testing::le16Bytes(0x0304) + testing::le16Bytes(9);
  // The counters run from 300 to 60000, so each board has its own value and the upper ones show
  // that the fields are read as unsigned.
  for (int b = 1; b <= 200; ++b) raw += testing::le16Bytes(static_cast<uint16_t>(b * 300));
  HudsonInfo info;
  ASSERT_TRUE(info.decodeFrom(bytesOf(raw)));
  EXPECT_EQ(info.highNumber, 0x0304);
  EXPECT_EQ(info.totalActive, 9);
  EXPECT_EQ(info.boardActive[0], 300);
  EXPECT_EQ(info.boardActive[199], 60000);
  std::vector<uint8_t> out(HudsonInfo::kEncodedSize);
  info.encodeTo(out);
  EXPECT_EQ(std::string(out.begin(), out.end()), raw);
  EXPECT_FALSE(info.decodeFrom(bytesOf(raw).first(405)));

  // Two index records of three bytes, number then board. Position 1 starts at byte 3 and gives
  // 65535, the deleted mark, with board 0xC8 = 200.
  const std::string index = testing::le16Bytes(7) + "\x02" + testing::le16Bytes(65535) + "\xC8";
  const IndexRecord second = IndexRecord::at(bytesOf(index), 1);
  EXPECT_EQ(second.number, kDeletedNumber);
  EXPECT_EQ(second.board, 200);
}

}  // namespace
}  // namespace norvask::hudson
