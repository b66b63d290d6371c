// CRC-32 as the system stores it: the common reflected CRC-32 (polynomial
// 0xEDB88320, as in zlib and PKZIP), initial register 0xFFFFFFFF and NO final
// complement. Every function returns the register after the last byte, the
// bitwise complement of the familiar value: crc32Block("123456789") is
// 0x340BC6D9, not 0xCBF43926. SETUP.NV, the index entries of AREAFILE.GEX and
// the JAM name and MSGID/REPLY CRCs hold values of this form, which other
// programs read; the form must not change.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "util/text.h"

namespace norvask {

inline constexpr uint32_t kCrc32Initial = 0xFFFFFFFFu;

inline constexpr std::array<uint32_t, 256> kCrc32Table = [] {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}();

// One step of the register over one byte.
constexpr uint32_t crc32Step(uint8_t byte, uint32_t crc) {
  return kCrc32Table[(crc ^ byte) & 0xFFu] ^ (crc >> 8);
}

// Continues the register crc over the bytes.
uint32_t crc32Update(uint32_t crc, std::span<const uint8_t> bytes);

// The register over a whole block, starting from 0xFFFFFFFF. An empty block
// gives 0xFFFFFFFF.
uint32_t crc32Block(std::span<const uint8_t> bytes);
uint32_t crc32Block(std::string_view bytes);
inline uint32_t crc32Block(std::span<const std::byte> bytes) {
  return crc32Block(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}
inline uint32_t crc32Block(const void* data, std::size_t length) {
  return crc32Block(std::span<const uint8_t>(static_cast<const uint8_t*>(data), length));
}

// The register over the text with 'A'..'Z' lowered to 'a'..'z' (no other byte
// changes case). The empty text gives 0xFFFFFFFF. Used for the JAM CRCs.
uint32_t lowerCaseCrc32(const Text& text);

}  // namespace norvask
