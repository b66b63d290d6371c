#include "autocreate/area_plan.h"

#include <algorithm>
#include <optional>
#include <string>

#include "host/area_file.h"
#include "msgbase/base_factory.h"
#include "msgbase/base_type.h"
#include "platform/dos_path.h"
#include "util/text_utils.h"

namespace norvask {
namespace {

constexpr std::size_t kMaxTagLength = AreaRecord::kTagSize - 1;  // 50
constexpr std::size_t kNameLength = 8;
constexpr std::size_t kLocationWidth = 51;

bool allowedInName(char c) {
  const auto b = static_cast<unsigned char>(c);
  return (b >= '!' && b <= ')') || b == '-' || (b >= 'A' && b <= 'Z') || b == '_' ||
         (b >= 'a' && b <= 'z');
}

Text decimal(uint32_t n) { return Text(std::to_string(n)); }

// A name no file may have under DOS (a device's), or no name at all.
bool unusableName(const Text& name) {
  return name.empty() || platform::isDosDeviceName(name.view());
}

// Created entries sort by their tag first: a tag's entry is the first one
// not below the tag itself (its mark byte sorts below every tag byte), and
// it is the tag followed by the mark.
bool createdThisRun(const RunContext& ctx, const Text& tag) {
  const auto it = ctx.createdAreas.lower_bound(tag);
  if (it == ctx.createdAreas.end()) return false;
  const std::string_view entry = it->view();
  return entry.size() > tag.length() && entry.starts_with(tag.view()) &&
         entry[tag.length()] == kEntryAddressMark;
}

AreaPlan& endRun(AreaPlan& plan, ExitCode code, std::string diagnostic) {
  plan.outcome = PlanOutcome::kEndsRun;
  plan.endCode = code;
  plan.endDiagnostic = std::move(diagnostic);
  return plan;
}

// A JAM base under dir that no base uses yet: the tag's name, then the
// names from later starting characters; none when every one is taken.
std::optional<Text> freeJamPath(platform::Env& env, const Text& dir, const Text& tag) {
  const std::size_t tries = tag.empty() ? 1 : tag.length();
  for (std::size_t skip = 0; skip < tries; ++skip) {
    const Text name = nameFromTag(tag, skip);
    // A device's name is taken by the device; an empty one (a tag of digits
    // only) would name a base by its directory alone.
    if (unusableName(name)) continue;
    const Text path = dir + name;
    if (!baseNameTaken(env, BaseType::kJam, path)) return path;
  }
  return std::nullopt;
}

// The directory name of a new *.MSG area: the tag's name, or, where that
// is a device's name or empty, the first name from a later starting
// character that is neither; none when there is no such name.
std::optional<Text> msgName(const Text& tag) {
  const Text first = nameFromTag(tag);
  // A tag without a character allowed in a name would give the template's
  // directory itself, which holds every other area.
  if (!unusableName(first)) return first;
  for (std::size_t skip = 1; skip < tag.length(); ++skip) {
    const Text name = nameFromTag(tag, skip);
    if (!unusableName(name)) return name;
  }
  return std::nullopt;
}

void planJam(const RunContext& ctx, AreaPlan& plan) {
  const Text& dir = ctx.config.areaTemplate.path;
  const std::optional<Text> path = freeJamPath(ctx.env, dir, plan.tag);
  plan.uniqueName = !path;
  plan.record.path = path ? *path : dir + Text(kUniqueNamePlaceholder);
  // Below the 6500-area limit a number is always free (every active area
  // holds at most one of the 6500); a damaged count could still use them up.
  const std::optional<uint16_t> number = ctx.jamNumbersInUse.firstFreeFrom(kFirstJamNumber);
  if (!number) {
    endRun(plan, ExitCode::kLimit, "no free JAM area number left for area " + plan.tag.str());
    return;
  }
  plan.record.areaNumber = *number;
}

void planMsg(const RunContext& ctx, AreaPlan& plan) {
  const std::optional<Text> name = msgName(plan.tag);
  plan.uniqueName = !name;
  plan.record.path =
      ctx.config.areaTemplate.path + (name ? *name : Text(kUniqueNamePlaceholder)) + "\\";
}

void planHudson(const RunContext& ctx, AreaPlan& plan) {
  const uint16_t first = ctx.config.areaTemplate.areaNumber;
  if (first > kLastHudsonBoard) {
    endRun(plan, ExitCode::kLimit,
           "the area template's first Hudson board " + std::to_string(first) +
               " lies above 200 (area " + plan.tag.str() + ")");
    return;
  }
  // The bad-echo board and the announce board are taken wherever they are
  // named (SETUP.GE, SETUP.NV), also without a record in AREAFILE.GE.
  const auto reserved = [&ctx](uint16_t board) {
    return board == ctx.badBoardNumber || board == ctx.config.announceArea.areaNumber;
  };
  std::optional<uint16_t> board = ctx.config.excludedBoards.firstFreeFrom(first == 0 ? 1 : first);
  while (board && *board < kLastHudsonBoard && reserved(*board))
    board = ctx.config.excludedBoards.firstFreeFrom(static_cast<uint16_t>(*board + 1));
  if (board && reserved(*board)) board.reset();
  if (!board || *board > kLastHudsonBoard) {
    endRun(plan, ExitCode::kLimit,
           "no free Hudson board between " + std::to_string(first) + " and 200 for area " +
               plan.tag.str());
    return;
  }
  plan.record.areaNumber = *board;
}

// A base path that GEcho's record cannot hold whole (50 characters) would
// be cut there, and the record would point elsewhere than the base. A name
// made unique has 8 characters (and a *.MSG directory its backslash).
void requireRoomInRecord(const RunContext& ctx, AreaPlan& plan) {
  if (plan.type() != BaseType::kJam && plan.type() != BaseType::kFido) return;
  const Text& dir = ctx.config.areaTemplate.path;
  const std::size_t length =
      plan.uniqueName ? dir.length() + kNameLength + (plan.type() == BaseType::kFido ? 1 : 0)
                      : plan.record.path.length();
  if (length < AreaRecord::kPathSize) return;
  const std::string path =
      plan.uniqueName ? "(" + dir.str() + " and a name of 8 characters)" : plan.record.path.str();
  endRun(plan, ExitCode::kConfig,
         "the path " + path + " of new area " + plan.tag.str() + " would be " +
             std::to_string(length) +
             " characters long, more than the 50 of GEcho's area record; shorten the area "
             "template's path in SETUP.NV");
}

// A base a stopped run of ours began for the tag is used again, where the
// record of pending work names one of the template's type.
void reusePendingBase(const RunContext& ctx, AreaPlan& plan) {
  if (plan.type() != BaseType::kJam && plan.type() != BaseType::kFido) return;
  const PendingArea* pending = ctx.pendingWork.find(plan.tag);
  if (pending == nullptr || pending->baseType != plan.record.baseType || pending->location.empty())
    return;
  plan.record.path = pending->location;
  plan.uniqueName = false;
  plan.reuseBase = true;
}

// The record's description and where it came from.
void describe(const RunContext& ctx, AreaPlan& plan) {
  const NorvaskConfig& settings = ctx.norvask;
  const std::optional<EchoDescriptions::Found> found = settings.descriptions.find(plan.tag.view());
  if (!found) {
    if (!settings.echoLists.empty()) plan.descriptionFrom = "the template";
    return;
  }
  plan.record.description = Text(found->description);
  plan.descriptionFrom = settings.echoLists[found->list].path.str();
}

}  // namespace

Text areaDescription(const RunContext& ctx, const Text& tag) {
  const std::optional<EchoDescriptions::Found> found = ctx.norvask.descriptions.find(tag.view());
  return found ? Text(found->description) : ctx.config.areaTemplate.description;
}

Text makeCreatedAreaEntry(const Text& tag, const NetAddress& sender, const Text& location) {
  return tag + Text(1, kEntryAddressMark) + addressToText(sender) + Text(1, kEntryLocationMark) +
         location;
}

CreatedAreaEntry splitCreatedAreaEntry(const Text& entry) {
  const std::string_view v = entry.view();
  const std::size_t mark1 = v.find(kEntryAddressMark);
  if (mark1 == std::string_view::npos) return {entry, Text(), Text()};
  const std::size_t mark2 = v.find(kEntryLocationMark, mark1 + 1);
  if (mark2 == std::string_view::npos)
    return {Text(v.substr(0, mark1)), Text(v.substr(mark1 + 1)), Text()};
  return {Text(v.substr(0, mark1)), Text(v.substr(mark1 + 1, mark2 - mark1 - 1)),
          Text(v.substr(mark2 + 1))};
}

Text tagFromAreaLine(const Text& line) {
  Text tag;
  tagFromAreaLine(line.view(), tag);
  return tag;
}

std::string_view areaLineTagView(std::string_view line) {
  return trimView(line.substr(std::min<std::size_t>(line.size(), 5)), ' ');
}

void tagFromAreaLine(std::string_view line, Text& tag) {
  assignUpperCase(tag, areaLineTagView(line));
}

bool isValidTag(const Text& tag) {
  if (tag.empty() || tag.length() > kMaxTagLength) return false;
  for (std::size_t i = 0; i < tag.length(); ++i) {
    if (tag.byteAt(i) <= ' ') return false;
  }
  return true;
}

Text nameFromTag(const Text& tag, std::size_t skip) {
  Text name;
  for (std::size_t i = skip; i < tag.length() && name.length() < kNameLength; ++i) {
    if (allowedInName(tag[i])) name += tag[i];
  }
  return name;
}

bool isNodeAllowed(const RunContext& ctx, const NetAddress& address) {
  for (const NetAddress& allowed : ctx.config.allowedNodes) {
    if (addressEquals(allowed, address)) return true;
  }
  return false;
}

Text AreaPlan::location() const {
  switch (type()) {
    case BaseType::kHudson:
      return padRight(decimal(areaNumber()), ' ', 3);
    case BaseType::kJam:
    case BaseType::kFido:
      return padRight(record.path, ' ', kLocationWidth);
    default:
      return Text();
  }
}

AreaPlan planArea(const RunContext& ctx, const Text& tag, const NetAddress& sender) {
  AreaPlan plan;
  plan.tag = tag;
  plan.sender = sender;
  if (ctx.knownTags.contains(tag)) {
    plan.outcome = createdThisRun(ctx, tag) ? PlanOutcome::kCreatedThisRun : PlanOutcome::kKnown;
    return plan;
  }
  if (!isValidTag(tag)) {
    plan.outcome = PlanOutcome::kInvalidTag;
    return plan;
  }
  if (!isNodeAllowed(ctx, sender)) {
    plan.outcome = PlanOutcome::kNotAllowed;
    return plan;
  }
  if (const Text* pattern = ctx.norvask.refusingPattern(tag); pattern != nullptr) {
    plan.outcome = PlanOutcome::kRefused;
    plan.refusedBy = *pattern;
    return plan;
  }
  if (ctx.norvask.maxNewAreas != 0 && ctx.newAreasThisRun >= ctx.norvask.maxNewAreas &&
      !ctx.pendingWork.begunByStoppedRun(tag)) {
    plan.outcome = PlanOutcome::kDeferred;
    plan.deferredAbove = ctx.deferredTags.contains(tag);
    return plan;
  }
  if (ctx.areaCount >= kMaxAreas) {
    return endRun(plan, ExitCode::kLimit,
                  "the area file holds 6500 active areas; area " + tag.str() + " was not created");
  }
  // An index of more would be refused by every later run.
  if (ctx.areaIndexEntries >= kMaxAreas) {
    return endRun(plan, ExitCode::kLimit,
                  "the area index " + ctx.areaIndexFile.name().str() +
                      " holds 6500 entries; area " + tag.str() + " was not created");
  }

  plan.outcome = PlanOutcome::kCreate;
  plan.record = ctx.config.areaTemplate;
  plan.record.tag = tag;
  plan.record.areaNumber = 0;
  describe(ctx, plan);
  // A list taken away since the start: no area gets the template's
  // description in place of its list's.
  if (const std::string& failure = ctx.norvask.descriptions.failure(); !failure.empty())
    return endRun(plan, ExitCode::kConfig, failure);
  switch (plan.type()) {
    case BaseType::kPassthru:
      break;
    case BaseType::kJam:
      planJam(ctx, plan);
      break;
    case BaseType::kFido:
      planMsg(ctx, plan);
      break;
    case BaseType::kHudson:
      planHudson(ctx, plan);
      break;
    default:
      return endRun(plan, ExitCode::kConfig,
                    "the area template in SETUP.NV has the unknown base type " +
                        std::to_string(plan.record.baseType));
  }
  if (plan.outcome != PlanOutcome::kCreate) return plan;
  reusePendingBase(ctx, plan);
  requireRoomInRecord(ctx, plan);
  return plan;
}

void takePlan(RunContext& ctx, const AreaPlan& plan) {
  if (plan.type() == BaseType::kJam) ctx.jamNumbersInUse.insert(plan.areaNumber());
  if (plan.type() == BaseType::kHudson) ctx.config.excludedBoards.insert(plan.areaNumber());
  ctx.createdAreas.insert(plan.createdEntry());
  ctx.maxTagLength =
      static_cast<uint16_t>(std::max<std::size_t>(ctx.maxTagLength, plan.tag.length()));
  ctx.knownTags.insert(plan.tag);
  ++ctx.newAreasThisRun;
}

std::string pendingLine(const AreaPlan& plan) {
  const std::string from = plan.tag.str() + " from " + addressToText(plan.sender).str() + ": ";
  switch (plan.outcome) {
    case PlanOutcome::kKnown:
      return from + "known (GEcho has the area)";
    case PlanOutcome::kCreatedThisRun:
      return from + "known (created above in this run)";
    case PlanOutcome::kInvalidTag:
      return from + "invalid tag, not created";
    case PlanOutcome::kNotAllowed:
      return from + "sender not allowed, not created";
    case PlanOutcome::kRefused:
      return from + "refused by NORVASK.CFG (Refuse " + plan.refusedBy.str() + "), not created";
    case PlanOutcome::kDeferred:
      return from +
             (plan.deferredAbove
                  ? "deferred (above in this run)"
                  : "deferred (MaxNewAreas of NORVASK.CFG reached), a later SCAN creates it");
    case PlanOutcome::kEndsRun:
      break;
    case PlanOutcome::kCreate: {
      const std::string where = plan.type() == BaseType::kHudson
                                    ? "board " + decimal(plan.areaNumber()).str()
                                : plan.type() == BaseType::kPassthru ? std::string("no base")
                                                                     : plan.record.path.str();
      std::string line = from + "create " + std::string(baseTypeName(plan.record.baseType)) +
                         " area number " + decimal(plan.areaNumber()).str() + " at " + where;
      if (!plan.descriptionFrom.empty()) {
        line +=
            ", description \"" + plan.record.description.str() + "\" from " + plan.descriptionFrom;
      }
      return line;
    }
  }
  return std::string();
}

}  // namespace norvask
