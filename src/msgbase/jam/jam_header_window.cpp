/*
 * Answers the header requests that the inline bytesAt cannot meet from the window. It reads the
 * file at most once per call, from the wanted header on. The span handed out points into the
 * window's own buffer, so it holds only until the next load.
 */
#include "msgbase/jam/jam_header_window.h"

#include <algorithm>
#include <climits>

#include "msgbase/jam/jam_file_io.h"

namespace norvask::jam {

HeaderWindow::HeaderWindow(Tenant& tenant, std::size_t subfieldRoom)
    : tenant_(tenant), subfieldRoom_(subfieldRoom), bytes_(kSize) {}

uint16_t HeaderWindow::bytesLoaded(DosFile& jhr, int64_t offset, std::span<const uint8_t>& bytes) {
  bytes = {};
  if (offset < 0 || offset > INT32_MAX) return kErrOffsetRange;
  const auto inWindow = [this, offset](int64_t count) {
    return offset >= start_ && offset + count <= start_ + count_;
  };
  bool loaded = false;
  const auto load = [&]() -> uint16_t {
    tenant_.beforeReload();
    loaded = true;
    start_ = offset;
    // Emptied before the read, so that a failed one cannot leave old bytes passing for those at
    // the new start.
    count_ = 0;
    uint16_t got = 0;
    const uint16_t error = readBytesAt(jhr, offset, bytes_.data(), kSize, got);
    if (error == 0) count_ = got;
    return error;
  };
  if (!inWindow(MessageHeader::kEncodedSize)) {
    const uint16_t error = load();
    if (error != 0) return error;
  }
  const auto from = static_cast<std::size_t>(offset - start_);
  std::span<const uint8_t> atHand(bytes_.data() + from, count_ - from);
  if (atHand.size() < MessageHeader::kEncodedSize) return kDamagedHeader;
  const auto wanted = static_cast<int64_t>(claimedLength(atHand.data()));
  // With a full window from 0, a header at 32000 wanting 1076 bytes ends at 33076, past 32768, and
  // is reloaded. After a load from this offset a second would bring no more.
  if (!inWindow(wanted) && !loaded) {
    // The subfields reach past the window: read again from the header on.
    const uint16_t error = load();
    if (error != 0) return error;
    atHand = std::span<const uint8_t>(bytes_.data(), count_);
    if (atHand.size() < MessageHeader::kEncodedSize) return kDamagedHeader;
  }
  // Subfields cut off by the end of the file give a shorter span, not an error.
  bytes = atHand.first(std::min<std::size_t>(atHand.size(), static_cast<std::size_t>(wanted)));
  return 0;
}

}  // namespace norvask::jam
