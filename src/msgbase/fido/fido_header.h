// The header of a stored *.MSG message (FTS-0001), 190 bytes, 16-bit fields
// little-endian; the text follows at offset 190 and ends with one zero byte.
//
//   offset width field
//        0    36 from-user name, zero-terminated (35 characters kept)
//       36    36 to-user name, likewise
//       72    72 subject, zero-terminated (71 characters kept)
//      144    20 date and time text: 'DD Mon YY  HH:MM:SS' and a zero byte
//                (11 bytes date at 144, time at 155); other programs write
//                'Www DD Mon YY HH:MM' or 'DD-MM-YYYY HH:MM'
//      164     2 times read (not used)
//      166     2 destination node
//      168     2 origin node
//      170     2 cost
//      172     2 origin net
//      174     2 destination net
//      176     4 FTS-0001 fill: the "written" stamp, the DOS date-time of
//                the date and time text
//      180     4 FTS-0001 fill: the "arrived" stamp, the DOS date-time of the
//                moment of storing
//      184     2 reply to (number of the message this one replies to)
//      186     2 attribute word (kAttr* bits)
//      188     2 next reply (first reply to this message)
//      190       text
//
// Each stamp is the DOS date word (bytes 0-1), then the DOS time word (bytes
// 2-3), both little-endian, as the editors and the message libraries that
// share these directories read and write them. In memory a stamp is the
// packed DOS date-time of date_time.h (date in the high half), so on disk its
// halves stand in the opposite order of a plain 32-bit little-endian value.
//
// Zones and points are not in the header; they travel in the INTL, TOPT and
// FMPT kludge lines of the text.
//
// The base itself reads and writes single fields at these offsets inside the
// message file; FidoHeader is the whole record, for tools and tests that
// build or inspect message files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "util/text.h"

namespace norvask::fido {

inline constexpr uint16_t kFromNameOffset = 0;
inline constexpr uint16_t kToNameOffset = 36;
inline constexpr uint16_t kSubjectOffset = 72;
inline constexpr uint16_t kDateTimeOffset = 144;
inline constexpr uint16_t kTimeOffset = 155;
inline constexpr uint16_t kTimesReadOffset = 164;
inline constexpr uint16_t kDestNodeOffset = 166;
inline constexpr uint16_t kOrigNodeOffset = 168;
inline constexpr uint16_t kCostOffset = 170;
inline constexpr uint16_t kOrigNetOffset = 172;
inline constexpr uint16_t kDestNetOffset = 174;
inline constexpr uint16_t kDateWrittenOffset = 176;
inline constexpr uint16_t kDateStoredOffset = 180;
inline constexpr uint16_t kReplyToOffset = 184;
inline constexpr uint16_t kAttributeOffset = 186;
inline constexpr uint16_t kNextReplyOffset = 188;
inline constexpr uint16_t kTextOffset = 190;

inline constexpr uint16_t kNameFieldSize = 36;
inline constexpr uint16_t kSubjectFieldSize = 72;
inline constexpr uint16_t kDateTimeFieldSize = 20;
inline constexpr uint16_t kDateFieldSize = 11;  // 'DD Mon YY  '
inline constexpr uint16_t kNameMaxLength = 35;
inline constexpr uint16_t kSubjectMaxLength = 71;

// Attribute bits of the word at kAttributeOffset (FTS-0001 numbering). Bits
// 5, 6, 9, 10 and 15 belong to other programs and are never changed here.
inline constexpr uint16_t kAttrPrivate = 0;
inline constexpr uint16_t kAttrCrash = 1;
inline constexpr uint16_t kAttrReceived = 2;
inline constexpr uint16_t kAttrSent = 3;
inline constexpr uint16_t kAttrFileAttach = 4;
inline constexpr uint16_t kAttrKillSent = 7;
inline constexpr uint16_t kAttrLocal = 8;
inline constexpr uint16_t kAttrFileRequest = 11;
inline constexpr uint16_t kAttrReceiptRequest = 12;
inline constexpr uint16_t kAttrIsReceipt = 13;
inline constexpr uint16_t kAttrAuditRequest = 14;

// A stamp (the four bytes at kDateWrittenOffset or kDateStoredOffset) from
// and into the packed DOS date-time: date word first, then time word.
uint32_t getStamp(std::span<const uint8_t> in, std::size_t at);
void putStamp(std::span<uint8_t> out, std::size_t at, uint32_t packed);

struct FidoHeader {
  static constexpr std::size_t kEncodedSize = kTextOffset;

  Text fromName;  // at most 35 characters kept
  Text toName;    // at most 35
  Text subject;   // at most 71
  Text dateTime;  // at most 20 (no zero byte when all 20 are used)
  uint16_t timesRead = 0;
  uint16_t destNode = 0;
  uint16_t origNode = 0;
  uint16_t cost = 0;
  uint16_t origNet = 0;
  uint16_t destNet = 0;
  uint32_t dateWritten = 0;  // packed DOS date-time (getStamp / putStamp)
  uint32_t dateStored = 0;   // likewise
  uint16_t replyTo = 0;
  uint16_t attribute = 0;
  uint16_t nextReply = 0;

  // Writes the 190 bytes; texts are cut to their width and zero-filled.
  // REQUIRES: out.size() >= kEncodedSize.
  void encodeTo(std::span<uint8_t> out) const;
  // Reads the fields; false (and the record left unchanged) when fewer than
  // kEncodedSize bytes are given, as in a truncated message file.
  bool decodeFrom(std::span<const uint8_t> in);
};

}  // namespace norvask::fido
