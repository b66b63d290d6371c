// NORVASK.CFG and echo lists of any bytes: the settings a text gives, the
// descriptions a list gives (each within the record's field, with nothing
// that could break GoldEd's AreaDef line) and the Refuse match.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "run/norvask_config.h"
#include "util/text_utils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string_view> parts = norvask::fuzz::splitFiles(data, size, 2);
  norvask::NorvaskConfig settings;
  (void)norvask::parseNorvaskConfig(parts[0], "NORVASK.CFG", settings);
  (void)norvask::lineToCp437(parts[0]);

  norvask::EchoDescriptions descriptions;
  descriptions.addList(std::string(parts[1]), 0);
  descriptions.addList(std::string(parts[0]), 1);
  // Each word of the list asked for as a tag, and matched against every
  // pattern of the settings.
  std::string_view rest = parts[1];
  for (int asked = 0; asked < 64 && !rest.empty(); ++asked) {
    const std::size_t end = rest.find_first_of(" \t\r\n");
    const std::string_view word = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (word.empty() || word.size() > norvask::Text::kMaxLength) continue;
    const norvask::Text tag = norvask::upperCase(norvask::Text(word));
    if (const auto found = descriptions.find(tag.view())) {
      if (found->description.size() > 60) norvask::fuzz::boundBroken("a description past 60");
      for (const char c : found->description) {
        if (c == '"' || static_cast<unsigned char>(c) < 0x20)
          norvask::fuzz::boundBroken("a quote or control character in a description");
      }
      if (found->list > 1) norvask::fuzz::boundBroken("a list that was not given");
    }
    (void)settings.refusingPattern(tag);
  }
  for (const norvask::Text& pattern : settings.refusePatterns) {
    (void)norvask::wildcardMatch(pattern.view(), parts[1].substr(0, 255));
  }
  (void)descriptions.size();
  return 0;
}
