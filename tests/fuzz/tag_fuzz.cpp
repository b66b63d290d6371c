// Tags: the tag of an "AREA:" line of any text, the check of a tag and the
// file names derived from it.
#include <cstdint>
#include <string_view>

#include "autocreate/area_creation.h"
#include "fuzz_support.h"
#include "util/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const norvask::Text line = norvask::Text("AREA:") + norvask::Text(input);
  const norvask::Text tag = norvask::tagFromAreaLine(line);
  const bool valid = norvask::isValidTag(tag);
  (void)norvask::isValidTag(norvask::Text(input));
  const std::size_t skip = size > 0 ? data[0] : 0;
  for (std::size_t s : {std::size_t{0}, skip % 8, skip}) {
    const norvask::Text name = norvask::nameFromTag(tag, s);
    if (name.length() > 8) norvask::fuzz::boundBroken("a name longer than 8");
  }
  if (valid && (tag.empty() || tag.length() > 50)) norvask::fuzz::boundBroken("a bad tag passed");
  return 0;
}
