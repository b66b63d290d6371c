// Every name the *.MSG base spells on disk, in one place.
//
// A message is the file <base directory><number>.MSG, the number in decimal
// without leading zeros; the base directory always ends with '\'. DOS
// ignored the case of names, and the file services resolve every name
// without regard to case, so '17.msg' stored by another program is the same
// message as 17.MSG. A new message is renamed into place as <number>.MSG,
// upper case like every name the file services create.
#pragma once

#include <cstdint>
#include <string_view>

#include "util/text.h"

namespace norvask::fido {

// Message numbers the base recognises; files numbered outside are ignored.
inline constexpr int32_t kLowestNumber = 1;
inline constexpr int32_t kHighestNumber = 31999;

// <basePath><number>.MSG.
Text messageFileName(const Text& basePath, int32_t number);

// The pattern that lists the messages of a base: <basePath>*.MSG.
Text messageListPattern(const Text& basePath);

// The last-read file of the base: <basePath>LastRead.
Text lastReadFileName(const Text& basePath);

// <basePath>Nul: the DOS null device answers inside every existing
// directory, so testing this name tests the directory.
Text directoryProbeName(const Text& basePath);

// The message number a directory entry stands for, 0 when none: the part of
// the name before its '.', read as a decimal number (leading blanks allowed,
// anything else makes it no number), counted only from kLowestNumber to
// kHighestNumber. The entry must be a bare name with the extension MSG in any
// case ('17.msg', '007.MSG'), as a DOS listing of *.MSG delivers it.
int32_t messageNumberOfName(std::string_view entryName);

}  // namespace norvask::fido
