/*
 * Gathers the text of a message in a memory buffer, moves it to a spill file whenever the buffer
 * is full, and finally copies it into the .JDT file. The count of spilled bytes links the two
 * stores: the text byte at offset p sits in the buffer at p minus that count. Starting anew resets
 * the count and the sticking error.
 */
#include "msgbase/jam/jam_composition.h"

#include <climits>

#include "msgbase/jam/jam_file_io.h"
#include "msgbase/jam/jam_records.h"
#include "msgbase/line_marks.h"
#include "platform/dos_error.h"
#include "platform/environment.h"

namespace norvask::jam {

void Composition::start(BodyPlace& place) {
  abandon();
  place.position = 0;
  active_ = true;
  subfields_.fill(0);
}

void Composition::abandon() {
  active_ = false;
  spill_.remove();
  spilled_ = 0;
  spillError_ = 0;
}

void Composition::spillHeld(int64_t length, uint16_t& lastStatus) {
  const auto held = static_cast<uint16_t>(length - spilled_);
  if (held == 0) return;
  // The file is created only at the first overflow, by the 4001st byte, so shorter texts stay in
  // memory.
  if (spillError_ == 0 && !spill_.active())
    spillError_ = spill_.create(Text(platform::temporaryDirectory(env_)));
  if (spillError_ == 0) spillError_ = spill_.write(held_.data(), held);
  // Bytes that could not be spilled are lost: the message is then not
  // stored.
  lastStatus = spillError_;
  // Advanced even after a failure, which empties the buffer and keeps the index in put below 4000.
  spilled_ = length;
}

void Composition::put(BodyPlace& place, uint8_t byte, uint16_t fullError, uint16_t& lastStatus) {
  if (byte == static_cast<uint8_t>(kCarriageReturn)) {
    place.lineWrapped = false;
  } else if (byte != static_cast<uint8_t>(kLineFeed)) {
    place.lineWrapped = true;
  }
  int64_t& length = place.position;
  if (length >= INT32_MAX) {
    spillError_ = fullError;
    return;
  }
  if (length - spilled_ >= kHeld) spillHeld(length, lastStatus);
  held_[static_cast<std::size_t>(length - spilled_)] = byte;
  ++length;
}

uint16_t Composition::store(DosFile& jdt, int32_t offset, int64_t length, uint16_t& lastStatus) {
  const auto held = static_cast<uint16_t>(length - spilled_);
  if (!spill_.active()) return writeBytesAt(jdt, offset, held_.data(), held);
  // The tail still in memory goes to the spill file first, so the loop copies the whole text from
  // one source.
  uint16_t error = spill_.write(held_.data(), held);
  std::array<uint8_t, kCopyBlock> block{};
  int32_t copied = 0;
  while (error == 0 && copied < spill_.size()) {
    uint16_t got = 0;
    error = spill_.readBack(copied, block.data(), kCopyBlock, got);
    // An empty read without an error would leave the copied count unchanged and the loop endless.
    if (error == 0 && got == 0) error = platform::kDosReadFault;
    if (error == 0)
      error = writeBytesAt(jdt, static_cast<int64_t>(offset) + copied, block.data(), got);
    copied += got;
  }
  lastStatus = spill_.remove();
  return error;
}

void Composition::addSubfield(uint32_t& used, uint16_t id, std::span<const uint8_t> data) {
  if (used + kSubfieldHeaderSize + data.size() >= kSubfieldRoom) return;
  used += static_cast<uint32_t>(encodeSubfield(subfields_, used, id, data));
}

}  // namespace norvask::jam
