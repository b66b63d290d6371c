/*
 * Checks the tool configuration record byte by byte, and the expansion of percent codes in
 * descriptions. The layout test fills the record, encodes it and compares chosen offsets, then
 * decodes and encodes again, so both directions must agree with a table written by hand as well as
 * with each other. Two more tests work on the encoded bytes directly: one pins the range the
 * checksum covers, the other gives a text field a length larger than its room.
 */
#include "run/tool_config.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/ge_system.h"
#include "util/crc32.h"

namespace norvask::testing {
namespace {

uint8_t byteAt(const Bytes& b, std::size_t at) { return std::to_integer<uint8_t>(b[at]); }

// Arrays such as names are set at their first and last elements, so a wrong element size shifts
// the last one off its expected offset. The reserved bytes get values too, since a codec that
// dropped them would otherwise go unnoticed.
TEST(ToolConfigTest, EveryFieldLandsAtItsOffset) {
  ToolConfig c;
  c.version = 0x0201;
  c.addresses[0] = address(2, 5020, 1);
  c.addresses[10] = address(3, 4, 5, 6);
  c.names[0] = "Sysop";
  c.names[9] = "Last";
  c.hostDirectory = "C:\\GECHO\\";
  c.reserved856 = {0xA1, 0xA2};
  c.reportDirectory = "R";
  c.reserved1114 = {0xB1, 0xB2};
  c.logFileName = "L";
  c.areaDefFileName = "A";
  c.reportAddressIndex = 11;
  c.reportNameIndex = 10;
  c.lineWidth = 0x0150;
  c.exportList[0] = ExportEntry{address(2, 5020, 2), 8};
  c.exportList[349] = ExportEntry{address(9, 9, 9), 7};
  c.allowedNodes[9] = address(1, 2, 3);
  c.dayNames[0] = "Sunday";
  c.dayNames[6] = "Saturday";
  c.monthNames[0] = "January";
  c.monthNames[11] = "December";
  c.reserved4857[0] = 0xC1;
  c.reserved4857[767] = 0xC2;
  c.excludeBoard(0);
  c.excludeBoard(255);
  c.areaTemplate = areaRecord("TEMPLATE", BaseType::kJam, 0, "C:\\JAM\\");
  c.announceArea = areaRecord("ANNOUNCE", BaseType::kFido, 0x1234);
  c.crc = 0xDEADBEEF;

  Bytes b(ToolConfig::kEncodedSize);
  c.encodeTo(b);
  // Numbers are stored low byte first: 5020 is 0x139C, so 0x9C stands at 4 and 0x13 at 5. Counted
  // texts put their length before the first character: names[9] starts at 90 + 51 * 9 = 549 with a
  // 4, and its 'L' follows at 550. Boards 0 and 255 are the lowest bit of byte 5625 and the
  // highest of byte 5656.
  const std::vector<std::pair<std::size_t, uint8_t>> expected = {
      {0, 0x01},
      {1, 0x02},  // version
      {2, 2},
      {4, 0x9C},
      {5, 0x13},
      {6, 1},  // addresses[0]
      {82, 3},
      {84, 4},
      {86, 5},
      {88, 6},  // addresses[10]
      {90, 5},
      {91, 'S'},  // names[0]
      {90 + 51 * 9, 4},
      {91 + 51 * 9, 'L'},  // names[9]
      {600, 9},
      {601, 'C'},
      {856, 0xA1},
      {857, 0xA2},
      {858, 1},
      {859, 'R'},
      {1114, 0xB1},
      {1115, 0xB2},
      {1116, 1},
      {1117, 'L'},
      {1245, 1},
      {1246, 'A'},
      {1376, 11},
      {1377, 10},
      {1378, 0x50},
      {1379, 0x01},
      {1380, 2},
      {1384, 2},
      {1388, 8},  // exportList[0]
      {1380 + 9 * 349, 9},
      {1380 + 9 * 349 + 8, 7},  // exportList[349]
      {4530 + 72, 1},
      {4530 + 74, 2},
      {4530 + 76, 3},  // allowedNodes[9]
      {4610, 6},
      {4611, 'S'},
      {4610 + 13 * 6, 8},  // dayNames
      {4701, 7},
      {4702, 'J'},
      {4701 + 13 * 11, 8},  // monthNames
      {4857, 0xC1},
      {5624, 0xC2},
      {5625, 0x01},
      {5656, 0x80},  // excludedBoards 0 and 255
      {5657, 'T'},
      {5657 + 242, 3},  // areaTemplate
      {5901, 'A'},
      {5901 + 224, 0x34},
      {6125, 0x34},
      {6126, 0x12},
      {6145, 0xEF},
      {6148, 0xDE},  // crc
  };
  for (const auto& [offset, value] : expected)
    EXPECT_EQ(byteAt(b, offset), value) << "offset " << offset;

  // Decoding the bytes gives the record back, and encoding that the bytes.
  const ToolConfig d = ToolConfig::decodeFrom(b);
  Bytes again(ToolConfig::kEncodedSize);
  d.encodeTo(again);
  EXPECT_EQ(again, b);
  EXPECT_EQ(d.names[9], Text("Last"));
  EXPECT_EQ(d.exportList[349].flags, 7);
  EXPECT_TRUE(d.boardExcluded(255));
  EXPECT_FALSE(d.boardExcluded(254));
  EXPECT_EQ(d.announceArea.areaNumber, 0x1234);
}

TEST(ToolConfigTest, SealedCrcCoversBytesUpTo6144) {
  ToolConfig c = defaultToolConfig();
  c.sealCrc();
  Bytes b(ToolConfig::kEncodedSize);
  c.encodeTo(b);
  EXPECT_EQ(c.crc, crc32Block(asUint8(std::span<const std::byte>(b).first(6145))));
  EXPECT_EQ(ToolConfig::computeCrc(b), c.crc);
  // Byte 6144 is the last one covered; a range ending one byte early would miss this flipped bit.
  b[6144] ^= std::byte{0x80};
  EXPECT_NE(ToolConfig::computeCrc(b), c.crc);
}

TEST(ToolConfigTest, CountedTextWithAnOverlongLengthByteIsCut) {
  Bytes b(ToolConfig::kEncodedSize);
  b[ToolConfig::kOffLogFileName] = std::byte{200};  // room for 128 only
  for (std::size_t i = 1; i <= 128; ++i) b[ToolConfig::kOffLogFileName + i] = std::byte{'x'};
  EXPECT_EQ(ToolConfig::decodeFrom(b).logFileName.length(), 128u);
}

TEST(ExpandDescriptionTest, EscapesAndTheirEdges) {
  struct Case {
    const char* in;
    const char* out;
  };
  // A percent sign before an unknown letter vanishes and the letter stays, lower-case v included;
  // a lone one at the end is dropped.
  const Case cases[] = {
      {"New %V area", "New Norvask 1.06 area"},
      {"Made %D", "Made Thursday 24 December 26"},
      {"100%% sure", "100% sure"},
      {"lost%", "lost"},
      {"%x%Vy", "xNorvask 1.06y"},
      {"plain", "plain"},
      {"", ""},
      {"%v lower", "v lower"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(expandDescription(c.in, "Thursday 24 December 26"), Text(c.out)) << c.in;
  }
  // The record's field holds 60 characters: a longer expansion is cut.
  const Text longer = expandDescription(Text(std::string(50, 'a') + "%V"), "");
  // The 50 letters leave room for 10 of the 12 characters that %V expands to.
  EXPECT_EQ(longer, Text(std::string(50, 'a') + "Norvask 1."));
}

}  // namespace
}  // namespace norvask::testing
