/*
 * Converts the message header between its 190 stored bytes and the FidoHeader record, field by
 * field at fixed offsets. encodeTo and decodeFrom mirror each other, so a field added or moved
 * must change in both. Stamps go through getStamp and putStamp; FidoMessageBase also calls
 * putStamp when it writes a single stamp, so both writers share one byte order.
 */
#include "msgbase/fido/fido_header.h"

#include <algorithm>

#include "util/le_coding.h"

namespace norvask::fido {

// 188 + 2 = 190, 144 + 20 = 164 and 144 + 11 = 155: an offset or width changed alone stops the
// build here.
static_assert(kNextReplyOffset + 2 == FidoHeader::kEncodedSize);
static_assert(kDateTimeOffset + kDateTimeFieldSize == kTimesReadOffset);
static_assert(kDateTimeOffset + kDateFieldSize == kTimeOffset);

namespace {

// A zero-terminated field keeps at most width - 1 characters, except the date
// field, whose 20 bytes may all be used.
Text getField(std::span<const uint8_t> in, std::size_t at, std::size_t fieldSize,
              std::size_t maxLength) {
  return getZeroTerm(in, at, fieldSize).substr(0, maxLength);
}

void putField(std::span<uint8_t> out, std::size_t at, std::size_t fieldSize, const Text& text) {
  // Clearing the whole width first leaves no old bytes behind a shorter text.
  std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(at), fieldSize, uint8_t{0});
  const std::size_t length = std::min(text.length(), fieldSize);
  std::copy_n(text.view().begin(), length, out.begin() + static_cast<std::ptrdiff_t>(at));
}

}  // namespace

// Bytes 65 1C 00 39 give date 0x1C65 and time 0x3900, packed as 0x1C653900, which is 5 March 1994,
// 07:08.
uint32_t getStamp(std::span<const uint8_t> in, std::size_t at) {
  const uint32_t date = getLe16(in, at);
  const uint32_t time = getLe16(in, at + 2);
  return (date << 16) | time;
}

void putStamp(std::span<uint8_t> out, std::size_t at, uint32_t packed) {
  putLe16(out, at, static_cast<uint16_t>(packed >> 16));
  putLe16(out, at + 2, static_cast<uint16_t>(packed & 0xFFFF));
}

void FidoHeader::encodeTo(std::span<uint8_t> out) const {
  putZeroTerm(out, kFromNameOffset, kNameFieldSize, fromName);
  putZeroTerm(out, kToNameOffset, kNameFieldSize, toName);
  putZeroTerm(out, kSubjectOffset, kSubjectFieldSize, subject);
  putField(out, kDateTimeOffset, kDateTimeFieldSize, dateTime);
  putLe16(out, kTimesReadOffset, timesRead);
  putLe16(out, kDestNodeOffset, destNode);
  putLe16(out, kOrigNodeOffset, origNode);
  putLe16(out, kCostOffset, cost);
  putLe16(out, kOrigNetOffset, origNet);
  putLe16(out, kDestNetOffset, destNet);
  putStamp(out, kDateWrittenOffset, dateWritten);
  putStamp(out, kDateStoredOffset, dateStored);
  putLe16(out, kReplyToOffset, replyTo);
  putLe16(out, kAttributeOffset, attribute);
  putLe16(out, kNextReplyOffset, nextReply);
}

bool FidoHeader::decodeFrom(std::span<const uint8_t> in) {
  // Checked before the first assignment, so a short buffer cannot leave the record half filled.
  if (in.size() < kEncodedSize) return false;
  fromName = getField(in, kFromNameOffset, kNameFieldSize, kNameMaxLength);
  toName = getField(in, kToNameOffset, kNameFieldSize, kNameMaxLength);
  subject = getField(in, kSubjectOffset, kSubjectFieldSize, kSubjectMaxLength);
  // The full width is the maximum here, since a date of 20 characters has no zero byte to give up.
  dateTime = getField(in, kDateTimeOffset, kDateTimeFieldSize, kDateTimeFieldSize);
  timesRead = getLe16(in, kTimesReadOffset);
  destNode = getLe16(in, kDestNodeOffset);
  origNode = getLe16(in, kOrigNodeOffset);
  cost = getLe16(in, kCostOffset);
  origNet = getLe16(in, kOrigNetOffset);
  destNet = getLe16(in, kDestNetOffset);
  dateWritten = getStamp(in, kDateWrittenOffset);
  dateStored = getStamp(in, kDateStoredOffset);
  replyTo = getLe16(in, kReplyToOffset);
  attribute = getLe16(in, kAttributeOffset);
  nextReply = getLe16(in, kNextReplyOffset);
  return true;
}

}  // namespace norvask::fido
