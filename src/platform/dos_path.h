// DOS path text, taken apart and judged without touching the disk.
//
// A DOS path is an optional drive ("C:"), then components separated by '\'
// (on Linux '/' separates as well). A path whose first character after the
// drive is a separator starts at the root of its drive; otherwise it is
// relative to the current directory of its drive. Names compare without
// regard to case: only the letters a-z and A-Z fold, as on a DOS disk; bytes
// from 128 up compare as they are.
//
// A path that begins with two separators and names no drive ("//home/fido",
// "\\home\fido"), as a network name began under DOS, names the host's own
// file system from its root, whatever the current drive: the form a host
// directory outside every mapped drive takes in a directory list.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace norvask::platform {

class DriveMap;

struct DosPathParts {
  char drive = 0;       // 'A'..'Z' (upper-cased), 0 when the path names none
  bool rooted = false;  // a separator follows the drive (or begins the path)
  bool trailingSeparator = false;
  bool hostRoot = false;                // two separators begin a path without a drive
  std::vector<std::string> components;  // as written, "." and ".." still in, no empty ones
};

// Splits the text; "C:" alone gives drive 'C', not rooted, no components.
DosPathParts splitDosPath(std::string_view path);

// Applies `relative` to `base` lexically: "." is dropped, ".." removes the
// last component of the result and stays at the root when there is none.
std::vector<std::string> joinLexically(std::vector<std::string> base,
                                       const std::vector<std::string>& relative);

bool isPathSeparator(char c);
bool hasWildcards(std::string_view name);

// The DOS form of a host directory named in an environment list
// ("GE=/home/fido/norvask"): on a mapped drive its DOS path ("C:\NORVASK"),
// elsewhere the host-root form ("//home/fido/norvask"). `hostDir` must be
// absolute; "." and ".." are folded first. `physical` is the same map with
// links resolved, also consulted.
std::string dosFormOfHostDirectory(std::string_view hostDir, const DriveMap& map,
                                   const DriveMap& physical);

// a-z to A-Z, nothing else changes.
std::string upperAscii(std::string_view text);
bool equalsIgnoreCase(std::string_view a, std::string_view b);

// "NUL", in any case, with or without an extension ("nul.txt"): the null
// device, which DOS finds in every directory.
bool isNulDeviceName(std::string_view component);

// The name of a DOS device in any case, with or without an extension: NUL,
// CON, AUX, PRN, COM1-COM9, LPT1-LPT9, CLOCK$. DOS opens the device for any
// such name in any directory, so no file or directory can have one.
bool isDosDeviceName(std::string_view component);

// DOS wildcard match, without regard to case. Name and pattern are split at
// their last '.' into base and extension, each matched on its own: '?'
// matches one character or nothing at the end of the part, '*' the rest of
// the part. A pattern without '.' matches only names without extension, as
// in DOS ("*" finds "README" but not "README.TXT"; "*.*" finds both).
bool matchesDosPattern(std::string_view name, std::string_view pattern);

// Whether a name is a DOS 8.3 name: 1-8 characters, optionally '.' and 1-3
// more, none of them a separator, wildcard, blank or '.'.
bool isShortName(std::string_view name);

}  // namespace norvask::platform
