/*
 * Joins base directory and file name, and checks the longest-name length at compile time.
 */
#include "msgbase/hudson/hudson_names.h"

namespace norvask::hudson {

static_assert(kNameIndexFileName.size() == kLongestFileName);

Text baseFileName(const Text& baseDir, std::string_view name) { return baseDir + Text(name); }

}  // namespace norvask::hudson
