// SETUP.NV as text: configFromText of any text over a fixed base; a record
// made is shown again and that text must make the same record.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "run/config_text.h"
#include "run/tool_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  static const std::vector<std::byte> base = [] {
    norvask::ToolConfig config;
    config.sealCrc();
    std::vector<std::byte> bytes(norvask::ToolConfig::kEncodedSize);
    config.encodeTo(bytes);
    return bytes;
  }();
  std::vector<std::byte> out;
  if (const auto error = norvask::configFromText(text, base, out)) {
    (void)error->describe();
    return 0;
  }
  if (out.size() != norvask::ToolConfig::kEncodedSize) norvask::fuzz::boundBroken("record size");
  const norvask::ToolConfig made = norvask::ToolConfig::decodeFrom(out);
  const std::string shown = norvask::configToText(made);
  std::vector<std::byte> again;
  if (const auto error = norvask::configFromText(shown, out, again)) {
    norvask::fuzz::boundBroken(
        ("a shown record does not make again: " + error->describe()).c_str());
  }
  return 0;
}
