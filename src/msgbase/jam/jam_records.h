// The records of a JAM base, little-endian, decoded and encoded field by
// field.
//
// Header info: the first 1024 bytes of the .JHR file.
//
//   offset width field
//        0     4 signature 'J', 'A', 'M', 0
//        4     4 creation time, seconds since 1970
//        8     4 modification counter (+1 for every stored or deleted message)
//       12     4 number of active messages
//       16     4 password CRC (0xFFFFFFFF: none)
//       20     4 base message number: the number of index record 0
//       24  1000 reserved (kept as read, zeros in a new base)
//
// Message header: at its header offset in the .JHR file, 76 fixed bytes
// followed by the subfields.
//
//   offset width field
//        0     4 signature 'J', 'A', 'M', 0
//        4     2 revision (1)
//        6     2 reserved
//        8     4 length of all subfields in bytes
//       12     4 times read
//       16     4 CRC of the MSGID text (0xFFFFFFFF: none)
//       20     4 CRC of the REPLY text (0xFFFFFFFF: none)
//       24     4 number of the message this one replies to
//       28     4 number of the first reply
//       32     4 number of the next reply
//       36     4 date written, seconds since 1970
//       40     4 date received
//       44     4 date processed, seconds since 1970
//       48     4 message number
//       52     4 attributes (kAttr*)
//       56     4 second attribute word
//       60     4 offset of the text in the .JDT file
//       64     4 length of the text in bytes
//       68     4 password CRC (0xFFFFFFFF)
//       72     4 cost (the low 16 bits are the cost the system knows)
//
// Subfield: id (2), a second id (2, written 0, never read), data length (4),
// then that many data bytes without terminator.
//
// Index record (.JDX), 8 bytes; record k describes message base + k:
//
//        0     4 CRC of the recipient name, lower-cased
//        4     4 offset of the message header in the .JHR file
//
// Last-read record (.JLR), 16 bytes:
//
//        0     4 user CRC (records the system adds hold the user slot)
//        4     4 user slot
//        8     4 last-read message number
//       12     4 highest-read message number
//
// The CRCs are those of util/crc32.h (lowerCaseCrc32 for names and ids).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "util/le_coding.h"

namespace norvask::jam {

inline constexpr std::array<uint8_t, 4> kSignature = {'J', 'A', 'M', 0};
inline constexpr uint32_t kNoCrc = 0xFFFFFFFFu;

// --- Header info ---------------------------------------------------------------

struct HeaderInfo {
  static constexpr std::size_t kEncodedSize = 1024;
  static constexpr std::size_t kReservedOffset = 24;

  std::array<uint8_t, 4> signature = kSignature;
  uint32_t createTime = 0;
  uint32_t modCounter = 0;
  uint32_t activeMessages = 0;
  uint32_t passwordCrc = kNoCrc;
  int32_t baseMessageNumber = 1;
  std::array<uint8_t, kEncodedSize - kReservedOffset> reserved{};

  // REQUIRES: out.size() >= kEncodedSize.
  void encodeTo(std::span<uint8_t> out) const;
  // False (and nothing changed) when fewer than kEncodedSize bytes are given.
  bool decodeFrom(std::span<const uint8_t> in);
};

// --- Message header ------------------------------------------------------------

// Attribute bits of the word at offset 52.
inline constexpr uint32_t kAttrLocal = 0x00000001u;
inline constexpr uint32_t kAttrPrivate = 0x00000004u;
inline constexpr uint32_t kAttrReceived = 0x00000008u;
inline constexpr uint32_t kAttrSent = 0x00000010u;
inline constexpr uint32_t kAttrKillSent = 0x00000020u;
inline constexpr uint32_t kAttrCrash = 0x00000100u;
inline constexpr uint32_t kAttrFileRequest = 0x00001000u;
inline constexpr uint32_t kAttrFileAttach = 0x00002000u;
inline constexpr uint32_t kAttrReceiptRequest = 0x00010000u;
inline constexpr uint32_t kAttrAuditRequest = 0x00020000u;
inline constexpr uint32_t kAttrTypeLocal = 0x00800000u;  // mail type 0
inline constexpr uint32_t kAttrTypeEcho = 0x01000000u;   // mail type 1
inline constexpr uint32_t kAttrTypeNet = 0x02000000u;    // mail type 2
inline constexpr uint32_t kAttrDeleted = 0x80000000u;

struct MessageHeader {
  static constexpr std::size_t kEncodedSize = 76;
  static constexpr std::size_t kAttributeOffset = 52;

  std::array<uint8_t, 4> signature = kSignature;
  uint16_t revision = 1;
  uint16_t reserved = 0;
  uint32_t subfieldLength = 0;
  uint32_t timesRead = 0;
  uint32_t msgIdCrc = kNoCrc;
  uint32_t replyCrc = kNoCrc;
  int32_t replyTo = 0;
  int32_t replyFirst = 0;
  int32_t replyNext = 0;
  uint32_t dateWritten = 0;
  uint32_t dateReceived = 0;
  uint32_t dateProcessed = 0;
  int32_t messageNumber = 0;
  uint32_t attribute = 0;
  uint32_t attribute2 = 0;
  int32_t textOffset = 0;
  int32_t textLength = 0;
  uint32_t passwordCrc = kNoCrc;
  uint32_t cost = 0;

  // REQUIRES: out.size() >= kEncodedSize.
  void encodeTo(std::span<uint8_t> out) const;
  // False (and nothing changed) when fewer than kEncodedSize bytes are given.
  // Inline: the walk decodes one for every index record it steps over.
  bool decodeFrom(std::span<const uint8_t> in) {
    if (in.size() < kEncodedSize) return false;
    std::copy_n(in.begin(), 4, signature.begin());
    revision = getLe16(in, 4);
    reserved = getLe16(in, 6);
    subfieldLength = getLe32(in, 8);
    timesRead = getLe32(in, 12);
    msgIdCrc = getLe32(in, 16);
    replyCrc = getLe32(in, 20);
    replyTo = getLeI32(in, 24);
    replyFirst = getLeI32(in, 28);
    replyNext = getLeI32(in, 32);
    dateWritten = getLe32(in, 36);
    dateReceived = getLe32(in, 40);
    dateProcessed = getLe32(in, 44);
    messageNumber = getLeI32(in, 48);
    attribute = getLe32(in, 52);
    attribute2 = getLe32(in, 56);
    textOffset = getLeI32(in, 60);
    textLength = getLeI32(in, 64);
    passwordCrc = getLe32(in, 68);
    cost = getLe32(in, 72);
    return true;
  }
};

// --- Subfields -----------------------------------------------------------------

inline constexpr std::size_t kSubfieldHeaderSize = 8;

inline constexpr uint16_t kSubOrigAddress = 0;
inline constexpr uint16_t kSubDestAddress = 1;
inline constexpr uint16_t kSubSenderName = 2;
inline constexpr uint16_t kSubRecipientName = 3;
inline constexpr uint16_t kSubMsgId = 4;
inline constexpr uint16_t kSubReply = 5;
inline constexpr uint16_t kSubSubject = 6;
inline constexpr uint16_t kSubPid = 7;
inline constexpr uint16_t kSubVia = 8;
inline constexpr uint16_t kSubAttachedFile = 9;
inline constexpr uint16_t kSubRequestedFile = 11;
inline constexpr uint16_t kSubKludge = 2000;
inline constexpr uint16_t kSubSeenBy = 2001;
inline constexpr uint16_t kSubPath = 2002;
inline constexpr uint16_t kSubFlags = 2003;

// One subfield as found in a header's subfield area.
struct SubfieldView {
  uint16_t id = 0;
  uint32_t declaredLength = 0;    // the data length the subfield claims
  std::span<const uint8_t> data;  // the part of the data that is at hand
};

// Walks the subfield area: `area` holds the bytes at hand (possibly fewer
// than the header claims), `claimedLength` the header's subfield length,
// `limit` the offset at which the walk stops in any case. Each subfield
// starts 8 + its declared length after the previous one; a subfield whose
// 8 bytes are not all at hand ends the walk, and its data are cut to the
// bytes at hand. Offsets are kept wide, so no length can make them wrap.
class SubfieldWalk {
 public:
  SubfieldWalk(std::span<const uint8_t> area, uint32_t claimedLength, std::size_t limit);
  // The next subfield; false at the end.
  bool next(SubfieldView& out);

 private:
  std::span<const uint8_t> area_;
  uint64_t end_;
  uint64_t offset_ = 0;
};

// Appends one subfield (id, 0, length, data) at `at` of `out`; the caller
// checks that 8 + data.size() bytes fit. Answers the bytes written.
std::size_t encodeSubfield(std::span<uint8_t> out, std::size_t at, uint16_t id,
                           std::span<const uint8_t> data);

// --- Index record --------------------------------------------------------------

struct IndexRecord {
  static constexpr std::size_t kEncodedSize = 8;

  uint32_t nameCrc = kNoCrc;
  int32_t headerOffset = -1;

  // No message with this number: both fields all ones, or a negative header
  // offset (all ones is one). A live message whose recipient name is empty
  // has the CRC 0xFFFFFFFF and a real offset, and is not empty.
  bool empty() const { return headerOffset < 0; }

  void encodeTo(std::span<uint8_t> out) const;
  // Inline: the walk decodes one for every index record it steps over.
  bool decodeFrom(std::span<const uint8_t> in) {
    if (in.size() < kEncodedSize) return false;
    nameCrc = getLe32(in, 0);
    headerOffset = getLeI32(in, 4);
    return true;
  }
};

// --- Last-read record ----------------------------------------------------------

struct LastReadRecord {
  static constexpr std::size_t kEncodedSize = 16;
  static constexpr std::size_t kUserSlotOffset = 4;

  uint32_t userCrc = 0;
  int32_t userSlot = 0;
  int32_t lastRead = 0;
  int32_t highestRead = 0;

  void encodeTo(std::span<uint8_t> out) const;
  bool decodeFrom(std::span<const uint8_t> in);
};

}  // namespace norvask::jam
