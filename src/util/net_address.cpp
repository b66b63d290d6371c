#include "util/net_address.h"

#include <string>

#include "util/le_coding.h"
#include "util/text_utils.h"

namespace norvask {
namespace {

std::size_t firstPos(char ch, const Text& text) { return text.view().find(ch); }

// Reads one part of an address; its low 16 bits are kept. A part that is not
// a number gives 0 and false.
bool readPart(const Text& part, uint16_t& out) {
  int32_t value = 0;
  const bool ok = tryTextToLong(trim(part, ' '), value);
  out = ok ? static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xFFFFu) : 0;
  return ok;
}

}  // namespace

bool addressEquals(const NetAddress& a, const NetAddress& b) { return a == b; }

Text addressToTextNoPoint(const NetAddress& address) {
  return Text(std::to_string(address.zone) + ':' + std::to_string(address.net) + '/' +
              std::to_string(address.node));
}

Text addressToText(const NetAddress& address) {
  Text text = addressToTextNoPoint(address);
  if (address.point != 0) {
    text += '.';
    text += std::to_string(address.point);
  }
  return text;
}

bool parseAddress(const Text& text, const NetAddress& def, NetAddress& out) {
  Text rest = trim(text, ' ');
  if (const std::size_t at = firstPos('@', rest); at != std::string_view::npos)
    rest = rest.substr(0, at);

  bool ok = true;
  NetAddress result;

  if (const std::size_t colon = firstPos(':', rest); colon != std::string_view::npos) {
    ok = readPart(rest.substr(0, colon), result.zone) && ok;
    rest = rest.substr(colon + 1);
  } else {
    result.zone = def.zone;
  }

  if (const std::size_t slash = firstPos('/', rest); slash != std::string_view::npos) {
    ok = readPart(rest.substr(0, slash), result.net) && ok;
    rest = rest.substr(slash + 1);
  } else {
    result.net = def.net;
  }

  if (const std::size_t dot = firstPos('.', rest); dot != std::string_view::npos) {
    readPart(rest.substr(dot + 1), result.point);  // a bad point is 0, not a failure
    rest = rest.substr(0, dot);
  }

  rest = trim(rest, ' ');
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
