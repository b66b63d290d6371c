// Every name the JAM base spells on disk, in one place.
//
// A base is named by a path and base name without extension, at most 124
// characters ("C:\FIDO\JAM\NETMAIL"); its four files are that name followed
// by ".JHR" (headers), ".JDT" (texts), ".JDX" (index) and ".JLR" (last-read
// records). The file services resolve names without regard to case, so a
// base that another program stored as "netmail.jhr" is the same base.
#pragma once

#include <cstddef>

#include "util/text.h"

namespace norvask::jam {

inline constexpr std::size_t kBasePathLimit = 124;

// The first 124 characters of the path.
Text cutBasePath(const Text& path);

Text headerFileName(const Text& basePath);    // <base>.JHR
Text textFileName(const Text& basePath);      // <base>.JDT
Text indexFileName(const Text& basePath);     // <base>.JDX
Text lastReadFileName(const Text& basePath);  // <base>.JLR

// The directory part of the path: up to and including its last backslash
// (or '/', for a host path); empty when the path has none.
Text baseDirectory(const Text& basePath);

// The base name after the directory part; empty for "C:\FIDO\JAM\".
Text baseLeafName(const Text& basePath);

}  // namespace norvask::jam
