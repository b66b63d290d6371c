// Norvask's own configuration, SETUP.NV: one fixed record of 6149 bytes
// protected by a CRC-32, found in the current directory or along GE and
// PATH. Norvask only reads it; the encoder exists for tests and the setup
// tool.
//
// Little-endian. Text[n] is a counted text: a length byte and room for n
// characters. NetAddress is 8 bytes (zone, net, node, point).
//
//   Offset  Size  Field               Type
//      0       2  version             u16, must be 1
//      2      88  addresses           11 x NetAddress (entry 1 is the main one)
//     90     510  names               10 x Text[50]
//    600     256  hostDirectory       Text[255], GEcho's directory
//    856       2  (reserved856)
//    858     256  reportDirectory     Text[255], empty: GEcho's netmail dir
//   1114       2  (reserved1114)
//   1116     129  logFileName         Text[128], empty: no log
//   1245     131  areaDefFileName     Text[130], empty: no AreaDef output
//   1376       1  reportAddressIndex  1..11, entry of addresses
//   1377       1  reportNameIndex     1..10, entry of names
//   1378       2  lineWidth           u16, line width while scanning
//   1380    3150  exportList          350 x ExportEntry (9 bytes)
//   4530      80  allowedNodes        10 x NetAddress
//   4610      91  dayNames            7 x Text[12], Sunday first
//   4701     156  monthNames          12 x Text[12], January first
//   4857     768  (reserved4857)
//   5625      32  excludedBoards      set of 0..255, bit b%8 of byte b/8
//   5657     244  areaTemplate        AreaRecord, the model of new areas
//   5901     244  announceArea        AreaRecord; area number 0: no announce
//   6145       4  crc                 u32, CRC-32 of bytes 0..6144
//
// The reserved bytes belong to other tools; they are kept as read, so an
// encoded record reproduces the file byte for byte (apart from the unused
// room behind counted texts, which is written as zeros).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "host/area_records.h"
#include "util/net_address.h"
#include "util/number_set.h"
#include "util/status.h"
#include "util/text.h"

namespace norvask {

struct RunContext;

inline constexpr const char* kToolConfigName = "SETUP.NV";

struct ToolConfig {
  static constexpr std::size_t kEncodedSize = 6149;
  static constexpr std::size_t kCrcCoveredSize = 6145;  // bytes 0..6144

  static constexpr std::uint16_t kExpectedVersion = 1;
  static constexpr std::size_t kAddressCount = 11;
  static constexpr std::size_t kNameCount = 10;
  static constexpr std::size_t kNameLength = 50;
  static constexpr std::size_t kDirectoryLength = 255;
  static constexpr std::size_t kLogFileNameLength = 128;
  static constexpr std::size_t kAreaDefFileNameLength = 130;
  static constexpr std::size_t kExportCount = 350;
  static constexpr std::size_t kAllowedNodeCount = 10;
  static constexpr std::size_t kDayCount = 7;
  static constexpr std::size_t kMonthCount = 12;
  static constexpr std::size_t kCalendarNameLength = 12;

  static constexpr std::size_t kOffVersion = 0;
  static constexpr std::size_t kOffAddresses = 2;
  static constexpr std::size_t kOffNames = 90;
  static constexpr std::size_t kOffHostDirectory = 600;
  static constexpr std::size_t kOffReserved856 = 856;
  static constexpr std::size_t kOffReportDirectory = 858;
  static constexpr std::size_t kOffReserved1114 = 1114;
  static constexpr std::size_t kOffLogFileName = 1116;
  static constexpr std::size_t kOffAreaDefFileName = 1245;
  static constexpr std::size_t kOffReportAddressIndex = 1376;
  static constexpr std::size_t kOffReportNameIndex = 1377;
  static constexpr std::size_t kOffLineWidth = 1378;
  static constexpr std::size_t kOffExportList = 1380;
  static constexpr std::size_t kOffAllowedNodes = 4530;
  static constexpr std::size_t kOffDayNames = 4610;
  static constexpr std::size_t kOffMonthNames = 4701;
  static constexpr std::size_t kOffReserved4857 = 4857;
  static constexpr std::size_t kReserved4857Size = 768;
  static constexpr std::size_t kOffExcludedBoards = 5625;
  static constexpr std::size_t kOffAreaTemplate = 5657;
  static constexpr std::size_t kOffAnnounceArea = 5901;
  static constexpr std::size_t kOffCrc = 6145;

  std::uint16_t version = kExpectedVersion;
  std::array<NetAddress, kAddressCount> addresses{};  // addresses[0] is entry 1
  std::array<Text, kNameCount> names;                 // names[0] is entry 1
  Text hostDirectory;
  std::array<std::uint8_t, 2> reserved856{};
  Text reportDirectory;
  std::array<std::uint8_t, 2> reserved1114{};
  Text logFileName;
  Text areaDefFileName;
  std::uint8_t reportAddressIndex = 1;
  std::uint8_t reportNameIndex = 1;
  std::uint16_t lineWidth = 0;
  std::array<ExportEntry, kExportCount> exportList{};  // exportList[0] is entry 1
  std::array<NetAddress, kAllowedNodeCount> allowedNodes{};
  std::array<Text, kDayCount> dayNames;      // [0] Sunday
  std::array<Text, kMonthCount> monthNames;  // [0] January
  std::array<std::uint8_t, kReserved4857Size> reserved4857{};
  // Hudson boards never given to a new area; a run adds the boards of
  // GEcho's Hudson areas and of the boards it gives out.
  NumberSet<0, 255> excludedBoards;
  AreaRecord areaTemplate;
  AreaRecord announceArea;
  std::uint32_t crc = 0;

  bool boardExcluded(std::uint8_t board) const { return excludedBoards.contains(board); }
  void excludeBoard(std::uint8_t board) { excludedBoards.insert(board); }

  // The address entry reportAddressIndex and the name entry reportNameIndex.
  // REQUIRES: indexesValid().
  const NetAddress& reportAddress() const { return addresses[reportAddressIndex - 1]; }
  const Text& reportName() const { return names[reportNameIndex - 1]; }
  bool indexesValid() const;

  // REQUIRES: b.size() >= kEncodedSize. decodeFrom takes crc as stored;
  // encodeTo writes the crc field as it stands (see sealCrc).
  static ToolConfig decodeFrom(std::span<const std::byte> b);
  void encodeTo(std::span<std::byte> b) const;

  // CRC-32 of the first kCrcCoveredSize bytes of an encoded record.
  // REQUIRES: b.size() >= kCrcCoveredSize.
  static std::uint32_t computeCrc(std::span<const std::byte> b);
  // Sets crc to the CRC of this record as encodeTo writes it.
  void sealCrc();
};

// Finds SETUP.NV in the current directory and then along GE and PATH, reads
// and validates it into ctx.config and expands the template's description.
// A config failure (its sentence naming the file and the check) when it is
// not found, cannot be opened or read, is shorter than
// 6149 bytes, has another version, a CRC mismatch, or a report address or
// name index outside its table. A longer file is accepted; only its first
// 6149 bytes count.
Status loadToolConfig(RunContext& ctx);

// Expands %V (the version text) and %D (longDate) in a description: "%"
// and any other character gives that character, a "%" at the end is
// dropped. The result is cut to the 60 characters the record's field holds.
Text expandDescription(const Text& description, const Text& longDate);

}  // namespace norvask
