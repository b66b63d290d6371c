// FidoNet node addresses: zone:net/node.point.
//
// Text form: zone ':' net '/' node, then '.' point when the point is not 0;
// unsigned decimal without leading zeros. Stored form (message headers,
// configuration records): 8 bytes, four little-endian 16-bit words in the
// order zone, net, node, point.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "util/le_coding.h"
#include "util/text.h"

namespace norvask {

struct NetAddress {
  uint16_t zone = 0;
  uint16_t net = 0;
  uint16_t node = 0;
  uint16_t point = 0;  // 0 is the node itself

  friend bool operator==(const NetAddress&, const NetAddress&) = default;
};

inline constexpr std::size_t kNetAddressSize = 8;

// True when all four words are equal (a missing point and point 0 are equal).
bool addressEquals(const NetAddress& a, const NetAddress& b);

// "2:450/1" or "2:450/1.5".
Text addressToText(const NetAddress& address);
// Always "zone:net/node", the point left out (INTL lines).
Text addressToTextNoPoint(const NetAddress& address);

// Parses "zone:net/node.point@domain", every part optional:
//   - blanks around the text and around each part are ignored;
//   - '@' and everything after it (the domain) is dropped first;
//   - a missing zone, net or node (no ':', no '/', an empty node) is taken
//     from def; a missing point is 0, never taken from def;
//   - each number is read as textToLong reads one (optional sign, decimal or
//     '$' hex) and its low 16 bits are kept: "-1" is 65535, "70000" is 4464.
// Returns false when the zone, net or node part is empty or not a number;
// such a part holds 0. A point that is not a number gives point 0 and does not
// fail. `out` is always written, also on failure.
// The same on viewed bytes (a text's first 255 are read), with no copy.
bool parseAddress(std::string_view text, const NetAddress& def, NetAddress& out);
inline bool parseAddress(const Text& text, const NetAddress& def, NetAddress& out) {
  return parseAddress(text.view(), def, out);
}

// The 8-byte stored form at offset `at` (see le_coding.h for bounds).
NetAddress decodeAddress(std::span<const uint8_t> b, std::size_t at);
void encodeAddress(std::span<uint8_t> b, std::size_t at, const NetAddress& address);
inline NetAddress decodeAddress(std::span<const std::byte> b, std::size_t at) {
  return decodeAddress(asUint8(b), at);
}
inline void encodeAddress(std::span<std::byte> b, std::size_t at, const NetAddress& address) {
  encodeAddress(asUint8(b), at, address);
}

}  // namespace norvask
