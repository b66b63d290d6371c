/*
 * Turns a ToolConfig into editable text and such text back into the bytes of its record. One table
 * of Field objects, built on first use, drives both directions: a keyed entry carries its name,
 * its comment and the functions that show and parse its value, so configToText prints by walking
 * the table and configFromText looks up each line's key in it. Parsing fills a copy decoded from
 * the base bytes, stops at the first problem and writes the output only once the required fields
 * were given. The encoded record then gets back the base's bytes behind the texts, and its
 * checksum last.
 */
#include "run/config_text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <utility>

#include "host/area_records.h"
#include "msgbase/base_type.h"
#include "platform/console.h"
#include "run/version.h"
#include "util/le_coding.h"
#include "util/net_address.h"

namespace norvask {
namespace {

using Config = ToolConfig;

// ---- Values ----------------------------------------------------------------

constexpr char32_t kControlPictures = 0x2400;  // U+2400 + byte for bytes 0..31
// Byte 127 needs its own constant because its picture does not continue the run: kControlPictures
// + 0x7F would give U+247F.
constexpr char32_t kDeletePicture = 0x2421;    // byte 127

// These 33 bytes are written as pictures by quoted() and taken back by cp437FromUtf8(), so the two
// must agree on the set. A raw line feed in a text would otherwise split its line in two.
bool isControlByte(unsigned char b) { return b < 0x20 || b == 0x7F; }

// Writes the three-byte form only, so cp must lie in U+0800 to U+FFFF, as the control pictures do.
// U+2401 becomes E2 90 81.
void appendUtf8(std::string& out, char32_t cp) {
  out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
  out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
  out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
}

// A code page 437 text in double quotes, as UTF-8, control bytes as their
// pictures.
std::string quoted(const Text& text) {
  // Quotes inside the text are not escaped. They need no escape because parseText looks only at
  // the first and the last byte of the value and takes whatever stands between them.
  std::string out = "\"";
  for (std::size_t i = 0; i < text.length(); ++i) {
    const unsigned char b = text.byteAt(i);
    if (isControlByte(b)) {
      appendUtf8(out, b == 0x7F ? kDeletePicture : kControlPictures + b);
    } else {
      out += platform::cp437ToUtf8(std::string_view(&text.view()[i], 1));
    }
  }
  return out + "\"";
}

// `digits` is a least width, not a limit: hex(0x20AC, 4) gives 20AC and hex(0x1F600, 4) gives
// 1F600. It must stay below 16, the size of the buffer with its terminator.
std::string hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

// The character of `s` that begins at `at`, with its code point, for an
// error: "the character "€" (U+20AC)"; bytes that are not UTF-8 are named as
// such.
std::string characterAt(std::string_view s, std::size_t at) {
  // `at` must be below s.size(); the lead byte is read without a check.
  const auto lead = static_cast<unsigned char>(s[at]);
  const std::string notUtf8 = "the byte 0x" + hex(lead, 2) + ", which is not UTF-8,";
  // The lead byte tells how many bytes the character has. A continuation byte (0x80 to 0xBF) gets
  // length 1 here and is refused on the next line, together with leads from 0xF8 up and characters
  // cut off by the end of the text.
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (lead < 0xC0 || lead >= 0xF8 || s.size() - at < length) return notUtf8;
  // Drops the length bits of the lead and keeps its payload. For the euro sign, E2 82 AC, the
  // length is 3 and the mask 0x0F: 2, then 0x82, then 0x20AC.
  char32_t cp = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(s[at + i]);
    if ((next & 0xC0) != 0x80) return notUtf8;
    cp = (cp << 6) | (next & 0x3F);
  }
  // The least code point each length may carry, indexed by length. A smaller one is an overlong
  // form, such as C0 80 for 0, and is not valid UTF-8; neither are the surrogates D800 to DFFF nor
  // values above 10FFFF.
  constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kLeast[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return notUtf8;
  return "the character \"" + std::string(s.substr(at, length)) + "\" (U+" +
         hex(static_cast<unsigned>(cp), 4) + ")";
}

// The bytes of a text typed in UTF-8: control pictures become their bytes,
// everything else goes through code page 437. Answers the problem or "".
std::string cp437FromUtf8(std::string_view utf8, std::string& bytes) {
  // `raw` is still UTF-8, except that each control picture has shrunk to its single control byte.
  // The conversion to code page 437 runs over the whole of it afterwards.
  std::string raw;
  raw.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    // U+2400..U+241F and U+2421 are E2 90 80..9F and E2 90 A1.
    if (utf8.substr(i, 2) == "\xE2\x90" && i + 2 < utf8.size()) {
      // E2 90 also begins characters that stand for no control byte: A0 is U+2420, the picture of
      // the space. Those stay as typed and are left to the conversion.
      const auto third = static_cast<unsigned char>(utf8[i + 2]);
      if (third >= 0x80 && third <= 0xA1 && third != 0xA0) {
        raw.push_back(static_cast<char>(third == 0xA1 ? 0x7F : third - 0x80));
        // Skips two of the three bytes; the loop's own step skips the last.
        i += 2;
        continue;
      }
    }
    raw.push_back(utf8[i]);
  }
  // badAt counts bytes in `raw`, which is shorter than `utf8` by two bytes for each picture before
  // it. The character for the error must therefore be looked up in `raw`.
  std::size_t badAt = 0;
  const std::optional<std::string> converted = platform::utf8ToCp437(raw, &badAt);
  if (!converted) {
    return characterAt(raw, badAt) +
           " cannot be stored: texts hold only the characters of code page 437";
  }
  // Assigned only on success, so a caller's `bytes` stays as it was when a character cannot be
  // stored.
  bytes = *converted;
  return std::string();
}

// Answers a view into `s`, not a copy, so the text behind it must outlive the result. A text of
// blanks only gives an empty view.
std::string_view trimBlanks(std::string_view s) {
  const std::size_t first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// Used both for Field::allowed and inside parseText's problems, so a missing text and a wrong one
// are told the same limit.
std::string textAllowed(std::size_t maxLength) {
  return "a text in double quotes of at most " + std::to_string(maxLength) +
         " characters of code page 437";
}

// The bytes of a quoted text of at most maxLength characters; "" or the
// problem.
std::string parseText(std::string_view value, std::size_t maxLength, std::string& bytes) {
  // The size test keeps a single quote character from passing as both the opening and the closing
  // quote.
  if (value.size() < 2 || value.front() != '"' || value.back() != '"') {
    return "expected " + textAllowed(maxLength) + ", such as \"C:\\FIDO\\\" or \"\"";
  }
  if (std::string problem = cp437FromUtf8(value.substr(1, value.size() - 2), bytes);
      !problem.empty()) {
    return problem;
  }
  // The length is measured after conversion, so it counts stored characters and not typed bytes: a
  // letter that takes two bytes in UTF-8 counts once. `bytes` is already filled when this fails,
  // so callers must look at the answer before they use it.
  if (bytes.size() > maxLength) {
    return "this text has " + std::to_string(bytes.size()) + " characters; allowed is " +
           textAllowed(maxLength);
  }
  return std::string();
}

// False for an empty text. readNumber and splitKey rely on this to refuse a number that was left
// out, as in "2:/1" or "names[]".
bool allDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A decimal number from 0 to max; false for anything else.
bool readNumber(std::string_view s, std::uint32_t max, std::uint32_t& out) {
  // Signs, blanks and hexadecimal are refused here. Leading zeros are accepted: 007 is 7. `out` is
  // untouched whenever the answer is false.
  if (!allDigits(s)) return false;
  std::uint32_t v = 0;
  for (char c : s) {
    v = v * 10 + static_cast<std::uint32_t>(c - '0');
    // Testing after each digit keeps v from wrapping round, however long the number is: with a max
    // of 65535 it never grows past 655359 before the loop gives up.
    if (v > max) return false;
  }
  out = v;
  return true;
}

// The problem of a value that is not what the field allows.
std::string expected(std::string_view allowed, std::string_view value) {
  return "expected " + std::string(allowed) + ", not \"" + std::string(value) + "\"";
}

// The single-value form serves a field whose range is one number, such as version with 1 to 1.
std::string numberAllowed(std::uint32_t min, std::uint32_t max) {
  if (min == max) return "the number " + std::to_string(min);
  return "a number from " + std::to_string(min) + " to " + std::to_string(max);
}

constexpr const char* kAddressAllowed =
    "an address zone:net/node or zone:net/node.point, each number from 0 to 65535 (2:5020/1, "
    "2:5020/1.5)";

// zone:net/node or zone:net/node.point, nothing else.
bool readAddress(std::string_view s, NetAddress& out) {
  const std::size_t colon = s.find(':');
  const std::size_t slash = s.find('/');
  if (colon == std::string_view::npos || slash == std::string_view::npos || slash < colon) {
    return false;
  }
  // The dot is looked for only behind the slash. One that stands earlier stays inside the zone or
  // net part, where readNumber refuses it.
  const std::size_t dot = s.find('.', slash);
  // "2:5020/1.5" gives the parts 2, 5020, 1 and 5. Without a dot the node runs to the end and the
  // point is "0"; with a dot and nothing behind it the point is empty, and the address is refused.
  const std::string_view parts[] = {
      s.substr(0, colon), s.substr(colon + 1, slash - colon - 1),
      s.substr(slash + 1, dot == std::string_view::npos ? std::string_view::npos : dot - slash - 1),
      dot == std::string_view::npos ? std::string_view("0") : s.substr(dot + 1)};
  std::uint32_t v[4] = {};
  for (int i = 0; i < 4; ++i) {
    if (!readNumber(parts[i], 0xFFFF, v[i])) return false;
  }
  // Written only after all four numbers were read. addressTable passes the configuration's own
  // entry as `out`, so a bad address leaves that entry as it was.
  out = NetAddress{static_cast<std::uint16_t>(v[0]), static_cast<std::uint16_t>(v[1]),
                   static_cast<std::uint16_t>(v[2]), static_cast<std::uint16_t>(v[3])};
  return true;
}

// A run of separators counts as one, and separators at either end are skipped, so no word is ever
// empty. The words are views into `s` and live only as long as its text.
std::vector<std::string_view> splitWords(std::string_view s, std::string_view separators) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while ((at = s.find_first_not_of(separators, at)) != std::string_view::npos) {
    const std::size_t end = s.find_first_of(separators, at);
    words.push_back(s.substr(at, end == std::string_view::npos ? end : end - at));
    // After the last word `end` is npos; the next search then starts past the end, finds nothing
    // and stops the loop.
    at = end;
  }
  return words;
}

// Folds only the letters A to Z, without regard to the locale; other bytes must be equal.
bool equalsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// ---- Fields ----------------------------------------------------------------

// One line kind of the text: a field, or a table of entries key[1]..key[n].
// A field without a key is a comment block only.
struct Field {
  // Empty for a heading. Such a field has no functions either, so code that walks the table must
  // test the key before calling show or parse.
  std::string key;
  std::size_t entries = 0;  // 0: one value; n: entries key[1] to key[n]
  bool onlyUsed = false;    // only the entries in use are listed; the others are empty
  std::string comment;      // lines separated by '\n'
  std::string allowed;      // what a value may be, for the error of a missing one
  // The index given to this and the functions below counts from 0, while the text counts from 1.
  // Fields with a single value are called with 0.
  std::function<std::string(Config&, std::size_t)> show;
  // Sets the value; "" or the problem (with what is allowed).
  std::function<std::string(Config&, std::size_t, std::string_view)> parse;
  // `used` and `clear` are called only for fields with onlyUsed, which must set both. Number and
  // choice fields leave them empty, and calling an empty std::function throws.
  std::function<bool(Config&, std::size_t)> used;
  std::function<void(Config&, std::size_t)> clear;
};

using TextOf = std::function<Text&(Config&, std::size_t)>;

// maxLength characters; zeroTerminated texts cannot hold byte 0.
Field textField(std::string key, std::size_t entries, bool onlyUsed, std::size_t maxLength,
                bool zeroTerminated, std::string comment, TextOf text) {
  Field f;
  f.key = std::move(key);
  f.entries = entries;
  f.onlyUsed = onlyUsed;
  f.comment = std::move(comment);
  f.allowed = textAllowed(maxLength);
  // Each function holds its own copy of the accessor, because the Field outlives this call.
  f.show = [text](Config& c, std::size_t i) { return quoted(text(c, i)); };
  f.parse = [text, maxLength, zeroTerminated](Config& c, std::size_t i, std::string_view v) {
    std::string bytes;
    std::string problem = parseText(v, maxLength, bytes);
    // Byte 0 can be typed as its picture, so it can reach this point. In a zero-terminated field
    // it would cut the text short when the record is read again; in a counted text it is allowed.
    if (problem.empty() && zeroTerminated && bytes.find('\0') != std::string::npos) {
      problem = "\xE2\x90\x80 (byte 0) ends this text in GEcho's record and cannot stand in it";
    }
    // The configuration changes only when there is no problem, so a text that is too long is never
    // stored in part.
    if (problem.empty()) text(c, i) = Text(bytes);
    return problem;
  };
  f.used = [text](Config& c, std::size_t i) { return !text(c, i).empty(); };
  f.clear = [text](Config& c, std::size_t i) { text(c, i).clear(); };
  return f;
}

// Int is the type of the member in ToolConfig. `max` must fit in it, since the range test is all
// that guards the narrowing cast below: 255 for a uint8_t, 65535 for a uint16_t.
template <typename Int>
Field numberField(std::string key, std::uint32_t min, std::uint32_t max, std::string comment,
                  std::function<Int&(Config&)> number) {
  Field f;
  f.key = std::move(key);
  f.comment = std::move(comment);
  f.allowed = numberAllowed(min, max);
  f.show = [number](Config& c, std::size_t) { return std::to_string(number(c)); };
  f.parse = [number, min, max, allowed = f.allowed](Config& c, std::size_t, std::string_view v) {
    std::uint32_t n = 0;
    // readNumber tests only the upper bound; the lower one is tested here. A reportNameIndex of 0,
    // for instance, is read as a number and then refused.
    if (!readNumber(v, max, n) || n < min) return expected(allowed, v);
    number(c) = static_cast<Int>(n);
    return std::string();
  };
  return f;
}

// An entry counts as empty when it equals a default NetAddress, so typing 0:0/0 has the same
// effect as leaving the entry out, and it is not listed when the text is shown again.
Field addressTable(std::string key, std::size_t entries, std::string comment,
                   std::function<NetAddress&(Config&, std::size_t)> address) {
  Field f;
  f.key = std::move(key);
  f.entries = entries;
  f.onlyUsed = true;
  f.comment = std::move(comment);
  f.allowed = kAddressAllowed;
  f.show = [address](Config& c, std::size_t i) { return addressToText(address(c, i)).str(); };
  f.parse = [address](Config& c, std::size_t i, std::string_view v) {
    return readAddress(v, address(c, i)) ? std::string() : expected(kAddressAllowed, v);
  };
  f.used = [address](Config& c, std::size_t i) { return address(c, i) != NetAddress{}; };
  f.clear = [address](Config& c, std::size_t i) { address(c, i) = NetAddress{}; };
  return f;
}

Field exportTable() {
  Field f;
  f.key = "exportList";
  f.entries = Config::kExportCount;
  f.onlyUsed = true;
  f.comment =
      "The export list every new area gets, entries 1 to 350: \"address\" or \"address flags N\"\n"
      "(N from 0 to 255: GEcho's flags of the entry, 0 when left out). Only the entries in use\n"
      "are listed; one not listed is empty (0:0/0, flags 0). Entry 1 is replaced by the node\n"
      "that sent the area, with flags 8.";
  f.allowed = std::string(kAddressAllowed) + ", optionally followed by \"flags N\" (0 to 255)";
  f.show = [](Config& c, std::size_t i) {
    // The flags are left out when they are 0, which parse below reads back as 0. With flags 8 the
    // value is "2:5020/1 flags 8".
    const ExportEntry& e = c.exportList[i];
    std::string s = addressToText(e.address).str();
    if (e.flags != 0) s += " flags " + std::to_string(e.flags);
    return s;
  };
  f.parse = [allowed = f.allowed](Config& c, std::size_t i, std::string_view v) {
    const std::vector<std::string_view> words = splitWords(v, " \t");
    ExportEntry e;
    std::uint32_t flags = 0;
    // Either the address alone or exactly three words. The word count is tested first, so words[0]
    // to words[2] are touched only when they exist; an empty value has no words and fails here.
    const bool ok = (words.size() == 1 || (words.size() == 3 && equalsNoCase(words[1], "flags") &&
                                           readNumber(words[2], 0xFF, flags))) &&
                    readAddress(words[0], e.address);
    if (!ok) return expected(allowed, v);
    e.flags = static_cast<std::uint8_t>(flags);
    c.exportList[i] = e;
    return std::string();
  };
  // An entry with flags but address 0:0/0 still counts as used. It is listed, so its flags are not
  // lost when the text is read back.
  f.used = [](Config& c, std::size_t i) {
    return c.exportList[i].address != NetAddress{} || c.exportList[i].flags != 0;
  };
  f.clear = [](Config& c, std::size_t i) { c.exportList[i] = ExportEntry{}; };
  return f;
}

Field excludedBoardsField() {
  Field f;
  f.key = "excludedBoards";
  f.comment =
      "Hudson boards never given to a new area: numbers from 0 to 255 and ranges such as\n"
      "10-20, separated by blanks or commas, or none. The boards of GEcho's Hudson areas\n"
      "are taken in any case.";
  f.allowed = "none, or board numbers from 0 to 255 and ranges such as 10-20";
  f.show = [](Config& c, std::size_t) {
    std::string s;
    // The counters are wider than a board number on purpose: a uint8_t could never reach 256, and
    // the loop would not end.
    for (unsigned b = 0; b < 256; ++b) {
      if (!c.boardExcluded(static_cast<std::uint8_t>(b))) continue;
      // `last` runs to the end of the block of excluded boards that begins at b. With 5 and 10 to
      // 20 excluded the text is "5 10-20". Setting b to `last` below lets the loop go on behind
      // the block, so no board is printed twice.
      unsigned last = b;
      while (last < 255 && c.boardExcluded(static_cast<std::uint8_t>(last + 1))) ++last;
      if (!s.empty()) s += ' ';
      s += std::to_string(b);
      if (last > b) s += "-" + std::to_string(last);
      b = last;
    }
    return s.empty() ? std::string("none") : s;
  };
  f.parse = [allowed = f.allowed](Config& c, std::size_t, std::string_view v) {
    // `c` was decoded from the base bytes and may hold boards already. They are cleared first, so
    // the line replaces the old set and does not add to it.
    c.excludedBoards.fill(0);
    if (equalsNoCase(v, "none")) return std::string();
    const std::vector<std::string_view> words = splitWords(v, " \t,");
    if (words.empty()) return expected(allowed, v);
    for (std::string_view w : words) {
      // A range must be written without blanks: "10 - 20" falls into three words, and the lone
      // dash has no number on either side. A range that runs backwards, such as 20-10, is refused
      // too.
      const std::size_t dash = w.find('-');
      std::uint32_t from = 0;
      std::uint32_t to = 0;
      const bool ok = dash == std::string_view::npos
                          ? readNumber(w, 255, from) && readNumber(w, 255, to)
                          : readNumber(w.substr(0, dash), 255, from) &&
                                readNumber(w.substr(dash + 1), 255, to) && from <= to;
      if (!ok) return expected(allowed, w);
      for (std::uint32_t b = from; b <= to; ++b) c.excludeBoard(static_cast<std::uint8_t>(b));
    }
    return std::string();
  };
  return f;
}

using RecordOf = AreaRecord Config::*;

// Shown by name where baseTypeName knows one, otherwise as a number. `record` is a pointer to
// member, so the same code serves the area template and the announce area.
Field baseTypeField(const std::string& prefix, RecordOf record, std::string comment) {
  Field f;
  f.key = prefix + ".baseType";
  f.comment = std::move(comment);
  f.allowed = "Passthru, Hudson, Opus (also MSG: a *.MSG directory) or JAM, or 0 to 3";
  f.show = [record](Config& c, std::size_t) {
    const std::uint8_t type = (c.*record).baseType;
    const std::string_view name = baseTypeName(type);
    return name.empty() ? std::to_string(type) : std::string(name);
  };
  f.parse = [record, allowed = f.allowed](Config& c, std::size_t, std::string_view v) {
    std::uint32_t n = 0;
    // MSG is only another way to type Opus. The value is replaced before the names are compared,
    // so the text shows Opus afterwards.
    if (equalsNoCase(v, "MSG")) v = "Opus";
    bool ok = readNumber(v, 3, n);
    // Runs only when the value was not a number from 0 to 3, and stops at the first name that
    // matches.
    for (std::uint8_t t = 0; !ok && t <= 3; ++t) {
      if (equalsNoCase(v, baseTypeName(t))) {
        n = t;
        ok = true;
      }
    }
    if (!ok) return expected(allowed, v);
    (c.*record).baseType = static_cast<std::uint8_t>(n);
    return std::string();
  };
  return f;
}

// One byte with two spellings: 65 and "A" store the same value, and it is shown as "A". Quotes
// make a difference for digits: 5 stores byte 5, but "5" stores the character, byte 53.
Field groupField(const std::string& prefix, RecordOf record) {
  Field f;
  f.key = prefix + ".group";
  f.comment =
      "Group of new areas: before GEcho 1.20 a letter, given in quotes (\"A\"); from 1.20 on a\n"
      "number from 0 (the first group) to 255.";
  f.allowed = "a number from 0 to 255 or one character in double quotes";
  f.show = [record](Config& c, std::size_t) {
    const char g = (c.*record).group;
    // Only A to Z are shown as letters; other bytes are shown as numbers. The cast to unsigned
    // char keeps bytes from 128 up from coming out negative where char is signed.
    return g >= 'A' && g <= 'Z' ? quoted(Text(1, g))
                                : std::to_string(static_cast<unsigned char>(g));
  };
  f.parse = [record, allowed = f.allowed](Config& c, std::size_t, std::string_view v) {
    std::uint32_t n = 0;
    std::string bytes;
    if (readNumber(v, 255, n)) {
      bytes = std::string(1, static_cast<char>(n));
    } else if (!v.empty() && v.front() == '"') {
      if (std::string problem = parseText(v, 1, bytes); !problem.empty()) return problem;
    }
    // `bytes` is still empty when the value was neither a number nor quoted, and also for "". This
    // one test refuses both.
    if (bytes.size() != 1) return expected(allowed, v);
    (c.*record).group = bytes[0];
    return std::string();
  };
  return f;
}

// These texts are zero-terminated in the record, so one byte of the field is held back for the
// zero and the text may have at most fieldSize - 1 characters.
Field recordText(const std::string& prefix, RecordOf record, Text AreaRecord::*text,
                 std::string_view name, std::size_t fieldSize, std::string comment) {
  return textField(prefix + "." + std::string(name), 0, false, fieldSize - 1, true,
                   std::move(comment),
                   [record, text](Config& c, std::size_t) -> Text& { return (c.*record).*text; });
}

Field recordByte(const std::string& prefix, RecordOf record, std::uint8_t AreaRecord::*byte,
                 std::string_view name, std::string comment) {
  return numberField<std::uint8_t>(
      prefix + "." + std::string(name), 0, 255, std::move(comment),
      [record, byte](Config& c) -> std::uint8_t& { return (c.*record).*byte; });
}

Field heading(std::string comment) {
  Field f;
  f.comment = std::move(comment);
  return f;
}

// The order here is the order of the text and also the order in which missing fields are looked
// for. Keys must differ in more than case, since the first match wins. Adding a field without
// onlyUsed makes it required, so texts written before it will no longer be accepted.
std::vector<Field> makeFields() {
  std::vector<Field> f;
  // With both limits at 1, a text that gives another version is refused.
  f.push_back(numberField<std::uint16_t>("version", 1, 1, "Version of the record: always 1.",
                                         [](Config& c) -> std::uint16_t& { return c.version; }));
  f.push_back(addressTable(
      "addresses", Config::kAddressCount,
      "This system's addresses, entries 1 to 11; only those in use are listed, one not listed\n"
      "is 0:0/0. Entry 1 is the main address: it completes a sender's address read from the\n"
      "bad-echo board and gives *.MSG bases their zone.",
      [](Config& c, std::size_t i) -> NetAddress& { return c.addresses[i]; }));
  f.push_back(textField("names", Config::kNameCount, true, Config::kNameLength, false,
                        "Names, entries 1 to 10, up to 50 characters; one not listed is empty.",
                        [](Config& c, std::size_t i) -> Text& { return c.names[i]; }));
  f.push_back(
      textField("hostDirectory", 0, false, Config::kDirectoryLength, false,
                "GEcho's directory: searched first for SETUP.GE, AREAFILE.GE and AREAFILE.GEX,\n"
                "then PATH and GE (up to 255 characters).",
                [](Config& c, std::size_t) -> Text& { return c.hostDirectory; }));
  f.push_back(textField("reportDirectory", 0, false, Config::kDirectoryLength, false,
                        "*.MSG directory that receives the report of new areas; empty: GEcho's\n"
                        "netmail directory (up to 255 characters).",
                        [](Config& c, std::size_t) -> Text& { return c.reportDirectory; }));
  f.push_back(textField("logFileName", 0, false, Config::kLogFileNameLength, false,
                        "Log file; empty: no log (up to 128 characters).",
                        [](Config& c, std::size_t) -> Text& { return c.logFileName; }));
  f.push_back(
      textField("areaDefFileName", 0, false, Config::kAreaDefFileNameLength, false,
                "GoldEd file that receives an AreaDef line for every new area; empty: none\n"
                "(up to 130 characters).",
                [](Config& c, std::size_t) -> Text& { return c.areaDefFileName; }));
  // Counts from 1, like the entry numbers in the text, so a value can be compared directly with
  // addresses[N].
  f.push_back(numberField<std::uint8_t>(
      "reportAddressIndex", 1, Config::kAddressCount,
      "The entry of addresses (1 to 11) the report and the announcement come from and go to.",
      [](Config& c) -> std::uint8_t& { return c.reportAddressIndex; }));
  f.push_back(
      numberField<std::uint8_t>("reportNameIndex", 1, Config::kNameCount,
                                "The entry of names (1 to 10) the report is addressed to.",
                                [](Config& c) -> std::uint8_t& { return c.reportNameIndex; }));
  f.push_back(numberField<std::uint16_t>(
      "lineWidth", 0, 0xFFFF, "Line width for reading the bad-echo board's messages (0 to 65535).",
      [](Config& c) -> std::uint16_t& { return c.lineWidth; }));
  f.push_back(exportTable());
  f.push_back(addressTable(
      "allowedNodes", Config::kAllowedNodeCount,
      "Nodes whose messages may create areas, entries 1 to 10; only those in use are listed,\n"
      "one not listed is 0:0/0.",
      [](Config& c, std::size_t i) -> NetAddress& { return c.allowedNodes[i]; }));
  // Not an onlyUsed table: all the entries are listed and must be given, an empty one as "".
  f.push_back(
      textField("dayNames", Config::kDayCount, false, Config::kCalendarNameLength, false,
                "Day names for the long date (%D and the log), 1 Sunday to 7 Saturday, up to 12\n"
                "characters.",
                [](Config& c, std::size_t i) -> Text& { return c.dayNames[i]; }));
  f.push_back(
      textField("monthNames", Config::kMonthCount, false, Config::kCalendarNameLength, false,
                "Month names for the long date, 1 January to 12 December, up to 12 characters.",
                [](Config& c, std::size_t i) -> Text& { return c.monthNames[i]; }));
  f.push_back(excludedBoardsField());

  // The record's tag is not among the fields below. hiddenRecordTexts() lists it for that reason;
  // a text added here or taken out must move between that list and shownRecordTexts().
  const std::string t = "areaTemplate";
  const RecordOf tr = &Config::areaTemplate;
  f.push_back(
      heading("---- The area template: every new area is a copy of it, with its own tag, path and\n"
              "number. ----"));
  f.push_back(
      recordText(t, tr, &AreaRecord::description, "description", AreaRecord::kDescriptionSize,
                 std::string("Description of new areas, up to 60 characters: %V gives \"") +
                     kVersionText + "\", %D the long date of\nthe run, %% a percent sign."));
  f.push_back(recordText(
      t, tr, &AreaRecord::path, "path", AreaRecord::kPathSize,
      "*.MSG: the directory below which every new area gets its own; JAM: the directory of\n"
      "the new bases; Hudson and Passthru areas keep this text (up to 50 characters, and\n"
      "what it becomes must fit 50 too)."));
  f.push_back(recordText(t, tr, &AreaRecord::origin, "origin", AreaRecord::kOriginSize,
                         "The areas' own origin line, used when originIndex is 0 (up to 60 "
                         "characters)."));
  f.push_back(numberField<std::uint16_t>(
      t + ".areaNumber", 0, 0xFFFF,
      "Hudson: the first board tried for a new area (0 or 1 to 200); otherwise not used.",
      [tr](Config& c) -> std::uint16_t& { return (c.*tr).areaNumber; }));
  f.push_back(groupField(t, tr));
  f.push_back(recordByte(t, tr, &AreaRecord::flags, "flags",
                         "GEcho's flags byte of new areas (0 to 255); 16 would mark them as not "
                         "in use."));
  f.push_back(recordByte(t, tr, &AreaRecord::originIndex, "originIndex",
                         "0: the origin above; n: GEcho's origin line n (0 to 255)."));
  f.push_back(recordByte(t, tr, &AreaRecord::akaIndex, "akaIndex",
                         "The address of new areas: GEcho's address number akaIndex, 0 its main "
                         "address (0 to 255)."));
  f.push_back(recordByte(t, tr, &AreaRecord::areaKind, "areaKind",
                         "GEcho's kind of area, copied into new areas (0 to 255; 3 is the "
                         "bad-echo board's)."));
  f.push_back(
      baseTypeField(t, tr, "Message base of new areas: Passthru, Hudson, Opus (*.MSG) or JAM."));

  // Only some of this record's members are offered. Its description and origin are not, and
  // keepRoomBehindTexts() takes them from the base bytes.
  const std::string a = "announceArea";
  const RecordOf ar = &Config::announceArea;
  f.push_back(heading(
      "---- The announce area: the echo area that receives the list of new areas. When\n"
      "GEcho's area file holds an area with this areaNumber, that area is used as GEcho has\n"
      "it. ----"));
  f.push_back(recordText(a, ar, &AreaRecord::tag, "tag", AreaRecord::kTagSize,
                         "Its tag, for the log (up to 50 characters)."));
  f.push_back(recordText(a, ar, &AreaRecord::path, "path", AreaRecord::kPathSize,
                         "*.MSG: its directory; JAM: its base name without extension (up to 50 "
                         "characters)."));
  f.push_back(numberField<std::uint16_t>(
      a + ".areaNumber", 0, 0xFFFF,
      "Its area number (a Hudson area's board); 0: no announcement (0 to 65535).",
      [ar](Config& c) -> std::uint16_t& { return (c.*ar).areaNumber; }));
  f.push_back(baseTypeField(a, ar, "Its message base: Passthru, Hudson, Opus (*.MSG) or JAM."));
  return f;
}

// Built at the first call and never changed after it, so pointers to its fields stay valid.
// configFromText uses them as map keys.
const std::vector<Field>& fields() {
  static const std::vector<Field> table = makeFields();
  return table;
}

// Turns the index from 0 into the number the text shows: index 0 of names is "names[1]".
std::string entryName(const Field& f, std::size_t index) {
  return f.entries == 0 ? f.key : f.key + "[" + std::to_string(index + 1) + "]";
}

// Splitting drops empty lines, so a comment cannot hold a blank line, and an empty comment adds
// nothing.
void appendComment(std::string& out, std::string_view comment) {
  for (std::string_view line : splitWords(comment, "\n")) out += "# " + std::string(line) + "\n";
}

// ---- Bytes behind texts ----------------------------------------------------

struct TextRoom {
  // For a counted text this is the place of its length byte, for a zero-terminated one that of its
  // first character.
  std::size_t offset;
  std::size_t size;  // counted: the room behind the length byte; zero-terminated: the field
};

std::vector<TextRoom> countedTexts() {
  std::vector<TextRoom> r;
  // Each name takes its length byte and then its full room, however short the text is, so entry i
  // begins i times (1 + kNameLength) behind the first.
  for (std::size_t i = 0; i < Config::kNameCount; ++i)
    r.push_back({Config::kOffNames + (1 + Config::kNameLength) * i, Config::kNameLength});
  r.push_back({Config::kOffHostDirectory, Config::kDirectoryLength});
  r.push_back({Config::kOffReportDirectory, Config::kDirectoryLength});
  r.push_back({Config::kOffLogFileName, Config::kLogFileNameLength});
  r.push_back({Config::kOffAreaDefFileName, Config::kAreaDefFileNameLength});
  for (std::size_t i = 0; i < Config::kDayCount; ++i)
    r.push_back({Config::kOffDayNames + (1 + Config::kCalendarNameLength) * i,
                 Config::kCalendarNameLength});
  for (std::size_t i = 0; i < Config::kMonthCount; ++i)
    r.push_back({Config::kOffMonthNames + (1 + Config::kCalendarNameLength) * i,
                 Config::kCalendarNameLength});
  return r;
}

// The area records' texts the text shows.
std::vector<TextRoom> shownRecordTexts() {
  constexpr std::size_t t = Config::kOffAreaTemplate;
  constexpr std::size_t a = Config::kOffAnnounceArea;
  return {{t + AreaRecord::kOffDescription, AreaRecord::kDescriptionSize},
          {t + AreaRecord::kOffPath, AreaRecord::kPathSize},
          {t + AreaRecord::kOffOrigin, AreaRecord::kOriginSize},
          {a + AreaRecord::kOffTag, AreaRecord::kTagSize},
          {a + AreaRecord::kOffPath, AreaRecord::kPathSize}};
}

// The area records' texts the text leaves out: kept whole, since a text
// that fills its field has no terminator the encoder would keep.
std::vector<TextRoom> hiddenRecordTexts() {
  constexpr std::size_t t = Config::kOffAreaTemplate;
  constexpr std::size_t a = Config::kOffAnnounceArea;
  return {{t + AreaRecord::kOffTag, AreaRecord::kTagSize},
          {a + AreaRecord::kOffDescription, AreaRecord::kDescriptionSize},
          {a + AreaRecord::kOffOrigin, AreaRecord::kOriginSize}};
}

// The encoder writes zeros behind every text; the base's bytes go back there.
void keepRoomBehindTexts(std::span<const std::byte> base, std::vector<std::byte>& out) {
  // Takes the lengths from the newly encoded record, so `out` must be encoded before this runs.
  // Both buffers must be long enough for every offset listed.
  for (const TextRoom& t : countedTexts()) {
    const std::size_t length = std::to_integer<std::size_t>(out[t.offset]);
    // The text takes bytes 1 to length behind the length byte. For a text of 3 characters in a
    // room of 50, bytes 4 to 50 come from the base.
    for (std::size_t i = 1 + length; i <= t.size; ++i) out[t.offset + i] = base[t.offset + i];
  }
  for (const TextRoom& t : shownRecordTexts()) {
    std::size_t i = 0;
    while (i < t.size && out[t.offset + i] != std::byte{0}) ++i;
    // The step before the loop passes over the terminating zero, which must stay: with the zero at
    // 3, copying starts at 4. If no zero was found, i is already past the field and nothing is
    // copied.
    for (++i; i < t.size; ++i) out[t.offset + i] = base[t.offset + i];
  }
  for (const TextRoom& t : hiddenRecordTexts()) {
    for (std::size_t i = 0; i < t.size; ++i) out[t.offset + i] = base[t.offset + i];
  }
}

// ---- Lines -----------------------------------------------------------------

struct Key {
  // A view into the line being read. It must not be kept after the text is gone.
  std::string_view name;
  bool indexed = false;
  std::size_t index = 0;  // as written, from 1
  bool valid = true;
};

// Must be larger than the entry count of every table, so that the number put in place of a larger
// one is out of range as well.
constexpr std::uint32_t kMaxEntryNumber = 100000;

// "name" or "name[N]".
Key splitKey(std::string_view s) {
  Key k;
  // The first bracket ends the name. Blanks are allowed around the name and the number, so "names
  // [ 2 ]" means names[2], while "names[2]x" and "names[2][3]" are not valid.
  const std::size_t open = s.find('[');
  if (open == std::string_view::npos) {
    k.name = s;
    k.valid = s.find_first_of(" \t]") == std::string_view::npos && !s.empty();
    return k;
  }
  k.name = trimBlanks(s.substr(0, open));
  k.indexed = true;
  const bool closed = s.back() == ']' && s.size() >= open + 2;
  const std::string_view number =
      closed ? trimBlanks(s.substr(open + 1, s.size() - open - 2)) : std::string_view();
  k.valid = closed && !k.name.empty() && allDigits(number);
  // A number beyond every table stays beyond it.
  std::uint32_t n = 0;
  // 100000 and below are kept as written, including 0; anything larger becomes 100001. The range
  // itself is tested by configFromText, which knows the table.
  k.index = readNumber(number, kMaxEntryNumber, n) ? n : kMaxEntryNumber + 1;
  return k;
}

}  // namespace

// Gives, for example, "12: names[2]: " and then the problem. The field part is left out when the
// line has no key at all.
std::string ConfigTextError::describe() const {
  return std::to_string(line) + ": " + (field.empty() ? "" : field + ": ") + problem;
}

std::string configToText(const ToolConfig& config) {
  // The fields' functions take a Config they may change, even those that only show a value, so
  // they get a copy.
  ToolConfig c = config;
  std::string out =
      "# SETUP.NV, the configuration of " + std::string(kVersionText) +
      ", as text.\n"
      "# Edit the values, then write the file again with: norvask-setup make THIS-TEXT [FILE]\n"
      "# A line is \"name = value\"; a line that begins with # is a comment. Texts stand in\n"
      "# double quotes; every character must be one of code page 437, control characters are\n"
      "# written as their Unicode pictures (\xE2\x90\x80 to \xE2\x90\x9F, \xE2\x90\xA1). "
      "Addresses are zone:net/node\n"
      "# or zone:net/node.point. Bytes this text does not show are kept from the FILE make\n"
      "# writes over.\n";
  for (const Field& f : fields()) {
    out += "\n";
    appendComment(out, f.comment);
    if (f.key.empty()) continue;
    const std::size_t count = f.entries == 0 ? 1 : f.entries;
    for (std::size_t i = 0; i < count; ++i) {
      // The entry number is kept although unused ones are skipped: with entries 1 and 3 in use,
      // the text has [1] and [3].
      if (f.onlyUsed && !f.used(c, i)) continue;
      out += entryName(f, i) + " = " + f.show(c, i) + "\n";
    }
  }
  return out;
}

// `base` is the record whose unshown bytes are to be kept; it may be empty. Answers nullopt on
// success, otherwise the first problem, in which case `out` is not touched.
std::optional<ConfigTextError> configFromText(std::string_view text,
                                              std::span<const std::byte> base,
                                              std::vector<std::byte>& out) {
  // Brings the base to exactly the record's size: a longer one is cut and a shorter one filled
  // with zeros, so that decoding and the later copying find every offset.
  std::vector<std::byte> padded(base.begin(),
                                base.begin() + std::min(base.size(), Config::kEncodedSize));
  padded.resize(Config::kEncodedSize, std::byte{0});
  ToolConfig c = ToolConfig::decodeFrom(padded);

  const std::vector<Field>& table = fields();
  // Entries of these tables may be left out of the text, and that must mean empty. Without this
  // step an entry deleted from the text would come back from the base.
  for (const Field& f : table) {
    if (f.onlyUsed) {
      for (std::size_t i = 0; i < f.entries; ++i) f.clear(c, i);
    }
  }
  // The line each entry was given on, by field and entry.
  std::map<std::pair<const Field*, std::size_t>, std::size_t> given;

  // Counts blank lines and comments as well, so the number matches what an editor shows.
  std::size_t lineNumber = 0;
  std::size_t at = 0;
  if (text.starts_with("\xEF\xBB\xBF")) at = 3;  // a byte order mark some editors write
  while (at < text.size()) {
    ++lineNumber;
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    // Set before any `continue`, so skipped lines move on too. After a last line without a line
    // feed it lies past the end and stops the loop.
    at = end + 1;
    // Takes lines that end in CR LF. The trim below removes only blanks and tabs, so a CR left
    // here would stand behind the closing quote and spoil the value.
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = trimBlanks(line);
    if (line.empty() || line.front() == '#') continue;

    // The first equals sign ends the key, so a text value may hold further ones. A # inside a
    // value is part of it too, since only a line that begins with one is a comment.
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      return ConfigTextError{lineNumber, "",
                             "expected \"name = value\" or a comment beginning with #"};
    }
    const std::string_view keyText = trimBlanks(line.substr(0, eq));
    const std::string_view value = trimBlanks(line.substr(eq + 1));
    const Key key = splitKey(keyText);
    // Headings have an empty key and no parse function, so they must never be found here.
    const auto found = std::find_if(table.begin(), table.end(), [&](const Field& f) {
      return !f.key.empty() && equalsNoCase(f.key, key.name);
    });
    if (!key.valid || found == table.end()) {
      return ConfigTextError{lineNumber, std::string(keyText),
                             "not a field of SETUP.NV; the fields are the names norvask-setup "
                             "show prints, an entry of a table as name[N]"};
    }
    const Field& f = *found;
    if (f.entries == 0 && key.indexed) {
      return ConfigTextError{lineNumber, std::string(keyText),
                             "takes no entry number: write " + f.key + " = ..."};
    }
    // Also refuses names[0] and numbers splitKey has put beyond every table. After this the
    // subtraction below cannot wrap, and the index lies inside the table.
    if (f.entries != 0 && (!key.indexed || key.index < 1 || key.index > f.entries)) {
      return ConfigTextError{lineNumber, std::string(keyText),
                             "needs an entry number from 1 to " + std::to_string(f.entries) + ": " +
                                 f.key + "[1] to " + f.key + "[" + std::to_string(f.entries) + "]"};
    }
    const std::size_t index = f.entries == 0 ? 0 : key.index - 1;
    const std::string name = entryName(f, index);
    // The map's key is the field and not the spelling, so NAMES[1] and names[1] are the same
    // entry. A second line is refused even if it repeats the same value, and try_emplace keeps the
    // first line's number for the message.
    const auto [place, fresh] = given.try_emplace({&f, index}, lineNumber);
    if (!fresh) {
      return ConfigTextError{lineNumber, name,
                             "given twice (first on line " + std::to_string(place->second) + ")"};
    }
    if (std::string problem = f.parse(c, index, value); !problem.empty()) {
      return ConfigTextError{lineNumber, name, problem};
    }
  }

  // Fields that are not onlyUsed must all be present, so a value is never taken silently from the
  // base. The first one missing in table order is reported.
  for (const Field& f : table) {
    if (f.key.empty() || f.onlyUsed) continue;
    const std::size_t count = f.entries == 0 ? 1 : f.entries;
    for (std::size_t i = 0; i < count; ++i) {
      if (!given.contains({&f, i})) {
        // The problem belongs to no line, so the last one is named, or 1 when the text is empty.
        return ConfigTextError{std::max<std::size_t>(lineNumber, 1), entryName(f, i),
                               "missing: every field must be given, as " + f.allowed};
      }
    }
  }

  // Starting from the base's bytes, and not from zeros, keeps whatever encodeTo does not write.
  out = padded;
  c.encodeTo(out);
  keepRoomBehindTexts(padded, out);
  // Must come last: the copying above still changes the record, and the checksum has to match the
  // final bytes.
  putLe32(std::span<std::byte>(out), Config::kOffCrc, ToolConfig::computeCrc(out));
  return std::nullopt;
}

}  // namespace norvask
