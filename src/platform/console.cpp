/*
 * Turns code page 437 text into UTF-8 output, either for a screen with cursor moves and colours or
 * for a plain stream, and converts UTF-8 back to code page 437. The choice between screen and
 * stream is made once, at construction. Positioned writes on a screen use escape sequences, while
 * on a stream they are imitated with line feeds and spaces, counted from the tracked row and
 * column. Those two start again at 1 when the screen is cleared, and on a stream they only
 * describe the output if text goes through these methods.
 */
#include "platform/console.h"

#include <algorithm>
#include <array>
#include <string>

#include "platform/system_calls.h"

namespace norvask::platform {
namespace {

// Unicode code points of code page 437 bytes 128..255.
constexpr std::array<char16_t, 128> kCp437High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// Three bytes are enough for a 16-bit code point: 0x2500 becomes E2 94 80. Surrogates are not
// checked for; the table holds none.
void appendUtf8(std::string& out, char16_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// PC colour numbers (blue = 1, red = 4) to ANSI ones (red = 1, blue = 4).
constexpr std::array<int, 8> kPcToAnsi = {0, 4, 2, 6, 1, 5, 3, 7};

// Bits 0-2 are the foreground, bit 3 makes it bright, bits 4-6 are the background; bit 7 is
// ignored. 0x1F gives 0;97;44: bright white on blue. The leading 0 drops whatever attributes were
// set before.
std::string attributeSgr(uint8_t attribute) {
  const int fg = attribute & 0x07;
  const bool bright = (attribute & 0x08) != 0;
  const int bg = (attribute >> 4) & 0x07;
  return "\x1b[0;" + std::to_string((bright ? 90 : 30) + kPcToAnsi[fg]) + ";" +
         std::to_string(40 + kPcToAnsi[bg]) + "m";
}

std::string cursorTo(int column, int row) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

// True when nothing but carriage returns and line feeds follows the last line feed, so "a\n\r"
// counts and a lone "a\r" does not.
bool endsWithLineEnd(std::string_view text) {
  return !text.empty() && text.find('\n') != std::string_view::npos &&
         text.find_first_not_of("\r\n", text.rfind('\n')) == std::string_view::npos;
}

}  // namespace

// Each control byte is replaced, not removed, so the length stays the same. Line feeds, carriage
// returns and escapes become '?' as well; tabs and bytes from 0x80 up are kept.
std::string withoutControlCharacters(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    const auto b = static_cast<unsigned char>(c);
    if ((b < 0x20 && c != '\t') || b == 0x7F) c = '?';
  }
  return out;
}

// Bytes below 0x80, control characters included, pass through unchanged; each higher byte grows to
// two or three.
std::string cp437ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out.push_back(c);
    } else {
      appendUtf8(out, kCp437High[b - 0x80]);
    }
  }
  return out;
}

namespace {

// The code point of the UTF-8 sequence at `at`, and its length; a length of
// 0 when the bytes there are not UTF-8.
struct Decoded {
  char32_t cp = 0;
  std::size_t length = 0;
};

// Requires `at` to be below the size of `s`, since the lead byte is read unchecked.
Decoded decodeUtf8(std::string_view s, std::size_t at) {
  const auto lead = static_cast<unsigned char>(s[at]);
  std::size_t length = 0;
  char32_t cp = 0;
  char32_t least = 0;
  if (lead < 0x80) return {lead, 1};
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    cp = lead & 0x1F;
    least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    cp = lead & 0x0F;
    least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    cp = lead & 0x07;
    least = 0x10000;
  } else {
    return {};
  }
  // A sequence cut off by the end of the text is refused here, before its continuation bytes are
  // read.
  if (s.size() - at < length) return {};
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(s[at + i]);
    if ((next & 0xC0) != 0x80) return {};
    cp = (cp << 6) | (next & 0x3F);
  }
  // `least` refuses overlong forms: C0 80 decodes to 0, below the 0x80 a two-byte sequence must
  // reach. Surrogates and values past 0x10FFFF are refused too.
  if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {};
  return {cp, length};
}

}  // namespace

std::size_t utf8SequenceLength(std::string_view s, std::size_t at) {
  return decodeUtf8(s, at).length;
}

// All or nothing: the first malformed sequence, or character the code page lacks, gives nullopt
// and its byte offset in `badAt` when that is not null. C3 A9 decodes to 0xE9, found at index 2 of
// the table, so it becomes byte 0x82.
std::optional<std::string> utf8ToCp437(std::string_view utf8, std::size_t* badAt) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t at = 0; at < utf8.size();) {
    const Decoded d = decodeUtf8(utf8, at);
    const auto high = std::find(kCp437High.begin(), kCp437High.end(), d.cp);
    if (d.length == 0 || (d.cp >= 0x80 && high == kCp437High.end())) {
      if (badAt != nullptr) *badAt = at;
      return std::nullopt;
    }
    out.push_back(d.cp < 0x80 ? static_cast<char>(d.cp)
                              : static_cast<char>(0x80 + (high - kCp437High.begin())));
    at += d.length;
  }
  return out;
}

namespace {

// A terminal gets the screen's clearing and colours unless the user asked
// for none: NO_COLOR set (to anything but nothing), or TERM=dumb.
bool wantsScreen(SystemCalls& calls, std::FILE* out) {
  if (!calls.isTerminal(::fileno(out))) return false;
  const std::optional<std::string> noColor = calls.environment("NO_COLOR");
  if (noColor && !noColor->empty()) return false;
  const std::optional<std::string> term = calls.environment("TERM");
  return !(term && *term == "dumb");
}

}  // namespace

Console::Console(std::FILE* out, SystemCalls& calls) : Console(out, wantsScreen(calls, out)) {}

Console::Console(std::FILE* out, bool terminal) : out_(out), terminal_(terminal) {}

void Console::emit(std::string_view utf8) { std::fwrite(utf8.data(), 1, utf8.size(), out_); }

// A count of zero or less does nothing, which is how a move to an earlier row is ignored on a
// stream.
void Console::newLines(int count) {
  for (int i = 0; i < count; ++i) emit("\n");
  if (count > 0) {
    row_ += count;
    column_ = 1;
  }
}

void Console::clearScreen(uint8_t attribute) {
  // Reset for a stream too, where nothing is erased: the next output then counts as row 1, and a
  // write at row 3 first emits two line feeds.
  row_ = 1;
  column_ = 1;
  // The colour comes before the erase, because many terminals fill the cleared area with the
  // current background.
  if (terminal_) emit(attributeSgr(attribute) + "\x1b[2J\x1b[H\x1b[0m");
  std::fflush(out_);
}

void Console::writeAt(int column, int row, uint8_t attribute, std::string_view text) {
  if (terminal_) {
    // ESC 7 saves the cursor and ESC 8 restores it, so the tracked position needs no update. The
    // literals are split because a hex escape would otherwise take in the digit after it.
    emit(
        "\x1b"
        "7" +
        cursorTo(column, row) + attributeSgr(attribute) + cp437ToUtf8(text) +
        "\x1b[0m\x1b"
        "8");
  } else {
    // A plain stream cannot go back: a place on an earlier row or column
    // continues where the output stands.
    newLines(row - row_);
    if (column > column_) {
      emit(std::string(static_cast<size_t>(column - column_), ' '));
      column_ = column;
    }
    emit(cp437ToUtf8(text));
    // Counts the code page bytes, one column each, not the longer UTF-8 output.
    column_ += static_cast<int>(text.size());
  }
  std::fflush(out_);
}

void Console::moveCursor(int column, int row) {
  if (terminal_) {
    emit(cursorTo(column, row));
  } else {
    newLines(row - row_);
    if (row_ == row && column < column_) {
      // Already past that column on this row: nothing a stream can do.
    } else if (column > column_) {
      emit(std::string(static_cast<size_t>(column - column_), ' '));
      column_ = column;
    }
  }
  std::fflush(out_);
}

void Console::writeAtCursor(std::string_view text) {
  write(text);
  // Text that brought its own line end gets no second one; write has already counted that row.
  if (!endsWithLineEnd(text)) {
    emit(terminal_ ? "\r\n" : "\n");
    ++row_;
    column_ = 1;
  }
  std::fflush(out_);
}

// The line feed is added even when the text ends with one, which then leaves an empty line.
void Console::consoleLine(std::string_view text) {
  write(text);
  emit("\n");
  ++row_;
  column_ = 1;
  std::fflush(out_);
}

void Console::write(std::string_view text) {
  emit(cp437ToUtf8(text));
  // Follows the original bytes, so 0x82 moves one column although it is emitted as two bytes.
  for (char c : text) {
    if (c == '\n') {
      ++row_;
      column_ = 1;
    } else if (c == '\r') {
      column_ = 1;
    } else {
      ++column_;
    }
  }
}

}  // namespace norvask::platform
