/*
 * Appends the four extensions to a base path, and splits the path at one shared point, so
 * directory and leaf joined give back the whole.
 */
#include "msgbase/jam/jam_names.h"

namespace norvask::jam {

namespace {

std::size_t directoryLength(const Text& basePath) {
  std::size_t length = 0;
  for (std::size_t i = 0; i < basePath.length(); ++i) {
    const char c = basePath[i];
    // Later separators overwrite earlier ones: "C:\JAM\NET" gives 7, hence "C:\JAM\" and "NET";
    // without one it stays 0.
    if (c == '\\' || c == '/') length = i + 1;
  }
  return length;
}

}  // namespace

Text cutBasePath(const Text& path) { return path.substr(0, kBasePathLimit); }

Text headerFileName(const Text& basePath) { return basePath + Text(".JHR"); }
Text textFileName(const Text& basePath) { return basePath + Text(".JDT"); }
Text indexFileName(const Text& basePath) { return basePath + Text(".JDX"); }
Text lastReadFileName(const Text& basePath) { return basePath + Text(".JLR"); }

Text baseDirectory(const Text& basePath) { return basePath.substr(0, directoryLength(basePath)); }

Text baseLeafName(const Text& basePath) { return basePath.substr(directoryLength(basePath)); }

}  // namespace norvask::jam
