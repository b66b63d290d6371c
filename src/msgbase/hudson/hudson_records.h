// The records of the Hudson base files, decoded and encoded field by field
// (little-endian, record numbers from 0).
//
//   file          record  one record
//   MSGINFO.BBS      406  HudsonInfo, the only record
//   MSGHDR.BBS       187  HudsonHeader, one per message in the order stored
//   MSGIDX.BBS         3  IndexRecord, per header record (same number)
//   MSGTOIDX.BBS      36  name record: the recipient, length-prefixed, up to
//                         35 characters, per header record (same number)
//   MSGTXT.BBS       256  text block: a length byte (0..255), 255 characters
//   LASTREAD.BBS     400  per user slot: 200 last-read numbers, board order
//   ECHOMAIL.BBS,      2  a header record number waiting for export
//   NETMAIL.BBS
//
// HudsonInfo:
//   offset size field
//        0    2 lowNumber
//        2    2 highNumber     the last message number given out
//        4    2 totalActive    existing messages of all boards
//        6  400 boardActive    existing messages of boards 1..200
//
// HudsonHeader:
//   offset size field
//        0    2 number
//        2    2 prevReply      the message this one replies to
//        4    2 nextReply      the first reply
//        6    2 timesRead
//        8    2 startBlock     first text block in MSGTXT.BBS
//       10    2 blockCount
//       12    2 destNet
//       14    2 destNode
//       16    2 origNet
//       18    2 origNode
//       20    1 destZone
//       21    1 origZone
//       22    2 cost
//       24    1 msgAttr        kMsgAttr* bits
//       25    1 netAttr        kNetAttr* bits
//       26    1 board          1..200
//       27    6 postTime       length-prefixed, up to 5: HH:MM
//       33    9 postDate       length-prefixed, up to 8: MM-DD-YY
//       42   36 whoTo          length-prefixed, up to 35
//       78   36 whoFrom        length-prefixed, up to 35
//      114   73 subjectLine    length-prefixed, up to 72
//
// A length-prefixed field may hold leftovers of earlier contents behind its
// length; they are never read, and encoding fills them with zeros. A length
// byte beyond the field's room is taken as the room.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "msgbase/base_type.h"
#include "util/text.h"

namespace norvask::hudson {

inline constexpr uint16_t kFirstBoard = 1;
// The index number of a deleted message.
inline constexpr uint16_t kDeletedNumber = 65535;

inline constexpr uint16_t kInfoRecordSize = 406;
inline constexpr uint16_t kHeaderRecordSize = 187;
inline constexpr uint16_t kIndexRecordSize = 3;
inline constexpr uint16_t kNameRecordSize = 36;
inline constexpr uint16_t kTextBlockSize = 256;
inline constexpr uint16_t kLastReadRecordSize = 400;
inline constexpr uint16_t kExportRecordSize = 2;

// Characters of one text block, and the blocks of one message the base reads
// and writes.
inline constexpr uint16_t kBlockTextLength = 255;
inline constexpr uint16_t kMaxMessageBlocks = 64;

inline constexpr std::size_t kNameMaxLength = 35;
inline constexpr std::size_t kSubjectMaxLength = 72;
inline constexpr std::size_t kDateLength = 8;
inline constexpr std::size_t kTimeLength = 5;

// msgAttr bits.
inline constexpr uint8_t kMsgAttrDeleted = 0x01;
inline constexpr uint8_t kMsgAttrNetPending = 0x02;  // netmail waiting for export
inline constexpr uint8_t kMsgAttrNetMail = 0x04;
inline constexpr uint8_t kMsgAttrPrivate = 0x08;
inline constexpr uint8_t kMsgAttrReceived = 0x10;
inline constexpr uint8_t kMsgAttrEchoPending = 0x20;  // echomail waiting for export
inline constexpr uint8_t kMsgAttrLocal = 0x40;

// netAttr bits.
inline constexpr uint8_t kNetAttrKillSent = 0x01;
inline constexpr uint8_t kNetAttrSent = 0x02;
inline constexpr uint8_t kNetAttrFileAttach = 0x04;
inline constexpr uint8_t kNetAttrCrash = 0x08;
inline constexpr uint8_t kNetAttrReceiptRequest = 0x10;
inline constexpr uint8_t kNetAttrAuditRequest = 0x20;
inline constexpr uint8_t kNetAttrIsReceipt = 0x40;
inline constexpr uint8_t kNetAttrFileRequest = 0x80;

// The name records of a deleted and of a received message.
inline constexpr std::string_view kDeletedName = "* Deleted *";
inline constexpr std::string_view kReceivedName = "* Received *";

struct HudsonInfo {
  static constexpr std::size_t kEncodedSize = kInfoRecordSize;

  uint16_t lowNumber = 0;
  uint16_t highNumber = 0;
  uint16_t totalActive = 0;
  std::array<uint16_t, kLastHudsonBoard> boardActive{};  // entry b - 1 for board b

  // REQUIRES: out.size() >= kEncodedSize.
  void encodeTo(std::span<uint8_t> out) const;
  // False (and the record unchanged) when fewer than kEncodedSize bytes are
  // given.
  bool decodeFrom(std::span<const uint8_t> in);
  friend bool operator==(const HudsonInfo&, const HudsonInfo&) = default;
};

struct IndexRecord {
  static constexpr std::size_t kEncodedSize = kIndexRecordSize;

  uint16_t number = 0;
  uint8_t board = 0;

  // Record i of a block of index records. REQUIRES: the block holds it.
  static IndexRecord at(std::span<const uint8_t> block, std::size_t i);
  void encodeTo(std::span<uint8_t> out) const;
};

struct HudsonHeader {
  static constexpr std::size_t kEncodedSize = kHeaderRecordSize;

  uint16_t number = 0;
  uint16_t prevReply = 0;
  uint16_t nextReply = 0;
  uint16_t timesRead = 0;
  uint16_t startBlock = 0;
  uint16_t blockCount = 0;
  uint16_t destNet = 0;
  uint16_t destNode = 0;
  uint16_t origNet = 0;
  uint16_t origNode = 0;
  uint8_t destZone = 0;
  uint8_t origZone = 0;
  uint16_t cost = 0;
  uint8_t msgAttr = 0;
  uint8_t netAttr = 0;
  uint8_t board = 0;
  Text postTime;     // at most 5 characters
  Text postDate;     // at most 8
  Text whoTo;        // at most 35
  Text whoFrom;      // at most 35
  Text subjectLine;  // at most 72

  // REQUIRES: out.size() >= kEncodedSize. Texts are cut to their room.
  void encodeTo(std::span<uint8_t> out) const;
  // False (and the record unchanged) when fewer than kEncodedSize bytes are
  // given.
  bool decodeFrom(std::span<const uint8_t> in);
  friend bool operator==(const HudsonHeader&, const HudsonHeader&) = default;
};

// A MSGTOIDX.BBS record. REQUIRES: the span holds kNameRecordSize bytes.
Text decodeNameRecord(std::span<const uint8_t> in);
void encodeNameRecord(std::span<uint8_t> out, const Text& name);

}  // namespace norvask::hudson
