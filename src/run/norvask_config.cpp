/*
 * Reads the optional settings file that lies beside the tool configuration and looks up area
 * descriptions in the echo lists it names. loadNorvaskConfig calls readNorvaskConfig, which lets
 * parseNorvaskConfig turn lines into fields, then resolves each list's path and queues the file in
 * EchoDescriptions. Problems gather as sentences, and the first one becomes the failed status.
 * Queued lists are indexed on the first find or size, in the order they were added, so the
 * earliest list that has a tag supplies its description.
 */
#include "run/norvask_config.h"

#include <algorithm>
#include <array>
#include <optional>

#include "fileio/dos_file.h"
#include "fileio/file_helpers.h"
#include "host/area_records.h"
#include "platform/console.h"
#include "platform/dos_error.h"
#include "platform/dos_fs.h"
#include "run/run_context.h"
#include "util/text_utils.h"

namespace norvask {
namespace {

// Longest description kept. The buffer of cleanDescription has this size too, so a text must be
// cut to it before it is cleaned.
constexpr std::size_t kDescriptionLength = AreaRecord::kDescriptionSize - 1;  // 60

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Plain loops: the echo list's lines pass here one by one.
std::string_view trimBlanks(std::string_view s) {
  std::size_t first = 0;
  std::size_t last = s.size();
  while (first < last && isBlank(s[first])) ++first;
  while (last > first && isBlank(s[last - 1])) --last;
  return s.substr(first, last - first);
}

std::size_t firstBlank(std::string_view s) {
  std::size_t at = 0;
  while (at < s.size() && !isBlank(s[at])) ++at;
  return at;
}

constexpr uint64_t kHashStart = 14695981039346656037u;  // FNV-1a
// The cast keeps a byte from 0x80 up from being sign-extended, which would flip the upper bits of
// the hash where char is signed.
uint64_t hashStep(uint64_t h, char c) {
  return (h ^ static_cast<unsigned char>(c)) * 1099511628211u;
}
// Has to agree with the hash that index builds step by step while it upper-cases a tag; otherwise
// find would probe from the wrong slot.
uint64_t hashOf(std::string_view v) {
  uint64_t h = kHashStart;
  for (const char c : v) h = hashStep(h, c);
  return h;
}

bool isAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The text without the byte order mark some editors put before UTF-8.
std::string_view withoutByteOrderMark(std::string_view text) {
  return text.starts_with("\xEF\xBB\xBF") ? text.substr(3) : text;
}

// An echo list comes from outside: a control character (a stray CR, say)
// becomes a blank, and a double quote, which would end the description of
// GoldEd's AreaDef line early, a single one. `buffer` holds the result
// when anything was changed.
std::string_view cleanDescription(std::string_view description,
                                  std::array<char, kDescriptionLength>& buffer) {
  const auto unfit = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == '"'; };
  // A text with nothing to replace is returned as the view it came in, and the buffer stays
  // unused. Otherwise the result points into the buffer, which must then outlive it.
  if (std::none_of(description.begin(), description.end(), unfit)) return description;
  std::size_t n = 0;
  for (const char c : description) {
    buffer[n++] = c == '"' ? '\'' : unfit(c) ? ' ' : c;
  }
  // Trimmed once more, because a control character at either end has just become a blank.
  return trimBlanks(std::string_view(buffer.data(), n));
}

// Each line of a text without its line end, with its number from 1.
template <typename Visit>
void forEachLine(std::string_view text, Visit visit) {
  std::size_t number = 0;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    visit(line, ++number);
    start = end + 1;
  }
}

bool sameWord(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal reads as many characters of b as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return upperCaseChar(x) == upperCaseChar(y);
         });
}

// The directory part of a path, with its separator ("C:\NORVASK\").
Text directoryOf(const Text& path) {
  const std::size_t at = path.view().find_last_of("\\/");
  // Without a separator the answer is empty, and names joined to it stay relative to the current
  // directory.
  return at == std::string_view::npos ? Text() : path.substr(0, at + 1);
}

// A list's file: a DOS path with a drive or from the root, a host path
// (in its drive's DOS form where a mapped drive holds it, else in the
// host-root form, see platform/dos_path.h), or a name relative to
// NORVASK.CFG's directory.
Text listPath(platform::Env& env, const Text& name, const Text& configDirectory) {
  const std::string_view v = name.view();
  // A name that already starts with two slashes skips this conversion and is taken as it stands
  // below.
  if (v.starts_with('/') && !v.starts_with("//")) {
    const std::string shown = platform::displayPath(env, v);
    // A host path that no mapped drive holds comes back with its leading slash and gets a second
    // one: "/srv/echo.txt" becomes "//srv/echo.txt".
    return Text(shown.starts_with('/') ? "/" + shown : shown);
  }
  const bool absolute = v.starts_with('/') || v.starts_with('\\') || (v.size() >= 2 && v[1] == ':');
  return absolute ? name : configDirectory + name;
}

// The order is fixed: a keyword's position selects its entry in kValues and its case in the switch
// of parseNorvaskConfig.
constexpr std::array<std::string_view, 4> kKeywords = {"EchoList", "Refuse", "MaxNewAreas",
                                                       "Origin"};

}  // namespace

// Converts the whole line at once where it can. If that fails, it goes character by character and
// puts "?" for one that code page 437 lacks, so "é€" keeps its first letter and ends in "?". A
// single malformed sequence makes the whole line count as code page 437 already, and it is
// returned unchanged.
std::string lineToCp437(std::string_view line) {
  if (isAscii(line)) return std::string(line);
  if (std::optional<std::string> whole = platform::utf8ToCp437(line)) return *whole;
  std::string out;
  for (std::size_t at = 0; at < line.size();) {
    const std::size_t length = platform::utf8SequenceLength(line, at);
    if (length == 0) return std::string(line);  // not UTF-8: code page 437 bytes
    const std::optional<std::string> one = platform::utf8ToCp437(line.substr(at, length));
    out += one ? *one : std::string("?");
    at += length;
  }
  return out;
}

void EchoDescriptions::addList(std::string text, std::size_t list) {
  // The null Env marks a list whose text is held here; build reads the others from their path.
  unindexed_.push_back(ListText{std::move(text), list, nullptr, Text()});
}

// Reads the file to its end and drops the bytes, so that an unreadable list is reported now by its
// error code although indexing waits for the first lookup. Nothing is queued on an error.
uint16_t EchoDescriptions::addFile(platform::Env& env, const Text& path, std::size_t list) {
  DosFile file;
  uint16_t error = bindFile(file, path);
  if (error == 0) error = openRetry(env, file, kOpenReadDenyNone, 1);
  // 0xF000 bytes, a size that still fits the 16-bit count of a read.
  std::vector<char> block(0xF000);
  // got starts at 1 just to enter the loop; a read of 0 bytes is the end of the file.
  for (uint16_t got = 1; error == 0 && got != 0;) {
    error = readRetry(file, block.data(), static_cast<uint16_t>(block.size()), got);
  }
  closeFile(file);
  if (error == 0) unindexed_.push_back(ListText{std::string(), list, &env, path});
  return error;
}

// Runs before every lookup and costs next to nothing once the queue is empty; a list added later
// is indexed by the next call. A file that can no longer be read is skipped, and the first such
// failure is kept in failure_. The bytes buffer can be reused because index copies what it keeps
// into store_.
void EchoDescriptions::build() const {
  std::string bytes;
  for (const ListText& t : unindexed_) {
    if (t.env == nullptr) {
      index(t.text, t.list);
    } else if (const uint16_t error = readWholeFile(*t.env, t.path, bytes); error == 0) {
      index(bytes, t.list);
    } else if (failure_.empty()) {
      failure_ = "cannot read the echo list " + t.path.str() + " again (" +
                 platform::dosErrorText(error) + ")";
    }
  }
  unindexed_.clear();
}

std::size_t EchoDescriptions::size() const {
  build();
  return entries_.size();
}

void EchoDescriptions::index(std::string_view text, std::size_t list) const {
  text = withoutByteOrderMark(text);
  // Room for every line at once: the table is not rebuilt while it fills.
  const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  store_.reserve(store_.size() + text.size());
  entries_.reserve(entries_.size() + lines);
  while ((entries_.size() + lines) * 2 > slots_.size()) grow();
  // Tested once for the whole text, so that the lines of a pure ASCII list need no test of their
  // own.
  const bool ascii = isAscii(text);
  std::string converted;
  forEachLine(text, [&](std::string_view line, std::size_t) {
    if (line.empty() || line.front() == ';') return;
    if (!ascii && !isAscii(line)) {
      converted = lineToCp437(line);
      // line now points into converted, which is declared outside the lambda and stays unchanged
      // until the next line needs it.
      line = converted;
    }
    line = trimBlanks(line);
    const std::size_t tagEnd = firstBlank(line);
    // Skips a blank line, a tag without a description, and a tag too long for the upper buffer
    // below.
    if (tagEnd == line.size() || tagEnd > Text::kMaxLength) return;
    std::string_view description = trimBlanks(line.substr(tagEnd));
    std::array<char, kDescriptionLength> cleaned;
    // Cut first, since cleaned holds no more than kDescriptionLength bytes, and trimmed after the
    // cut, which may leave a blank at the end.
    description = cleanDescription(trimBlanks(description.substr(0, kDescriptionLength)), cleaned);
    char upper[Text::kMaxLength];
    uint64_t hash = kHashStart;
    for (std::size_t i = 0; i < tagEnd; ++i) {
      upper[i] = upperCaseChar(line[i]);
      hash = hashStep(hash, upper[i]);
    }
    const std::string_view tag(upper, tagEnd);
    // Growing has to come before slotOf, because it moves the entries to other slots.
    if (entries_.size() * 2 >= slots_.size()) grow();
    const std::size_t slot = slotOf(hash, tag);
    if (slots_[slot] != 0) return;  // an earlier line or list has it
    Entry e;
    e.hash = hash;
    // Offsets rather than pointers: store_ may move its bytes when it grows.
    e.tagAt = static_cast<uint32_t>(store_.size());
    e.tagLength = static_cast<uint8_t>(tag.size());
    store_.append(tag);
    e.descriptionAt = static_cast<uint32_t>(store_.size());
    e.descriptionLength = static_cast<uint8_t>(description.size());
    store_.append(description);
    e.list = static_cast<uint16_t>(list);
    entries_.push_back(e);
    // A slot holds the entry's index plus one, which is the size just after the push, so that 0
    // can mean a free slot.
    slots_[slot] = static_cast<uint32_t>(entries_.size());
  });
}

// Answers the slot that holds the tag, or the free slot where it would go. Probing steps to the
// next slot and wraps through mask_, so the table must not be empty and must keep a free slot, or
// the search for an absent tag would never end.
std::size_t EchoDescriptions::slotOf(uint64_t hash, std::string_view tag) const {
  std::size_t at = hash & mask_;
  while (slots_[at] != 0) {
    const Entry& e = entries_[slots_[at] - 1];
    if (e.hash == hash && tagOf(e) == tag) break;
    at = (at + 1) & mask_;
  }
  return at;
}

void EchoDescriptions::grow() const {
  // The capacity starts at 64 and doubles, so it stays a power of two and capacity - 1 works as a
  // mask: 64 slots give mask 63.
  const std::size_t capacity = std::max<std::size_t>(64, slots_.size() * 2);
  slots_.assign(capacity, 0);
  mask_ = capacity - 1;
  // The stored hashes are enough to place the entries again; their tags all differ, so none has to
  // be compared.
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    std::size_t at = entries_[i].hash & mask_;
    while (slots_[at] != 0) at = (at + 1) & mask_;
    slots_[at] = static_cast<uint32_t>(i + 1);
  }
}

// The tag must come in upper case, as index stores it, because nothing is converted here. The
// description in the answer is a view into store_, which indexing a further list may move.
std::optional<EchoDescriptions::Found> EchoDescriptions::find(std::string_view tag) const {
  build();
  // Before anything is indexed slots_ may have no element at all, and slotOf would read outside
  // it.
  if (entries_.empty()) return std::nullopt;
  const uint32_t slot = slots_[slotOf(hashOf(tag), tag)];
  if (slot == 0) return std::nullopt;
  const Entry& e = entries_[slot - 1];
  return Found{std::string_view(store_.data() + e.descriptionAt, e.descriptionLength), e.list};
}

// Matches without recursion by going back to the last star and letting it take one more character.
// "A*BC" against "ABBC": the star first takes nothing, "B" fits but "C" meets the second "B", so
// the star takes the first "B" and the rest fits. Letters compare exactly, which is why the parser
// stores its patterns in upper case.
bool wildcardMatch(std::string_view pattern, std::string_view text) {
  std::size_t p = 0;
  std::size_t t = 0;
  std::size_t star = std::string_view::npos;  // the last star seen
  std::size_t resume = 0;                     // where the text goes on after it
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      // A newer star replaces the older one: what stood before it has already matched, and giving
      // the older star more text could not help.
      star = p++;
      resume = t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The text is used up, so what is left of the pattern may be nothing but stars.
  return p == pattern.size();
}

// Answers the first pattern that matches, in the order of the configuration, or null. The pointer
// goes into refusePatterns and holds until that vector changes.
const Text* NorvaskConfig::refusingPattern(const Text& tag) const {
  for (const Text& pattern : refusePatterns) {
    if (wildcardMatch(pattern.view(), tag.view())) return &pattern;
  }
  return nullptr;
}

// A faulty line adds one problem and sets nothing, and the lines after it are still read. EchoList
// and Refuse add up over several lines, while a later MaxNewAreas or Origin replaces the earlier
// one. Existing content of out is kept, so the caller clears it first.
std::vector<std::string> parseNorvaskConfig(std::string_view text, const std::string& name,
                                            NorvaskConfig& out) {
  std::vector<std::string> problems;
  forEachLine(withoutByteOrderMark(text), [&](std::string_view raw, std::size_t number) {
    // A control character (a stray CR, say) is a blank: it would otherwise
    // go into the Origin line of a message or keep a pattern from matching.
    std::string line = lineToCp437(raw);
    std::replace_if(
        line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }, ' ');
    // A ';' starts a comment anywhere in the line, so no value can contain one. Without a ';' find
    // gives npos and the whole line is taken.
    const std::string_view content = trimBlanks(std::string_view(line).substr(0, line.find(';')));
    if (content.empty()) return;
    const std::size_t keywordEnd = firstBlank(content);
    const std::string_view keyword = content.substr(0, keywordEnd);
    const std::string_view value = trimBlanks(content.substr(keywordEnd));
    const std::string at = name + " line " + std::to_string(number) + ": ";
    const auto known = std::find_if(kKeywords.begin(), kKeywords.end(),
                                    [&](std::string_view k) { return sameWord(k, keyword); });
    if (known == kKeywords.end()) {
      problems.push_back(at + "unknown keyword \"" + std::string(keyword) +
                         "\"; the keywords are EchoList, Refuse, MaxNewAreas, Origin");
      return;
    }
    static constexpr std::array<const char*, 4> kValues = {
        "the file of an echo list", "a pattern of the tags to refuse, such as SPAM*",
        "a number from 1 to 6500", "the text of the Origin line"};
    const auto which = static_cast<std::size_t>(known - kKeywords.begin());
    if (value.empty()) {
      problems.push_back(at + std::string(*known) + " has no value; give " + kValues[which]);
      return;
    }
    switch (which) {
      case 0:
        out.echoLists.push_back(EchoListName{Text(value), Text(), number});
        break;
      case 1:
        // Tags hold no blank: blanks can only part several patterns.
        for (std::string_view rest = value; !rest.empty();) {
          // Each round takes one pattern: "SPAM* ADS*" gives SPAM*, then ADS*, then an empty rest
          // that ends the loop.
          const std::size_t end = firstBlank(rest);
          out.refusePatterns.push_back(upperCase(Text(rest.substr(0, end))));
          rest = trimBlanks(rest.substr(end));
        }
        break;
      case 2: {
        int32_t n = 0;
        const bool digits =
            std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
        // The digit test refuses signs and inner blanks, and the length test comes before the
        // conversion, so at most five digits are converted.
        if (!digits || value.size() > 5 || !tryViewToLong(value, n) || n < 1 ||
            n > kMaxNewAreasLimit) {
          problems.push_back(at + "MaxNewAreas \"" + std::string(value) + "\" is not " +
                             kValues[which]);
          return;
        }
        out.maxNewAreas = static_cast<uint16_t>(n);
        break;
      }
      default:
        out.hasOrigin = true;
        out.origin = Text(value);
        break;
    }
  });
  return problems;
}

std::vector<std::string> readNorvaskConfig(platform::Env& env, const Text& toolConfigPath,
                                           NorvaskConfig& out) {
  // Clears whatever an earlier read left, as the parser only adds to lists or overwrites.
  out = NorvaskConfig();
  const Text directory = directoryOf(toolConfigPath);
  const Text path = directory + kNorvaskConfigName;
  // A missing file is no problem: the defaults set above stay in force.
  if (!fileExists(env, path)) return {};
  std::string bytes;
  if (const uint16_t error = readWholeFile(env, path, bytes); error != 0) {
    return {"cannot read " + path.str() + " (" + platform::dosErrorText(error) + ")"};
  }
  out.path = path;
  std::vector<std::string> problems = parseNorvaskConfig(bytes, path.str(), out);
  // The list's index i goes along to addFile and comes back from find, so echoLists must keep its
  // order afterwards.
  for (std::size_t i = 0; i < out.echoLists.size(); ++i) {
    EchoListName& list = out.echoLists[i];
    list.path = listPath(env, list.name, directory);
    const std::string at = path.str() + " line " + std::to_string(list.line) + ": ";
    // Checked before opening so that the message can explain what is wrong with the path. The loop
    // goes on after a bad list, and each one gets its own message.
    if (!fileExists(env, list.path)) {
      const std::string why = explainPathProblem(env, list.path);
      problems.push_back(at + "cannot read the echo list " + list.path.str() + ": " +
                         (why.empty() ? "no such file" : why));
      continue;
    }
    if (const uint16_t error = out.descriptions.addFile(env, list.path, i); error != 0) {
      problems.push_back(at + "cannot read the echo list " + list.path.str() + " (" +
                         platform::dosErrorText(error) + ")");
    }
  }
  return problems;
}

// Only the first problem reaches the status, but ctx.norvask is filled with what could be read
// even when the load fails.
Status loadNorvaskConfig(RunContext& ctx) {
  const std::vector<std::string> problems =
      readNorvaskConfig(ctx.env, ctx.toolConfigPath, ctx.norvask);
  return problems.empty() ? Status::ok() : Status::config(problems.front());
}

}  // namespace norvask
