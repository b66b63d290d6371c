/*
 * Takes DOS path and name text apart and compares it char by char, folding case through
 * upperCaseChar. splitDosPath leaves "." and ".." in its components and joinLexically folds them
 * away; dosFormOfHostDirectory runs both on a host path and then asks the drive maps for a letter.
 * The name tests cut at a dot first: the wildcard match at the last one, the 8.3 and NUL tests at
 * the first.
 */
#include "platform/dos_path.h"

#include "platform/drive_map.h"
#include "util/text_utils.h"

namespace norvask::platform {

namespace {

bool isDriveLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Splits a name at its last '.' (a leading '.' of a hidden name does not
// count as the start of an extension).
void splitExtension(std::string_view name, std::string_view& base, std::string_view& ext,
                    bool& hasDot) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) {
    base = name;
    ext = {};
    hasDot = false;
    return;
  }
  base = name.substr(0, dot);
  ext = name.substr(dot + 1);
  // hasDot keeps "FOO." and "FOO" apart, since both have an empty extension.
  hasDot = true;
}

// One part (base or extension) against its pattern part.
bool matchPart(std::string_view text, std::string_view pattern) {
  size_t i = 0;
  for (size_t p = 0; p < pattern.size(); ++p) {
    char pc = pattern[p];
    // Whatever follows '*' in the part is not looked at, so "A*B" matches "AXY".
    if (pc == '*') return true;
    if (pc == '?') {
      if (i < text.size()) ++i;  // '?' also matches nothing at the end
      continue;
    }
    if (i >= text.size() || upperCaseChar(text[i]) != upperCaseChar(pc)) return false;
    ++i;
  }
  // Text left over fails the match: "ABCD" against "AB?" stops with i = 3 of 4.
  return i == text.size();
}

}  // namespace

bool isPathSeparator(char c) { return c == '\\' || c == '/'; }

bool hasWildcards(std::string_view name) {
  for (char c : name) {
    if (c == '*' || c == '?') return true;
  }
  return false;
}

std::string upperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = upperCaseChar(c);
  return out;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (upperCaseChar(a[i]) != upperCaseChar(b[i])) return false;
  }
  return true;
}

DosPathParts splitDosPath(std::string_view path) {
  DosPathParts parts;
  if (path.size() >= 2 && path[1] == ':' && isDriveLetter(path[0])) {
    parts.drive = upperCaseChar(path[0]);
    path.remove_prefix(2);
  }
  if (!path.empty() && isPathSeparator(path.front())) parts.rooted = true;
  // Needs a path without a drive: two separators after "C:" only make it rooted on C.
  if (parts.drive == 0 && path.size() >= 2 && isPathSeparator(path[0]) &&
      isPathSeparator(path[1])) {
    parts.hostRoot = true;
  }
  if (!path.empty() && isPathSeparator(path.back())) parts.trailingSeparator = true;
  size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && isPathSeparator(path[i])) ++i;
    size_t start = i;
    while (i < path.size() && !isPathSeparator(path[i])) ++i;
    if (i > start) parts.components.emplace_back(path.substr(start, i - start));
  }
  return parts;
}

std::vector<std::string> joinLexically(std::vector<std::string> base,
                                       const std::vector<std::string>& relative) {
  for (const std::string& c : relative) {
    if (c == ".") continue;
    if (c == "..") {
      if (!base.empty()) base.pop_back();
      continue;
    }
    base.push_back(c);
  }
  return base;
}

std::string dosFormOfHostDirectory(std::string_view hostDir, const DriveMap& map,
                                   const DriveMap& physical) {
  std::vector<std::string> parts = joinLexically({}, splitDosPath(hostDir).components);
  std::string normal;
  for (const std::string& p : parts) normal += "/" + p;
  // Pushed, not assigned: GCC 12 sees a false overlap in `normal = "/"`.
  if (normal.empty()) normal.push_back('/');
  std::string rest;
  std::optional<char> drive = map.driveHolding(normal, &rest);
  // The map as configured goes first; driveHolding writes rest only on a hit, so a miss there
  // leaves it empty for this second try.
  if (!drive) drive = physical.driveHolding(normal, &rest);
  // normal already begins with '/', so "/tmp" becomes "//tmp".
  if (!drive) return "/" + normal;
  std::string out = std::string(1, *drive) + ":\\";
  for (char c : rest) out += c == '/' ? '\\' : c;
  return out;
}

bool isNulDeviceName(std::string_view component) {
  // Without a dot, find gives npos and substr takes the whole name; "nul.tar.gz" is cut to "nul".
  size_t dot = component.find('.');
  return equalsIgnoreCase(component.substr(0, dot), "NUL");
}

bool matchesDosPattern(std::string_view name, std::string_view pattern) {
  if (pattern == "*.*") return true;  // every name, with or without extension
  std::string_view nameBase, nameExt, patBase, patExt;
  bool nameDot = false, patDot = false;
  splitExtension(name, nameBase, nameExt, nameDot);
  splitExtension(pattern, patBase, patExt, patDot);
  if (!matchPart(nameBase, patBase)) return false;
  // A pattern with a closing dot goes on to the next line: "README." matches "README", while the
  // pattern "README" does not match a name "README.".
  if (!patDot) return nameExt.empty() && !nameDot;
  return matchPart(nameExt, patExt);
}

bool isShortName(std::string_view name) {
  // Cut at the first dot, so that in "A.B.C" the extension is "B.C" and its dot makes plain()
  // refuse it.
  size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  auto plain = [](std::string_view s) {
    for (char c : s) {
      if (c == '.' || c == ' ' || c == '*' || c == '?' || isPathSeparator(c) || c == ':') {
        return false;
      }
    }
    return true;
  };
  if (base.empty() || base.size() > 8 || !plain(base)) return false;
  // Returns before the extension test, which would refuse "NAME" for its empty extension as it
  // does "NAME.".
  if (dot == std::string_view::npos) return true;
  return !ext.empty() && ext.size() <= 3 && plain(ext);
}

}  // namespace norvask::platform
