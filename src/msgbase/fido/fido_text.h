// Scanning the text of a *.MSG message: what readLine does with each byte,
// and the searches the base runs over a stretch of text bytes while it reads
// lines and looks for the addressing kludges (INTL, TOPT, FMPT).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "msgbase/line_reader.h"

namespace norvask::fido {

inline constexpr char kBlank = kLineBlank;

// What readLine does with each byte of a *.MSG text: the zero byte is where
// a message's text ends (bytes behind it, left by a message rewritten
// shorter or put there, are no text).
inline constexpr ByteClasses kByteClasses = makeByteClasses(ByteClass::kEnd);

// True when the line starts with the keyword, the line compared without
// regard to case. REQUIRES: the keyword in upper case.
bool startsWithKeyword(std::string_view line, std::string_view keyword);

// True when the line starts with INTL, TOPT or FMPT, in any case.
bool startsWithAddressKeyword(std::string_view line);

// Whether the bytes might give a line that starts with an addressing
// kludge: they hold INTL, TOPT or FMPT in any case, or a byte to drop
// before their end (a dropped byte joins what stands around it, so that
// "IN\nTL" reads as INTL). Bytes to drop at the very end join nothing. A
// false answer is certain; a true one only means that the lines must be
// read.
bool mayHoldAddressKludge(const uint8_t* bytes, std::size_t count);

// The line without a leading line feed and then without a leading ^A.
std::string_view withoutLineMarks(std::string_view line);

}  // namespace norvask::fido
