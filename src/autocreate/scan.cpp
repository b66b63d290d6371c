#include "autocreate/scan.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "autocreate/area_creation.h"
#include "autocreate/area_defs.h"
#include "autocreate/report.h"
#include "msgbase/base_factory.h"
#include "msgbase/base_type.h"
#include "platform/console.h"
#include "run/exit_code.h"
#include "run/log.h"
#include "util/net_address.h"
#include "util/text_utils.h"

namespace norvask {
namespace {

constexpr std::string_view kAreaPrefix = "AREA:";

// The sender of a *.MSG or JAM message: the line after its "AREA:" line,
// from its sixth character on, read as an address; what it leaves out comes
// from the main address. False when the line holds no address: nothing
// stands there, or no number where the zone, net or node goes (mail from
// other tossers puts other lines there).
bool senderFromLine(std::string_view line, const NetAddress& mainAddress, NetAddress& sender) {
  const std::string_view rest = line.substr(std::min<std::size_t>(line.size(), 5));
  const bool read = parseAddress(rest, mainAddress, sender);
  return read && rest.find_first_not_of(' ') != std::string_view::npos;
}

// The sender of a message whose sender line is `line`. One without an
// address is said in the log (and by a dry run), with the address taken
// for it; only that rare path costs more than the parse.
NetAddress lineSender(RunContext& ctx, const Text& tag, const Text& line,
                      const NetAddress& mainAddress) {
  NetAddress sender;
  if (senderFromLine(line.view(), mainAddress, sender)) return sender;
  const bool isMain = addressEquals(sender, mainAddress);
  std::string note = "Area " + tag.str() + ": the line after AREA: holds no sender address";
  // The line is shown as far as the log line still holds what follows.
  constexpr std::size_t kShown = 40;
  if (!line.empty()) {
    note += " (\"" + line.substr(0, kShown).str() + (line.length() > kShown ? "...\")" : "\")");
  }
  note += "; " + addressToText(sender).str() + (isMain ? " (the main address)" : "") + " is taken";
  // The line is the sender's: nothing of it may act on a terminal.
  note = platform::withoutControlCharacters(note);
  ctx.log.logLine(1, Text(note));
  if (ctx.dryRun) ctx.pending.push_back(note);
  return sender;
}

// The tags GEcho had when the scan began, found by a view of an AREA:
// line's tag as it stands in the message (any case): one hash and one
// comparison a message, no copy. The views point into ctx.knownTags,
// whose texts stay where they are while the scan only adds to it.
class KnownTagIndex {
 public:
  explicit KnownTagIndex(const SortedTextList& tags) {
    std::size_t capacity = 16;
    while (capacity < tags.size() * 2) capacity *= 2;
    mask_ = capacity - 1;
    slots_.assign(capacity, Slot{});
    for (const Text& tag : tags) {
      const uint64_t h = hashOf(tag.view());
      std::size_t at = h & mask_;
      while (!slots_[at].tag.empty()) at = (at + 1) & mask_;
      slots_[at] = Slot{h, tag.view()};
    }
  }
  // REQUIRES: `tag` trimmed; compared as GEcho compares tags, after
  // upper-casing (the known tags are upper-cased).
  bool contains(std::string_view tag) const {
    char upper[Text::kMaxLength];
    const std::size_t n = std::min(tag.size(), sizeof upper);
    for (std::size_t i = 0; i < n; ++i) upper[i] = upperCaseChar(tag[i]);
    const std::string_view key(upper, n);
    const uint64_t h = hashOf(key);
    for (std::size_t at = h & mask_; !slots_[at].tag.empty(); at = (at + 1) & mask_) {
      if (slots_[at].hash == h && slots_[at].tag == key) return true;
    }
    return false;
  }

 private:
  // One flat table, so that a lookup touches few cache lines while the
  // walk streams the board through the caches.
  struct Slot {
    uint64_t hash = 0;
    std::string_view tag;  // empty: a free slot (no known tag is empty)
  };
  static uint64_t hashOf(std::string_view v) {
    uint64_t h = 14695981039346656037u;  // FNV-1a
    for (const char c : v) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211u;
    return h;
  }
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
};

}  // namespace

BaseLocation badEchoLocation(const RunContext& ctx) {
  const HostSetup& host = ctx.hostSetup;
  BaseLocation location;
  location.type = static_cast<BaseType>(ctx.badEchoKind);
  switch (location.type) {
    case BaseType::kHudson:
      location.board = ctx.badBoardNumber;
      location.directory = host.hudsonDirectory;
      break;
    case BaseType::kFido:
      if (host.hasExtension()) {
        location.path = ctx.badEchoArea.path;
      } else if (!host.legacyBadEchoDirectory.empty()) {
        location.path = host.legacyBadEchoDirectory;
      } else {
        location.path = host.netmailDirectory;
      }
      break;
    default:
      location.path = ctx.badEchoArea.path;
      break;
  }
  return location;
}

void scanBadEcho(RunContext& ctx) {
  ctx.console.consoleLine("Processing BADBOARD...");
  if (ctx.badEchoKind == baseTypeNumber(BaseType::kPassthru)) {
    fatalExit(ExitCode::kConfig, "the bad-echo board (board " + std::to_string(ctx.badBoardNumber) +
                                     ") is a pass-through area in AREAFILE.GE");
  }
  if (ctx.badEchoKind > baseTypeNumber(BaseType::kJam)) {
    fatalExit(ExitCode::kConfig,
              "the bad-echo board's record in AREAFILE.GE has the unknown base type " +
                  std::to_string(ctx.badEchoKind));
  }

  const NetAddress mainAddress = ctx.config.addresses[0];
  const BaseLocation location = badEchoLocation(ctx);
  const Text path = locationText(location);
  // An empty path would be the working directory: its *.MSG files would be
  // scanned as the board, and with none the run would end as if all were well.
  if (location.type != BaseType::kHudson && path.empty()) {
    fatalExit(ExitCode::kConfig, "AREAFILE.GE holds no bad-echo area (" +
                                     ctx.areaFile.name().str() +
                                     "): GEcho's bad-echo board has no path");
  }
  // The walk never writes: the board is opened for reading only. A dry run
  // makes nothing, also not the empty base a missing Hudson board gets.
  OpenedBase opened =
      openMessageBase(ctx.env, location, mainAddress.zone,
                      ctx.dryRun ? BaseAccess::kReadOnlyExisting : BaseAccess::kReadOnly);
  const std::string kind(baseTypeName(ctx.badEchoKind));
  // "bad-echo board 42 in C:\MAIL\HUDSON\", "bad-echo board C:\GECHO\BAD\".
  const std::string board = location.type == BaseType::kHudson ? "bad-echo " + path.str()
                                                               : "bad-echo board " + path.str();
  switch (opened.problem) {
    case OpenProblem::kNone:
      break;
    case OpenProblem::kHoldsNoMessages:
      fatalExit(ExitCode::kBaseOpen, "cannot open the " + board + ": the " + kind +
                                         " format is not available in this build");
    case OpenProblem::kNotThereYet:
      finishPendingAreas(ctx);
      ctx.pending.push_back("the " + board + " does not exist yet; a SCAN makes it empty");
      return;
    case OpenProblem::kOpenFailed:
      fatalExit(ExitCode::kBaseOpen,
                "cannot open the " + kind + " " + board + " " + opened.statusText());
  }
  std::unique_ptr<MessageBase> base = std::move(opened.base);
  // What a stopped run left undone comes first.
  finishPendingAreas(ctx);

  // Lines are read whole (as far as a text holds them), whatever the
  // configured line width: a narrow width would cut a long tag at the wrap
  // and take the rest of the AREA: line for the sender.
  const auto width = static_cast<uint16_t>(Text::kMaxLength);
  const bool senderFromHeader = location.type == BaseType::kHudson;
  const KnownTagIndex known(ctx.knownTags);
  Text tag;  // refilled for a tag not known, in the storage it already holds
  base->seekFirst(1);
  while (base->seekFound()) {
    base->readHeader();
    // A message whose header says deleted is gone for every other program,
    // also where its index entry is still live.
    if (base->isDeleted()) {
      base->seekNext();
      continue;
    }
    base->startText();
    while (!base->endOfText()) {
      // Kludge lines never hold the AREA: line; a base passes over them
      // as cheaply as it can.
      const Text line = base->readLineSkipKludges(width);
      if (!line.startsWith(kAreaPrefix)) continue;
      // An area GEcho has is passed over before its sender is read: a SCAN
      // does nothing with it. A dry run shows it with its sender.
      if (ctx.dryRun || !known.contains(areaLineTagView(line.view()))) {
        tagFromAreaLine(line.view(), tag);
        // So is a tag this run created or deferred: its later messages
        // change nothing and say nothing more.
        if (!ctx.dryRun && (ctx.knownTags.contains(tag) || ctx.deferredTags.contains(tag))) break;
        const NetAddress sender = senderFromHeader
                                      ? base->origAddress()
                                      : lineSender(ctx, tag, base->readLine(width), mainAddress);
        createArea(ctx, tag, sender);
      }
      break;
    }
    base->seekNext();
  }
  // Read-only: nothing was written that a failed close could lose.
  (void)base->close();
  base.reset();
  ctx.knownTags.clear();
  if (ctx.dryRun) return;

  writeAreaDefs(ctx);
  writeReport(ctx);
}

}  // namespace norvask
