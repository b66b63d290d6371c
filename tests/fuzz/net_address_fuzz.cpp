// Addresses: parseAddress of any text, its printed forms parsed again, and
// the stored form.
#include <cstdint>
#include <span>
#include <string_view>

#include "fuzz_support.h"
#include "util/net_address.h"
#include "util/text.h"

// Checks that whatever address a text leaves in out prints to a text that parses back to the same
// address, and decodes a stored address from the raw bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using norvask::NetAddress;
  const norvask::Text text(std::string_view(reinterpret_cast<const char*>(data), size));
  const NetAddress def{2, 5020, 1, 7};
  NetAddress out;
  (void)norvask::parseAddress(text, def, out);
  NetAddress back;
  if (!norvask::parseAddress(norvask::addressToText(out), def, back) || !(back == out)) {
    norvask::fuzz::boundBroken("a printed address does not parse back");
  }
  (void)norvask::addressToTextNoPoint(out);
  if (size >= norvask::kNetAddressSize) {
    // The last eight bytes of the input are taken as the stored address.
    const NetAddress stored = norvask::decodeAddress(std::span(data, size), size - 8);
    (void)norvask::addressEquals(stored, out);
  }
  return 0;
}
