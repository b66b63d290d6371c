// The console: the program's screen output and its plain console lines.
//
// The program's texts are code page 437 bytes; standard output is UTF-8, so
// every byte from 128 up is converted on the way out (the banner's square,
// byte 254, becomes U+25A0; box-drawing bytes become box-drawing characters).
// Bytes below 128, line controls included, pass unchanged.
//
// The screen operations (clear, write at a place with a colour attribute,
// move the cursor) use ANSI sequences only when the output is a terminal.
// On a pipe or file no escape sequence is ever written: the screen becomes a
// plain stream of lines, and a move to a later row is made with line ends,
// so a banner written at row 1 followed by a move to row 4 reads as the
// banner line and two empty lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "platform/system_calls.h"

namespace norvask::platform {

// Code page 437 bytes to UTF-8.
std::string cp437ToUtf8(std::string_view bytes);

// The reverse: UTF-8 to code page 437 bytes. Characters below U+0080 pass
// unchanged and the 128 characters that bytes 128..255 stand for become
// those bytes, so utf8ToCp437(cp437ToUtf8(b)) is b for every byte string.
// Answers nothing when the text holds a character that code page 437 lacks
// or bytes that are not UTF-8 (a cut or overlong sequence, a surrogate);
// `badAt`, when given, then receives the offset of the first such byte.
std::optional<std::string> utf8ToCp437(std::string_view utf8, std::size_t* badAt = nullptr);

// The length of the UTF-8 sequence that begins at `at` (1 to 4), or 0 when
// the bytes there are not UTF-8 (a stray or cut byte, an overlong form, a
// surrogate, beyond U+10FFFF). REQUIRES: at < s.size().
std::size_t utf8SequenceLength(std::string_view s, std::size_t at);

// The text with every byte below 32 but TAB, and DEL, made a '?': bytes
// from outside (a message's line, a tag, a file's line) shown on a terminal
// cannot move its cursor, retitle it or ring it.
std::string withoutControlCharacters(std::string_view text);

class Console {
 public:
  // Writes to `out` (not owned); whether it is a terminal is asked of the
  // system calls once. A terminal is written as a plain stream too when
  // NO_COLOR is set or TERM is "dumb".
  Console(std::FILE* out, SystemCalls& calls);
  // For tests: decide terminal or plain mode explicitly.
  Console(std::FILE* out, bool terminal);
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  bool isTerminal() const { return terminal_; }

  // Clears the whole screen to blanks with a PC text attribute (7 light
  // grey on black, 14 yellow on black) and puts the cursor at 1,1.
  void clearScreen(uint8_t attribute);
  // Writes a text at column and row (from 1) with an attribute; the cursor
  // stays where it was.
  void writeAt(int column, int row, uint8_t attribute, std::string_view text);
  // Moves the cursor to column and row (from 1).
  void moveCursor(int column, int row);
  // Writes a text at the cursor; afterwards the cursor stands at column 1 of
  // the next row.
  void writeAtCursor(std::string_view text);

  // A plain console line: the text, then the end of the line.
  void consoleLine(std::string_view text);
  // Text without ending the line.
  void write(std::string_view text);

 private:
  void emit(std::string_view utf8);
  void newLines(int count);

  std::FILE* out_;
  bool terminal_;
  // Plain mode keeps track of where the cursor would stand.
  int row_ = 1;
  int column_ = 1;
};

}  // namespace norvask::platform
