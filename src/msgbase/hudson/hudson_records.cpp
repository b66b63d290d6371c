/*
 * Translates the counters, index, header and name records between their in-memory form and the
 * fixed little-endian bytes on disk. Encoding and decoding go through the same offset constants,
 * so the two directions cannot drift apart, and the assertions tie those offsets to the record
 * sizes. Nothing here touches a file: callers read or write whole records in byte buffers and pass
 * spans of them. Field values are carried over as they stand, so judging board numbers or deletion
 * marks is left to the callers.
 */
#include "msgbase/hudson/hudson_records.h"

#include "util/le_coding.h"

namespace norvask::hudson {

namespace {

constexpr std::size_t kInfoLow = 0;
constexpr std::size_t kInfoHigh = 2;
constexpr std::size_t kInfoTotal = 4;
constexpr std::size_t kInfoBoards = 6;

constexpr std::size_t kNumber = 0;
constexpr std::size_t kPrevReply = 2;
constexpr std::size_t kNextReply = 4;
constexpr std::size_t kTimesRead = 6;
constexpr std::size_t kStartBlock = 8;
constexpr std::size_t kBlockCount = 10;
constexpr std::size_t kDestNet = 12;
constexpr std::size_t kDestNode = 14;
constexpr std::size_t kOrigNet = 16;
constexpr std::size_t kOrigNode = 18;
constexpr std::size_t kDestZone = 20;
constexpr std::size_t kOrigZone = 21;
constexpr std::size_t kCost = 22;
constexpr std::size_t kMsgAttr = 24;
constexpr std::size_t kNetAttr = 25;
constexpr std::size_t kBoard = 26;
constexpr std::size_t kPostTime = 27;
constexpr std::size_t kPostDate = 33;
constexpr std::size_t kWhoTo = 42;
constexpr std::size_t kWhoFrom = 78;
constexpr std::size_t kSubjectLine = 114;

// Two bytes for each of 200 boards after the three counters: 6 + 2 * 200 = 406.
static_assert(kInfoBoards + 2 * kLastHudsonBoard == kInfoRecordSize);
// From here each text field must start right behind the one before, counting its length byte: 27 +
// 1 + 5 = 33. Changing a length constant without moving the later offsets stops the build.
static_assert(kPostDate == kPostTime + 1 + kTimeLength);
static_assert(kWhoTo == kPostDate + 1 + kDateLength);
static_assert(kWhoFrom == kWhoTo + 1 + kNameMaxLength);
static_assert(kSubjectLine == kWhoFrom + 1 + kNameMaxLength);
static_assert(kSubjectLine + 1 + kSubjectMaxLength == kHeaderRecordSize);
static_assert(kNameRecordSize == 1 + kNameMaxLength);
static_assert(kTextBlockSize == 1 + kBlockTextLength);

}  // namespace

void HudsonInfo::encodeTo(std::span<uint8_t> out) const {
  putLe16(out, kInfoLow, lowNumber);
  putLe16(out, kInfoHigh, highNumber);
  putLe16(out, kInfoTotal, totalActive);
  // Entry b belongs to board b + 1, so board 200 is entry 199 and lands at 6 + 2 * 199 = 404, the
  // last two bytes.
  for (std::size_t b = 0; b < boardActive.size(); ++b)
    putLe16(out, kInfoBoards + 2 * b, boardActive[b]);
}

bool HudsonInfo::decodeFrom(std::span<const uint8_t> in) {
  // Tested before the first assignment, which is what leaves the old counters intact on failure.
  // Bytes past the record are ignored.
  if (in.size() < kEncodedSize) return false;
  lowNumber = getLe16(in, kInfoLow);
  highNumber = getLe16(in, kInfoHigh);
  totalActive = getLe16(in, kInfoTotal);
  for (std::size_t b = 0; b < boardActive.size(); ++b)
    boardActive[b] = getLe16(in, kInfoBoards + 2 * b);
  return true;
}

IndexRecord IndexRecord::at(std::span<const uint8_t> block, std::size_t i) {
  // Record 2 starts at byte 6: its number is in bytes 6 and 7, its board in byte 8.
  const std::size_t at = i * kEncodedSize;
  return IndexRecord{getLe16(block, at), block[at + 2]};
}

void IndexRecord::encodeTo(std::span<uint8_t> out) const {
  putLe16(out, 0, number);
  out[2] = board;
}

void HudsonHeader::encodeTo(std::span<uint8_t> out) const {
  putLe16(out, kNumber, number);
  putLe16(out, kPrevReply, prevReply);
  putLe16(out, kNextReply, nextReply);
  putLe16(out, kTimesRead, timesRead);
  putLe16(out, kStartBlock, startBlock);
  putLe16(out, kBlockCount, blockCount);
  putLe16(out, kDestNet, destNet);
  putLe16(out, kDestNode, destNode);
  putLe16(out, kOrigNet, origNet);
  putLe16(out, kOrigNode, origNode);
  out[kDestZone] = destZone;
  out[kOrigZone] = origZone;
  putLe16(out, kCost, cost);
  out[kMsgAttr] = msgAttr;
  out[kNetAttr] = netAttr;
  out[kBoard] = board;
  // The length passed is the room for characters only; the length byte at the offset comes on top,
  // so the time fills bytes 27 to 32.
  putPascal(out, kPostTime, kTimeLength, postTime);
  putPascal(out, kPostDate, kDateLength, postDate);
  putPascal(out, kWhoTo, kNameMaxLength, whoTo);
  putPascal(out, kWhoFrom, kNameMaxLength, whoFrom);
  putPascal(out, kSubjectLine, kSubjectMaxLength, subjectLine);
}

bool HudsonHeader::decodeFrom(std::span<const uint8_t> in) {
  if (in.size() < kEncodedSize) return false;
  number = getLe16(in, kNumber);
  prevReply = getLe16(in, kPrevReply);
  nextReply = getLe16(in, kNextReply);
  timesRead = getLe16(in, kTimesRead);
  startBlock = getLe16(in, kStartBlock);
  blockCount = getLe16(in, kBlockCount);
  destNet = getLe16(in, kDestNet);
  destNode = getLe16(in, kDestNode);
  origNet = getLe16(in, kOrigNet);
  origNode = getLe16(in, kOrigNode);
  destZone = in[kDestZone];
  origZone = in[kOrigZone];
  cost = getLe16(in, kCost);
  msgAttr = in[kMsgAttr];
  netAttr = in[kNetAttr];
  // Not checked against 1..200, so test it before using board - 1 as an entry of boardActive.
  board = in[kBoard];
  postTime = getPascal(in, kPostTime, kTimeLength);
  postDate = getPascal(in, kPostDate, kDateLength);
  whoTo = getPascal(in, kWhoTo, kNameMaxLength);
  whoFrom = getPascal(in, kWhoFrom, kNameMaxLength);
  subjectLine = getPascal(in, kSubjectLine, kSubjectMaxLength);
  return true;
}

// The record is a single length-prefixed field, hence offset 0 and 1 + 35 = 36 bytes.
Text decodeNameRecord(std::span<const uint8_t> in) { return getPascal(in, 0, kNameMaxLength); }

void encodeNameRecord(std::span<uint8_t> out, const Text& name) {
  putPascal(out, 0, kNameMaxLength, name);
}

}  // namespace norvask::hudson
