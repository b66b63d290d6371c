// The message a JAM base is composing: its subfields, and its text, held in
// memory up to 4000 bytes, the rest in a spill file (jam_spill_file.h) that
// is removed when the message is stored or abandoned. The composition keeps
// the bytes; the text's length and whether its last line is open are the
// body's place (jam_body_place.h), which reading shares.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fileio/dos_file.h"
#include "msgbase/jam/jam_body_place.h"
#include "msgbase/jam/jam_spill_file.h"
#include "platform/env.h"
#include "util/text.h"

namespace norvask::jam {

class Composition {
 public:
  static constexpr std::size_t kSubfieldRoom = 4000;  // subfield bytes composed
  static constexpr uint16_t kHeld = 4000;             // text bytes held in memory
  static constexpr uint16_t kCopyBlock = 4001;        // spill file to .JDT copy block

  // The spill file is made and removed in the Env, which must outlive the
  // composition.
  explicit Composition(platform::Env& env) : env_(env), held_(kHeld), spill_(env) {}

  bool active() const { return active_; }
  // Abandons what was composed and begins anew at `place`, without
  // subfields: the text's length is 0; the wrap state stays as it was.
  void start(BodyPlace& place);
  // Forgets what was composed; the spill file is removed.
  void abandon();

  // Appends a text byte at the place, whose position is the text's length so
  // far (advanced); a carriage return ends the line, any byte but a line
  // feed opens one. When the bytes held fill up they go to the spill file:
  // `lastStatus` gets the spill's error, which sticks (spillError). A text
  // at the format's limit takes no byte more; `fullError` sticks then.
  void put(BodyPlace& place, uint8_t byte, uint16_t fullError, uint16_t& lastStatus);
  // Where a position asked for while composing may put the text's end,
  // whose length is `length`: back over bytes still held in memory, never
  // forward past the bytes written nor back into those already spilled.
  int64_t movedLength(int64_t requested, int64_t length) const {
    return requested < spilled_ ? spilled_ : (requested > length ? length : requested);
  }
  // The first error that lost text bytes, 0 for none.
  uint16_t spillError() const { return spillError_; }
  // Writes the `length` bytes of text to the .JDT at `offset`: 0 or the
  // error; `lastStatus` gets the spill file's removal.
  uint16_t store(DosFile& jdt, int32_t offset, int64_t length, uint16_t& lastStatus);

  // Appends a subfield to the `used` bytes of them when it fits (with its
  // header); `used` grows by what was added.
  void addSubfield(uint32_t& used, uint16_t id, std::span<const uint8_t> data);
  const std::array<uint8_t, kSubfieldRoom>& subfields() const { return subfields_; }

  // The spill file's name while one is used, else empty.
  Text spillFileName() const { return spill_.active() ? spill_.name() : Text(); }

 private:
  void spillHeld(int64_t length, uint16_t& lastStatus);

  platform::Env& env_;
  bool active_ = false;
  std::array<uint8_t, kSubfieldRoom> subfields_{};
  std::vector<uint8_t> held_;
  int64_t spilled_ = 0;
  uint16_t spillError_ = 0;
  JamSpillFile spill_;
};

}  // namespace norvask::jam
