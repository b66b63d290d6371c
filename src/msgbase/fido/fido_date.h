// The date and time of a *.MSG message: the 20-byte date field of the header
// (fido_header.h) read into the MM-DD-YY and HH:MM texts of the interface,
// those texts written back into the field, and the packed DOS date-time the
// base stores beside it.
#pragma once

#include <cstdint>
#include <string_view>

#include "util/text.h"

namespace norvask::fido {

// The texts a message gets when its date field has none of the known forms.
inline constexpr std::string_view kUnreadableDate = "09-06-89";
inline constexpr std::string_view kUnreadableTime = "19:76";

// Reads the date field (its bytes before the zero byte, at most 20) in the
// forms 'DD Mon YY  HH:MM:SS' (FTS-0001), 'Www DD Mon YY HH:MM' and
// 'DD-MM-YYYY HH:MM': `date` becomes MM-DD-YY and `time` HH:MM, blanks
// read as zeros, a month name not known as 00. False, with both texts
// unchanged, when the field has none of these forms.
bool parseDateField(std::string_view field, Text& date, Text& time);

// The first 11 bytes of the field for a text MM-DD-YY: 'DD Mon YY  ', with
// blanks where the text is short.
Text dateFieldOf(const Text& date);

// The time part of the field for a text HH:MM or HH:MM:SS: 'HH:MM:00' or
// 'HH:MM:SS' (at most 8 characters).
Text timeFieldOf(const Text& time);

// The packed DOS date-time of the texts MM-DD-YY and HH:MM; a two-digit year
// up to 79 is of the 2000s, a later one of the 1900s; seconds are 0.
uint32_t packedDateTimeOf(const Text& date, const Text& time);

}  // namespace norvask::fido
