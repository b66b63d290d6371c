/*
 * Builds the names of a *.MSG base by plain appending to the base path, and turns a listed entry
 * name back into its message number, with 0 for no message.
 */
#include "msgbase/fido/fido_names.h"

#include <string>

#include "util/text_utils.h"

namespace norvask::fido {

namespace {

// Must stay upper case: messageNumberOfName folds only the entry's characters before comparing.
constexpr std::string_view kUpperExtension = ".MSG";
constexpr std::string_view kListPattern = "*.MSG";
constexpr std::string_view kLastReadName = "LastRead";
constexpr std::string_view kNullDevice = "Nul";

}  // namespace

Text messageFileName(const Text& basePath, int32_t number) {
  Text name = basePath;
  name += std::to_string(number);
  name += kUpperExtension;
  return name;
}

Text messageListPattern(const Text& basePath) { return basePath + Text(kListPattern); }

Text lastReadFileName(const Text& basePath) { return basePath + Text(kLastReadName); }

Text directoryProbeName(const Text& basePath) { return basePath + Text(kNullDevice); }

int32_t messageNumberOfName(std::string_view entryName) {
  // The first dot counts, so '17.A.MSG' has the extension '.A.MSG' and fails the length test.
  const std::size_t dot = entryName.find('.');
  if (dot == std::string_view::npos) return 0;
  const std::string_view extension = entryName.substr(dot);
  if (extension.size() != kUpperExtension.size()) return 0;
  for (std::size_t i = 0; i < extension.size(); ++i) {
    if (upperCaseChar(extension[i]) != kUpperExtension[i]) return 0;
  }
  std::string_view stem = entryName.substr(0, dot);
  while (!stem.empty() && stem.front() == ' ') stem.remove_prefix(1);
  if (stem.empty()) return 0;
  int32_t number = 0;
  for (char c : stem) {
    if (c < '0' || c > '9') return 0;
    // Reaches at most 31999 * 10 + 9 = 319999, since a larger number has already returned.
    number = number * 10 + (c - '0');
    if (number > kHighestNumber) return 0;  // also keeps the sum from overflowing
  }
  // Only zeros, as in '000.MSG', end below kLowestNumber here.
  return number >= kLowestNumber ? number : 0;
}

}  // namespace norvask::fido
