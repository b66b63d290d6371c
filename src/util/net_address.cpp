#include "util/net_address.h"

#include <array>
#include <string>
#include <string_view>

#include "util/le_coding.h"
#include "util/text_utils.h"

namespace norvask {
namespace {

// Reads one part of an address; its low 16 bits are kept. A part that is not
// a number gives 0 and false.
bool readPart(std::string_view part, uint16_t& out) {
  int32_t value = 0;
  const bool ok = tryViewToLong(part, value);
  out = ok ? static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xFFFFu) : 0;
  return ok;
}

// The longest text form: four numbers of 5 digits and three separators.
using AddressChars = std::array<char, 23>;

// Puts the decimal digits of n (at most 5) at `at`; answers the end.
std::size_t putNumber(AddressChars& out, std::size_t at, uint16_t n) {
  std::array<char, 5> digits{};
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n = static_cast<uint16_t>(n / 10);
  } while (n != 0);
  while (count > 0) out[at++] = digits[--count];
  return at;
}

// "zone:net/node", then ".point" when asked and the point is not 0.
Text formattedAddress(const NetAddress& address, bool withPoint) {
  AddressChars chars{};
  std::size_t at = putNumber(chars, 0, address.zone);
  chars[at++] = ':';
  at = putNumber(chars, at, address.net);
  chars[at++] = '/';
  at = putNumber(chars, at, address.node);
  if (withPoint && address.point != 0) {
    chars[at++] = '.';
    at = putNumber(chars, at, address.point);
  }
  return Text(std::string_view(chars.data(), at));
}

}  // namespace

bool addressEquals(const NetAddress& a, const NetAddress& b) { return a == b; }

Text addressToTextNoPoint(const NetAddress& address) { return formattedAddress(address, false); }

Text addressToText(const NetAddress& address) { return formattedAddress(address, true); }

bool parseAddress(std::string_view text, const NetAddress& def, NetAddress& out) {
  // Read as a text holds it: its first 255 bytes.
  std::string_view rest = trimView(text.substr(0, Text::kMaxLength), ' ');
  if (const std::size_t at = rest.find('@'); at != std::string_view::npos)
    rest = rest.substr(0, at);

  bool ok = true;
  NetAddress result;

  if (const std::size_t colon = rest.find(':'); colon != std::string_view::npos) {
    ok = readPart(rest.substr(0, colon), result.zone) && ok;
    rest = rest.substr(colon + 1);
  } else {
    result.zone = def.zone;
  }

  if (const std::size_t slash = rest.find('/'); slash != std::string_view::npos) {
    ok = readPart(rest.substr(0, slash), result.net) && ok;
    rest = rest.substr(slash + 1);
  } else {
    result.net = def.net;
  }

  if (const std::size_t dot = rest.find('.'); dot != std::string_view::npos) {
    readPart(rest.substr(dot + 1), result.point);  // a bad point is 0, not a failure
    rest = rest.substr(0, dot);
  }

  rest = trimView(rest, ' ');
  if (rest.empty()) {
    result.node = def.node;
  } else {
    ok = readPart(rest, result.node) && ok;
  }

  out = result;
  return ok;
}

NetAddress decodeAddress(std::span<const uint8_t> b, std::size_t at) {
  NetAddress a;
  a.zone = getLe16(b, at);
  a.net = getLe16(b, at + 2);
  a.node = getLe16(b, at + 4);
  a.point = getLe16(b, at + 6);
  return a;
}

void encodeAddress(std::span<uint8_t> b, std::size_t at, const NetAddress& address) {
  putLe16(b, at, address.zone);
  putLe16(b, at + 2, address.net);
  putLe16(b, at + 4, address.node);
  putLe16(b, at + 6, address.point);
}

}  // namespace norvask
