// The .JHR headers in view of a JAM base: a window of up to 32 KB of the
// file, from which a message's fixed header and its subfields are taken
// without a transfer when they lie in it. The window is a snapshot: a header
// another program rewrites in place may be seen as it was; the base's own
// updates forget it.
//
// What a reader keeps of the window (the subfields of the message last
// loaded, decoded when first needed) must be taken out before the window is
// loaded again: the window tells its tenant first.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fileio/dos_file.h"
#include "msgbase/jam/jam_records.h"
#include "util/le_coding.h"

namespace norvask::jam {

// A header shorter than its 76 fixed bytes.
inline constexpr uint16_t kDamagedHeader = 502;

class HeaderWindow {
 public:
  static constexpr uint16_t kSize = 32768;

  class Tenant {
   public:
    // The window is about to be loaded again.
    virtual void beforeReload() = 0;

   protected:
    ~Tenant() = default;
  };

  // The tenant must outlive the window.
  HeaderWindow(Tenant& tenant, std::size_t subfieldRoom);

  // The header at `offset`: the bytes at hand from there (the 76 fixed
  // bytes and up to subfieldRoom of subfields), the window loaded from the
  // header on when it does not hold them; 0 or an error.
  // Inline: most headers lie in the window whole, with their subfields.
  uint16_t bytesAt(DosFile& jhr, int64_t offset, std::span<const uint8_t>& bytes) {
    const int64_t from = offset - start_;
    if (from >= 0 && from + static_cast<int64_t>(MessageHeader::kEncodedSize) <= count_) {
      const uint8_t* header = bytes_.data() + from;
      const auto wanted = static_cast<int64_t>(claimedLength(header));
      if (from + wanted <= count_) {
        bytes = std::span<const uint8_t>(header, static_cast<std::size_t>(wanted));
        return 0;
      }
    }
    return bytesLoaded(jhr, offset, bytes);
  }
  // Forgets what the window holds.
  void drop() {
    start_ = 0;
    count_ = 0;
  }
  // Forgets the bytes, keeping the place (after a header rewritten in it).
  void forgetBytes() { count_ = 0; }

 private:
  uint16_t bytesLoaded(DosFile& jhr, int64_t offset, std::span<const uint8_t>& bytes);
  // The fixed bytes and the subfields the header claims, as far as read.
  std::size_t claimedLength(const uint8_t* header) const {
    const uint32_t claimed =
        getLe32(std::span<const uint8_t>(header, MessageHeader::kEncodedSize), 8);
    return MessageHeader::kEncodedSize + std::min<std::size_t>(claimed, subfieldRoom_);
  }

  Tenant& tenant_;
  std::size_t subfieldRoom_;
  std::vector<uint8_t> bytes_;
  int64_t start_ = 0;
  uint16_t count_ = 0;
};

}  // namespace norvask::jam
