/*
 * Converts the base's fixed-size records to and from little-endian bytes, and walks or writes the
 * variable-length subfields behind a message header. The encoders do not check the room in their
 * output, so the caller provides it; the decoders test the input size before they assign a field.
 */
#include "msgbase/jam/jam_records.h"

#include <algorithm>

#include "util/le_coding.h"

namespace norvask::jam {

// --- Header info ---------------------------------------------------------------

void HeaderInfo::encodeTo(std::span<uint8_t> out) const {
  std::copy(signature.begin(), signature.end(), out.begin());
  putLe32(out, 4, createTime);
  putLe32(out, 8, modCounter);
  putLe32(out, 12, activeMessages);
  putLe32(out, 16, passwordCrc);
  putLeI32(out, 20, baseMessageNumber);
  std::copy(reserved.begin(), reserved.end(), out.begin() + kReservedOffset);
}

bool HeaderInfo::decodeFrom(std::span<const uint8_t> in) {
  if (in.size() < kEncodedSize) return false;
  // The signature is taken as found, not compared with kSignature: true means only that enough
  // bytes were given.
  std::copy_n(in.begin(), 4, signature.begin());
  createTime = getLe32(in, 4);
  modCounter = getLe32(in, 8);
  activeMessages = getLe32(in, 12);
  passwordCrc = getLe32(in, 16);
  baseMessageNumber = getLeI32(in, 20);
  std::copy_n(in.begin() + kReservedOffset, reserved.size(), reserved.begin());
  return true;
}

// --- Message header ------------------------------------------------------------

void MessageHeader::encodeTo(std::span<uint8_t> out) const {
  // These offsets must stay in step with the inline decodeFrom in the header; the last field ends
  // at 72 + 4 = 76, where the subfields begin.
  std::copy(signature.begin(), signature.end(), out.begin());
  putLe16(out, 4, revision);
  putLe16(out, 6, reserved);
  putLe32(out, 8, subfieldLength);
  putLe32(out, 12, timesRead);
  putLe32(out, 16, msgIdCrc);
  putLe32(out, 20, replyCrc);
  putLeI32(out, 24, replyTo);
  putLeI32(out, 28, replyFirst);
  putLeI32(out, 32, replyNext);
  putLe32(out, 36, dateWritten);
  putLe32(out, 40, dateReceived);
  putLe32(out, 44, dateProcessed);
  putLeI32(out, 48, messageNumber);
  putLe32(out, 52, attribute);
  putLe32(out, 56, attribute2);
  putLeI32(out, 60, textOffset);
  putLeI32(out, 64, textLength);
  putLe32(out, 68, passwordCrc);
  putLe32(out, 72, cost);
}

// --- Subfields -----------------------------------------------------------------

SubfieldWalk::SubfieldWalk(std::span<const uint8_t> area, uint32_t claimedLength, std::size_t limit)
    : area_(area), end_(std::min<uint64_t>(claimedLength, limit)) {}

// `end_` limits where a subfield may start, while its data are cut only by the area. With 20 bytes
// at hand and 30 claimed, a first subfield of 5 data bytes moves the offset to 13; the next would
// need 21 bytes, so the walk ends.
bool SubfieldWalk::next(SubfieldView& out) {
  if (offset_ >= end_) return false;
  if (offset_ + kSubfieldHeaderSize > area_.size()) {
    offset_ = end_;
    return false;
  }
  const auto at = static_cast<std::size_t>(offset_);
  out.id = getLe16(area_, at);
  out.declaredLength = getLe32(area_, at + 4);
  const std::size_t dataStart = at + kSubfieldHeaderSize;
  // The check above keeps `dataStart` within the area, so this subtraction cannot go below zero.
  const std::size_t atHand = std::min<uint64_t>(out.declaredLength, area_.size() - dataStart);
  out.data = area_.subspan(dataStart, atHand);
  // Steps by the declared length, not the cut one, so the walk ends after a cut subfield instead
  // of reading its data as a new one.
  offset_ += kSubfieldHeaderSize + static_cast<uint64_t>(out.declaredLength);
  return true;
}

std::size_t encodeSubfield(std::span<uint8_t> out, std::size_t at, uint16_t id,
                           std::span<const uint8_t> data) {
  putLe16(out, at, id);
  putLe16(out, at + 2, 0);
  putLe32(out, at + 4, static_cast<uint32_t>(data.size()));
  std::copy(data.begin(), data.end(),
            out.begin() + static_cast<std::ptrdiff_t>(at + kSubfieldHeaderSize));
  // The caller can advance `at` by this: 5 data bytes give 13, with no padding.
  return kSubfieldHeaderSize + data.size();
}

// --- Index record --------------------------------------------------------------

void IndexRecord::encodeTo(std::span<uint8_t> out) const {
  // A default record encodes as eight 0xFF bytes, which reads back as empty.
  putLe32(out, 0, nameCrc);
  putLeI32(out, 4, headerOffset);
}

// --- Last-read record ----------------------------------------------------------

void LastReadRecord::encodeTo(std::span<uint8_t> out) const {
  putLe32(out, 0, userCrc);
  putLeI32(out, 4, userSlot);
  putLeI32(out, 8, lastRead);
  putLeI32(out, 12, highestRead);
}

bool LastReadRecord::decodeFrom(std::span<const uint8_t> in) {
  if (in.size() < kEncodedSize) return false;
  userCrc = getLe32(in, 0);
  userSlot = getLeI32(in, 4);
  lastRead = getLeI32(in, 8);
  highestRead = getLeI32(in, 12);
  return true;
}

}  // namespace norvask::jam
