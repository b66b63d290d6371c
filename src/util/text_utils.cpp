/*
 * Converts between the program's 255-byte texts and the numbers, words, paths, zero-terminated
 * fields and dates they hold. Trimming and number reading work on views, and the functions that
 * take a Text are thin wrappers around those, so trimming copies nothing until a Text is returned.
 * The date functions build on the number ones: a numeric field goes through longToText, then
 * padLeft for its width, then into the result. The 255-byte limit is kept by Text itself on
 * construction and append.
 */
#include "util/text_utils.h"

#include <algorithm>
#include <array>
#include <string>

namespace norvask {
namespace {

bool isWordSeparator(char c) { return c == ' ' || c == '\t' || c == ';'; }

// Gives 0 to 15, or -1 for any other character, on which tryViewToLong rejects the whole text.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// REQUIRES: n below 100. padLeft cuts a longer number to its first two digits, so 2024 would come
// out as 20; dosDateText passes year % 100 for that reason.
Text twoDigits(uint32_t n) { return padLeft(longToText(static_cast<int32_t>(n)), '0', 2); }

// Writes field over result from pos without changing result's length.
void overwrite(std::string& result, std::size_t pos, const Text& field) {
  for (std::size_t k = 0; k < field.length() && pos + k < result.size(); ++k)
    result[pos + k] = field[k];
}

}  // namespace

Text upperCase(const Text& text) {
  Text result;
  assignUpperCase(result, text.view());
  return result;
}

void assignUpperCase(Text& out, std::string_view text) {
  out.assign(text);
  for (std::size_t i = 0; i < out.length(); ++i) out.setAt(i, upperCaseChar(out[i]));
}

Text lowerCase(const Text& text) {
  std::string s(text.view());
  for (char& c : s) c = lowerCaseChar(c);
  return Text(s);
}

std::string_view trimLeftView(std::string_view text, char ch) {
  const std::size_t from = text.find_first_not_of(ch);
  return from == std::string_view::npos ? std::string_view() : text.substr(from);
}

std::string_view trimRightView(std::string_view text, char ch) {
  const std::size_t last = text.find_last_not_of(ch);
  return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

std::string_view trimView(std::string_view text, char ch) {
  return trimRightView(trimLeftView(text, ch), ch);
}

Text trimLeft(const Text& text, char ch) { return Text(trimLeftView(text.view(), ch)); }

Text trimRight(const Text& text, char ch) { return Text(trimRightView(text.view(), ch)); }

Text trim(const Text& text, char ch) { return Text(trimView(text.view(), ch)); }

Text padLeft(const Text& text, char fill, std::size_t width) {
  width = std::min(width, Text::kMaxLength);
  if (text.length() >= width) return text.substr(0, width);
  Text result(width - text.length(), fill);
  result += text;
  return result;
}

Text padRight(const Text& text, char fill, std::size_t width) {
  width = std::min(width, Text::kMaxLength);
  if (text.length() >= width) return text.substr(0, width);
  Text result = text;
  result += Text(width - text.length(), fill);
  return result;
}

Text longToText(int32_t n) { return Text(std::to_string(n)); }

bool tryTextToLong(const Text& text, int32_t& value) { return tryViewToLong(text.view(), value); }

bool tryViewToLong(std::string_view text, int32_t& value) {
  // Set before the first check, so that each return of false below leaves 0 behind.
  value = 0;
  const std::string_view t = trimView(text, ' ');
  std::size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
    negative = t[i] == '-';
    ++i;
  }
  if (i >= t.size()) return false;
  if (t[i] == '$') {
    ++i;
    if (i >= t.size()) return false;
    uint64_t v = 0;
    for (; i < t.size(); ++i) {
      const int d = hexDigit(t[i]);
      if (d < 0) return false;
      v = v * 16 + static_cast<uint64_t>(d);
      // Checked after each digit, so v is at most 0xFFFFFFFF before the next multiplication and
      // cannot overflow 64 bits however long the text is. Leading zeros do no harm: "$0000000001"
      // is 1.
      if (v > 0xFFFFFFFFu) return false;
    }
    uint32_t bits = static_cast<uint32_t>(v);
    // Negated as unsigned, where wrapping is defined: "-$1" becomes 0xFFFFFFFF and reads as -1,
    // "-$FFFFFFFF" becomes 1.
    if (negative) bits = 0u - bits;
    value = static_cast<int32_t>(bits);
    return true;
  }
  int64_t v = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
    v = v * 10 + (t[i] - '0');
    // Lets 2147483648 through because the sign is applied after the loop: with '-' it is the
    // lowest int32_t, without it the INT32_MAX check below rejects it.
    if (v > int64_t{2147483648}) return false;
  }
  if (negative) v = -v;
  if (v > INT32_MAX) return false;
  value = static_cast<int32_t>(v);
  return true;
}

int32_t textToLong(const Text& text) {
  int32_t value = 0;
  return tryTextToLong(text, value) ? value : 0;
}

Text wordAt(const Text& text, std::size_t n) {
  std::size_t i = 0;
  std::size_t count = 0;
  const std::size_t len = text.length();
  while (true) {
    while (i < len && isWordSeparator(text[i])) ++i;
    // The way out when the words run out, also for n = 0: count is at least 1 where it is
    // compared, so it cannot match 0.
    if (i >= len) return Text();
    ++count;
    const std::size_t start = i;
    while (i < len && !isWordSeparator(text[i])) ++i;
    if (count == n) {
      Text result;
      // The separators before start were skipped, so a ';' directly in front is put back here. In
      // "AREA ;note" word 2 starts at index 6 and text[5] is ';', which gives ";note"; in "a ; b"
      // a blank precedes the b.
      if (start > 0 && text[start - 1] == ';') result += ';';
      result += text.substr(start, i - start);
      return result;
    }
  }
}

std::size_t lastPos(char ch, const Text& text) {
  // k is the position counted from 1, one above the index, so the unsigned counter can end at 0
  // without wrapping.
  for (std::size_t k = text.length(); k > 0; --k) {
    if (text[k - 1] == ch) return k;
  }
  return 0;
}

void addBackslash(Text& text) {
  // The empty test comes first because back() needs at least one byte.
  if (!text.empty() && text.back() != '\\' && !text.full()) text += '\\';
}

Text withBackslash(Text text) {
  addBackslash(text);
  return text;
}

Text zeroTermToText(std::span<const uint8_t> array) {
  return zeroTermToText(
      std::span<const char>(reinterpret_cast<const char*>(array.data()), array.size()));
}

Text zeroTermToText(std::span<const char> array) {
  const std::size_t limit = std::min(array.size(), Text::kMaxLength);
  std::size_t len = 0;
  while (len < limit && array[len] != '\0') ++len;
  return Text(std::string_view(array.data(), len));
}

void textToZeroTerm(const Text& text, std::span<char> array) {
  if (array.empty()) return;
  // The array has at least one byte here, so size() - 1 cannot wrap. A text of 10 bytes in an
  // array of 8 leaves 7 bytes and the zero.
  const std::size_t len = std::min(text.length(), array.size() - 1);
  std::copy_n(text.view().data(), len, array.data());
  array[len] = '\0';
}

void textToZeroTerm(const Text& text, std::span<uint8_t> array) {
  textToZeroTerm(text, std::span<char>(reinterpret_cast<char*>(array.data()), array.size()));
}

bool bitTest(std::span<const uint8_t> bits, uint16_t n) {
  const std::size_t index = n / 8u;
  return index < bits.size() && ((bits[index] >> (n % 8u)) & 1u) != 0;
}

void bitSet(std::span<uint8_t> bits, uint16_t n) {
  const std::size_t index = n / 8u;
  if (index < bits.size()) bits[index] = static_cast<uint8_t>(bits[index] | (1u << (n % 8u)));
}

Text dosDateText(uint32_t packed) {
  const DateTime dt = unpackDosDateTime(packed);
  Text result = twoDigits(dt.month);
  result += '-';
  result += twoDigits(dt.day);
  result += '-';
  result += twoDigits(dt.year % 100u);
  return result;
}

Text dosTimeText(uint32_t packed) {
  const DateTime dt = unpackDosDateTime(packed);
  Text result = twoDigits(dt.hour);
  result += ':';
  result += twoDigits(dt.minute);
  result += ':';
  result += twoDigits(dt.second);
  return result;
}

Text monthName(int month) {
  static constexpr std::array<const char*, 12> kNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  if (month < 1 || month > 12) return Text("???");
  return Text(kNames[static_cast<std::size_t>(month - 1)]);
}

Text formatDateTime(const DateTime& dt, const Text& mask) {
  std::string result(mask.view());
  // Tokens are looked up in this copy, which keeps the mask's length and positions, and not in
  // result, so letters already written there cannot pass for a token.
  const std::string upper(upperCase(mask).view());

  Text year = padLeft(longToText(dt.year), '0', 4);
  // A YYYY in the mask is found through the token YY at its first two letters: 2024 is then
  // written in full, and otherwise as 24.
  if (upper.find("YYYY") == std::string::npos) year = year.substr(2, 2);

  const struct {
    const char* token;
    Text field;
  } kFields[] = {
      {"DD", padLeft(longToText(dt.day), '0', 2)},
      {"YY", year},
      {"MM", padLeft(longToText(dt.month), '0', 2)},
      {"HH", padLeft(longToText(dt.hour), ' ', 2)},
      {"SS", padLeft(longToText(dt.second), '0', 2)},
      {"II", padLeft(longToText(dt.minute), '0', 2)},
      {"NNN", monthName(dt.month)},
  };
  for (const auto& f : kFields) {
    const std::size_t pos = upper.find(f.token);
    if (pos != std::string::npos) overwrite(result, pos, f.field);
  }
  return Text(result);
}

}  // namespace norvask
