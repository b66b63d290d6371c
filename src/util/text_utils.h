// Free functions on the system's texts, zero-terminated fields, bit arrays
// and date texts. None keeps state and none reports an error.
//
// Case: only 'A'..'Z' and 'a'..'z' are letters. Bytes 128..255 (code page 437
// accented letters included) never change case, and no locale is consulted;
// the JAM CRCs and the on-disk tags depend on exactly this rule.
//
// Positions answered by these functions count from 1; 0 means "none".
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "util/date_time.h"
#include "util/text.h"

namespace norvask {

// Case ------------------------------------------------------------------

constexpr char lowerCaseChar(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 0x20) : c;
}
constexpr char upperCaseChar(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 0x20) : c;
}
Text upperCase(const Text& text);
Text lowerCase(const Text& text);
// Fills `out` with the upper-cased first 255 bytes of text, using the
// storage `out` already holds.
void assignUpperCase(Text& out, std::string_view text);

// Trimming and filling ---------------------------------------------------

// Remove every leading / trailing / leading and trailing occurrence of the one
// byte ch (only that byte: a blank trim leaves tabs in place).
Text trimLeft(const Text& text, char ch = ' ');
Text trimRight(const Text& text, char ch = ' ');
Text trim(const Text& text, char ch = ' ');
// The same on views: the part of the viewed bytes that remains.
std::string_view trimLeftView(std::string_view text, char ch = ' ');
std::string_view trimRightView(std::string_view text, char ch = ' ');
std::string_view trimView(std::string_view text, char ch = ' ');

// Exactly width bytes (width above 255 counts as 255). A text at least width
// long is cut to its first width bytes; a shorter one gets fill in front
// (padLeft) or behind (padRight).
Text padLeft(const Text& text, char fill, std::size_t width);
Text padRight(const Text& text, char fill, std::size_t width);

// Numbers ---------------------------------------------------------------

// Signed decimal, '-' for negatives, no filling.
Text longToText(int32_t n);

// Reads, after trimming blanks on both sides: an optional '+' or '-', then
// either decimal digits or '$' and hexadecimal digits (either case).
// Decimal must fit int32_t ("-2147483648" does, "2147483648" does not).
// Hexadecimal may hold up to 32 significant bits; the 32-bit pattern is taken
// as int32_t, as DOS Val does ("$FFFFFFFF" is -1), and a sign negates it
// modulo 2^32. Returns false (value 0) for the empty text, a sign alone, a
// '$' alone, any other character, or a value too large.
bool tryTextToLong(const Text& text, int32_t& value);
// The same on viewed bytes (any length).
bool tryViewToLong(std::string_view text, int32_t& value);
// tryTextToLong's value; 0 for anything that is not a number.
int32_t textToLong(const Text& text);

// Words and positions ------------------------------------------------------

// The n-th word (n from 1) with blank, tab and ';' as separators. A word that
// directly follows a ';' comes with that ';' in front (word 2 of "AREA ;note"
// is ";note"; of "a ; b" it is "b"). Empty when there are fewer than n words
// or n is 0.
Text wordAt(const Text& text, std::size_t n);

// Position (1..length) of the last ch in text, 0 when it does not occur.
std::size_t lastPos(char ch, const Text& text);

// Paths ------------------------------------------------------------------

// Appends '\' unless the text is empty or already ends in '\'. A full
// (255-byte) text has no room and is left unchanged.
void addBackslash(Text& text);
Text withBackslash(Text text);

// Zero-terminated arrays --------------------------------------------------

// The bytes before the first zero, within the array; an array without a zero
// gives all of its bytes; at most the first 255 either way.
Text zeroTermToText(std::span<const uint8_t> array);
Text zeroTermToText(std::span<const char> array);
// Writes the text cut to array.size() - 1 bytes and one zero after it; the
// bytes after that zero are left as they were. An empty array is left alone.
void textToZeroTerm(const Text& text, std::span<uint8_t> array);
void textToZeroTerm(const Text& text, std::span<char> array);

// Bit arrays -------------------------------------------------------------

// Bit n is bit (n mod 8), least significant first, of byte (n div 8). A bit
// beyond the array reads as clear and bitSet ignores it.
bool bitTest(std::span<const uint8_t> bits, uint16_t n);
void bitSet(std::span<uint8_t> bits, uint16_t n);

// Dates ------------------------------------------------------------------

// "MM-DD-YY" from a packed DOS date-time (always 8 bytes).
Text dosDateText(uint32_t packed);
// "HH:MM:SS" from a packed DOS date-time (always 8 bytes, even seconds).
Text dosTimeText(uint32_t packed);
// "Jan".."Dec" for 1..12, "???" otherwise.
Text monthName(int month);

// Expands the tokens of mask with the fields of dt. Tokens, found in either
// case, first occurrence only, in this order: DD day, YY year (four digits
// when the mask holds YYYY, else the last two), MM month, HH hour (blank
// filled: " 9"), SS second, II minute, NNN month name. Each is written over
// the mask from the token's position; the result always has the mask's
// length, and all other characters of the mask stay as written.
Text formatDateTime(const DateTime& dt, const Text& mask);

}  // namespace norvask
