// NORVASK.CFG: Norvask's own optional settings, beside SETUP.NV (whose
// layout is fixed). Without the file every setting is off and a run does
// what it did before the file existed.
//
// Lines of a keyword (any case), blanks, a value; ';' starts a comment on a
// line of its own or after a value; blank lines are skipped; lines end with
// CR LF or LF. A line may be UTF-8 (converted to code page 437) or code page
// 437 (a line that is not UTF-8 is taken as its bytes).
//
//   EchoList <file>     an echo list: "TAG  description" a line, ';' at the
//                       start of a line a comment. Repeatable; the first
//                       list naming a tag gives its description.
//   Refuse <pattern>    tags matching it ('*' any run, '?' one character,
//                       any case, the whole tag) are never created.
//                       Repeatable.
//   MaxNewAreas <n>     at most n (1..6500) new areas a run; the rest wait
//                       for a later run.
//   Origin <text>       the text of the Origin line of the report and the
//                       announcement.
//
// A list file is a DOS path, a host path beginning with '/', or a name
// relative to the directory of NORVASK.CFG.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/area_file.h"
#include "platform/env.h"
#include "util/status.h"
#include "util/text.h"

namespace norvask {

struct RunContext;

inline constexpr const char* kNorvaskConfigName = "NORVASK.CFG";
inline constexpr std::uint16_t kMaxNewAreasLimit = kMaxAreas;

// The descriptions of the echo lists, by tag: one open-addressed table over
// every list, built in one pass over each list's bytes. The first list
// that names a tag (compared without regard to case) gives its description.
// The lists are read through when the run starts (so one that cannot be
// read ends it before anything is changed), but kept and indexed only when
// a description is first asked for: most runs find no new area and never
// need them, and a backbone list of megabytes would cost a run the memory
// and its page faults for nothing.
class EchoDescriptions {
 public:
  struct Found {
    std::string_view description;  // trimmed, at most 60 characters
    std::size_t list = 0;          // the list's index, 0 for the first
  };

  // Takes one list's text (lines of TAG, blanks or tabs, the description),
  // searched after the lists taken before it; tags already present keep
  // their description.
  void addList(std::string text, std::size_t list);
  // The same for the list in the file at `path`, read through now (0, or
  // the DOS error that ends its reading) and read again whole when the
  // table is built. `env` outlives this.
  uint16_t addFile(platform::Env& env, const Text& path, std::size_t list);
  // Why a list that was read through at the start could not be read when
  // the table was built (another program took it away meanwhile); empty
  // when nothing failed. Its descriptions are then missing.
  const std::string& failure() const { return failure_; }
  // REQUIRES: `tag` upper-cased (as tagFromAreaLine gives it). Nothing
  // when no list names it.
  std::optional<Found> find(std::string_view tag) const;
  // The number of tags the lists describe.
  std::size_t size() const;

 private:
  struct Entry {
    std::uint64_t hash = 0;
    std::uint32_t tagAt = 0;
    std::uint32_t descriptionAt = 0;
    std::uint8_t tagLength = 0;
    std::uint8_t descriptionLength = 0;
    std::uint16_t list = 0;
  };
  std::string_view tagOf(const Entry& e) const { return {store_.data() + e.tagAt, e.tagLength}; }
  // The slot of the tag: its entry's, or the free one it would take.
  std::size_t slotOf(std::uint64_t hash, std::string_view tag) const;
  void grow() const;
  // Indexes the lists not yet in the table.
  void build() const;
  void index(std::string_view text, std::size_t list) const;

  struct ListText {
    std::string text;
    std::size_t list = 0;
    platform::Env* env = nullptr;  // a file's list: read when indexed
    Text path;
  };
  mutable std::vector<ListText> unindexed_;  // taken, not yet in the table
  mutable std::string failure_;
  mutable std::string store_;                 // the tags and descriptions, one after the other
  mutable std::vector<Entry> entries_;        // in the order they were added
  mutable std::vector<std::uint32_t> slots_;  // entry index + 1; 0 is free
  mutable std::size_t mask_ = 0;
};

// An EchoList line: the file as written, where it is, and the line.
struct EchoListName {
  Text name;
  Text path;
  std::size_t line = 0;
};

struct NorvaskConfig {
  Text path;                            // where NORVASK.CFG was found; empty: there is none
  std::vector<EchoListName> echoLists;  // in the file's order
  EchoDescriptions descriptions;
  std::vector<Text> refusePatterns;  // upper-cased
  std::uint16_t maxNewAreas = 0;     // 0: no cap
  bool hasOrigin = false;
  Text origin;  // trimmed, code page 437

  // The first pattern that refuses the (upper-cased) tag, or null.
  const Text* refusingPattern(const Text& tag) const;
};

// Whether the whole (upper-cased) tag matches the (upper-cased) pattern:
// '*' any run of characters, none included; '?' exactly one. Linear in
// practice: a failed match goes back only to the last star.
bool wildcardMatch(std::string_view pattern, std::string_view text);

// A line of NORVASK.CFG or of an echo list in code page 437: UTF-8 is
// converted (a character code page 437 lacks becomes '?'), anything that
// is not UTF-8 is kept as its bytes.
std::string lineToCp437(std::string_view line);

// Reads the settings of a file's text into `out` (echo lists only named,
// not read); each problem as "NAME line N: what", in the order of the lines.
std::vector<std::string> parseNorvaskConfig(std::string_view text, const std::string& name,
                                            NorvaskConfig& out);

// Looks for NORVASK.CFG in the directory of `toolConfigPath` (SETUP.NV's),
// reads it and every echo list it names into `out`. No file: `out` stays
// empty and there is no problem. Answers every problem found.
std::vector<std::string> readNorvaskConfig(platform::Env& env, const Text& toolConfigPath,
                                           NorvaskConfig& out);

// readNorvaskConfig into ctx.norvask after loadToolConfig; a config failure
// with the first problem.
Status loadNorvaskConfig(RunContext& ctx);

}  // namespace norvask
