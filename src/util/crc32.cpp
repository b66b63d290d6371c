/*
 * Runs the header's table step over byte blocks and texts; each result is the raw register, so the
 * value of one block can be passed to crc32Update to go on with the next.
 */
#include "util/crc32.h"

#include "util/text_utils.h"

namespace norvask {

uint32_t crc32Update(uint32_t crc, std::span<const uint8_t> bytes) {
  for (const uint8_t byte : bytes) crc = crc32Step(byte, crc);
  return crc;
}

uint32_t crc32Block(std::span<const uint8_t> bytes) { return crc32Update(kCrc32Initial, bytes); }

uint32_t crc32Block(std::string_view bytes) {
  return crc32Block(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

uint32_t lowerCaseCrc32(const Text& text) {
  uint32_t crc = kCrc32Initial;
  for (const char c : text.view()) crc = crc32Step(static_cast<uint8_t>(lowerCaseChar(c)), crc);
  return crc;
}

}  // namespace norvask
