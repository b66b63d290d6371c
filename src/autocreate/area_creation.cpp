#include "autocreate/area_creation.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "autocreate/report.h"
#include "fileio/file_helpers.h"
#include "host/area_file.h"
#include "host/area_records.h"
#include "msgbase/base_factory.h"
#include "msgbase/base_type.h"
#include "platform/dos_error.h"
#include "run/exit_code.h"
#include "util/text_utils.h"

namespace norvask {
namespace {

// The export flags of the node that sent a new area.
constexpr uint8_t kSenderExportFlags = 8;

// Log texts; the leading bytes are code page 437 line drawing.
constexpr const char* kRefusedLine = "\xC0\xC4 Don`t allowed auto-creation from this node";
constexpr const char* kInvalidTagLine = "\xC0\xC4 Invalid area tag, not created";
constexpr const char* kCreatedPrefix = " \xC0 Created area number: #";

// The path without the backslashes at its end.
Text withoutTrailingBackslashes(Text path) {
  while (!path.empty() && path[path.length() - 1] == '\\') path = path.substr(0, path.length() - 1);
  return path;
}

void makeDirectories(platform::Env& env, const Text& path, const Text& tag) {
  if (const uint16_t error = makePath(env, path); error != 0) {
    // The cause: a directory that may not be made (a read-only file system,
    // no write permission) is not one that "does not exist".
    // A failure of another kind on a path that resolves is said by its
    // number.
    std::string why = error == platform::kDosAccessDenied
                          ? platform::dosErrorText(error) +
                                ": the file system is read-only or the directory above is not "
                                "writable"
                          : explainPathProblem(env, path);
    if (why.empty()) why = platform::dosErrorText(error);
    fatalExit(ExitCode::kWriteFailed,
              "cannot make directory " + path.str() + " for area " + tag.str() + ": " + why);
  }
  // makePath takes a file that stands where the last directory goes for
  // that directory; the area would then point at a file and no base could
  // ever be opened there.
  if (fileExists(env, withoutTrailingBackslashes(path))) {
    fatalExit(ExitCode::kWriteFailed, "cannot make directory " + path.str() + " for area " +
                                          tag.str() + ": a file of that name is in the way");
  }
}

// A name the system makes unique in dir: the path of a JAM base, or the
// directory name of a *.MSG area.
Text makeUniqueName(platform::Env& env, const Text& dir, const Text& tag, const char* what) {
  const Text unique = tempFileName(env, dir);
  if (unique.empty()) {
    fatalExit(ExitCode::kNoUniqueName, std::string("cannot obtain a unique ") + what + " in " +
                                           dir.str() + " for area " + tag.str());
  }
  return unique;
}

// The path of a base whose name the system makes unique in the template's
// directory: a JAM base's path, a *.MSG area's directory.
Text uniquePath(const RunContext& ctx, const AreaPlan& plan) {
  const Text& dir = ctx.config.areaTemplate.path;
  makeDirectories(ctx.env, dir, plan.tag);
  if (plan.type() == BaseType::kJam) return makeUniqueName(ctx.env, dir, plan.tag, "JAM base name");
  const Text unique = makeUniqueName(ctx.env, dir, plan.tag, "directory name");
  return dir + unique.substr(lastPos('\\', unique)) + "\\";
}

// What the record of pending work keeps of a plan.
PendingArea pendingAreaOf(const AreaPlan& plan) {
  PendingArea area;
  area.tag = plan.tag;
  area.sender = addressToText(plan.sender);
  area.baseType = plan.record.baseType;
  if (plan.type() == BaseType::kHudson) {
    area.location = Text(std::to_string(plan.areaNumber()));
  } else if (plan.type() == BaseType::kJam || plan.type() == BaseType::kFido) {
    area.location = plan.record.path;
  }
  return area;
}

// Nothing is made for an area before the record says what will be.
void notePending(RunContext& ctx, const AreaPlan& plan) {
  if (const uint16_t error = ctx.pendingWork.noteArea(pendingAreaOf(plan)); error != 0) {
    fatalExit(ExitCode::kWriteFailed,
              "cannot note new area " + plan.tag.str() + " in the record of pending work " +
                  ctx.pendingWork.path().str() + " (" + platform::dosErrorText(error) +
                  "); nothing was made for it");
  }
}

[[noreturn]] void endRun(const AreaPlan& plan) { fatalExit(plan.endCode, plan.endDiagnostic); }

// No record, export list, index entry or AreaDef line without its base:
// GEcho could not open the area. A base a stopped run of ours began is
// finished instead of made anew.
void makeJamBase(const RunContext& ctx, const AreaPlan& plan) {
  const Text& path = plan.record.path;
  makeDirectories(ctx.env, ctx.config.areaTemplate.path, plan.tag);
  const BaseLocation location{BaseType::kJam, path, 0, Text()};
  if (const uint16_t status =
          plan.reuseBase ? finishEmptyBase(ctx.env, location) : createEmptyBase(ctx.env, location);
      status != 0) {
    // A base path names no file of its own: what may be wrong is its
    // directory (unmapped, missing); otherwise the status tells.
    const std::string why = explainPathProblem(ctx.env, ctx.config.areaTemplate.path);
    fatalExit(ExitCode::kWriteFailed,
              "cannot create the JAM base " + path.str() + " of area " + plan.tag.str() + " (" +
                  baseStatusText(BaseType::kJam, status) + ")" + (why.empty() ? "" : ": " + why));
  }
}

void logPlan(RunContext& ctx, const AreaPlan& plan) {
  if (plan.outcome == PlanOutcome::kKnown || plan.outcome == PlanOutcome::kCreatedThisRun) return;
  // A feed of many messages a tag logs each deferred tag once.
  if (plan.deferredAbove) return;
  const Text processing = "Processing AREA:" + plan.tag + " from " + addressToText(plan.sender);
  // A refusal follows at once: both lines go out in one write.
  if (plan.outcome == PlanOutcome::kInvalidTag) {
    ctx.log.logLines(9, processing, 1, kInvalidTagLine);
  } else if (plan.outcome == PlanOutcome::kNotAllowed) {
    ctx.log.logLines(9, processing, 1, kRefusedLine);
  } else if (plan.outcome == PlanOutcome::kRefused) {
    ctx.log.logLines(9, processing, 1,
                     "\xC0\xC4 Area " + plan.tag + " refused by NORVASK.CFG (Refuse " +
                         plan.refusedBy + "), not created");
  } else if (plan.outcome == PlanOutcome::kDeferred) {
    ctx.log.logLines(9, processing, 1,
                     "\xC0\xC4 Area " + plan.tag +
                         " deferred: this run made the MaxNewAreas of NORVASK.CFG; a later "
                         "SCAN creates it");
  } else {
    ctx.log.logLine(9, processing);
  }
}

}  // namespace

bool applyPlan(RunContext& ctx, const AreaPlan& plan) {
  if (plan.outcome == PlanOutcome::kEndsRun) endRun(plan);
  if (plan.outcome != PlanOutcome::kCreate) return false;
  // Nothing is made when its report or announcement could not be stored.
  if (!ctx.reportTargetsChecked) {
    checkReportTargets(ctx);
    ctx.reportTargetsChecked = true;
  }
  AreaPlan made = plan;
  if (made.uniqueName) made.record.path = uniquePath(ctx, made);
  notePending(ctx, made);
  if (made.type() == BaseType::kJam) makeJamBase(ctx, made);
  if (made.type() == BaseType::kFido) makeDirectories(ctx.env, made.record.path, made.tag);

  std::array<ExportEntry, ToolConfig::kExportCount> exports = ctx.config.exportList;
  exports[0] = ExportEntry{made.sender, kSenderExportFlags};
  endRunOnFailure(appendArea(ctx, made.record, made.tag, exports));
  // Counted as created once its record is stored.
  takePlan(ctx, made);

  ctx.log.logLine(9, kCreatedPrefix + Text(std::to_string(made.areaNumber())) + "(" +
                         Text(baseTypeName(made.record.baseType)) + ")");
  ++ctx.areaCount;
  return true;
}

bool previewPlan(RunContext& ctx, const AreaPlan& plan) {
  if (plan.outcome == PlanOutcome::kEndsRun) endRun(plan);
  if (plan.outcome == PlanOutcome::kCreate) {
    takePlan(ctx, plan);
    // As a SCAN counts them: its record and its index entry.
    ++ctx.areaCount;
    ++ctx.areaIndexEntries;
  }
  ctx.pending.push_back(pendingLine(plan));
  return plan.outcome == PlanOutcome::kCreate;
}

bool createArea(RunContext& ctx, const Text& tag, const NetAddress& sender) {
  const AreaPlan plan = planArea(ctx, tag, sender);
  logPlan(ctx, plan);
  if (plan.outcome == PlanOutcome::kDeferred) ctx.deferredTags.insert(tag);
  return ctx.dryRun ? previewPlan(ctx, plan) : applyPlan(ctx, plan);
}

namespace {

// The created-areas entry of an area a stopped run made.
Text pendingEntry(const PendingArea& area, const NetAddress& sender) {
  AreaPlan plan;
  plan.tag = area.tag;
  plan.sender = sender;
  plan.record.baseType = area.baseType;
  if (plan.type() == BaseType::kHudson) {
    plan.record.areaNumber = static_cast<uint16_t>(textToLong(area.location));
  } else {
    plan.record.path = area.location;
  }
  return plan.createdEntry();
}

}  // namespace

void noteStageDone(RunContext& ctx, PendingStage stage, const std::vector<Text>& tags) {
  if (ctx.dryRun || tags.empty()) return;
  if (const uint16_t error = ctx.pendingWork.noteStage(stage, tags); error != 0) {
    const std::string why = "the record of pending work " + ctx.pendingWork.path().str() +
                            " could not be updated (" + platform::dosErrorText(error) +
                            "); the next run repeats what it still lists";
    ctx.log.logLine(0, Text(why));
    ctx.warnings.push_back(why);
  }
}

void finishPendingAreas(RunContext& ctx) {
  // Copied: creating an area notes it in the record again.
  const std::vector<PendingArea> areas = ctx.pendingWork.areas();
  for (const PendingArea& area : areas) {
    if (area.done()) continue;
    NetAddress sender;
    parseAddress(area.sender, ctx.config.addresses[0], sender);
    if (!ctx.knownTags.contains(area.tag)) {
      if (ctx.dryRun) {
        ctx.pending.push_back(area.tag.str() + " from " + area.sender.str() +
                              ": begun by a stopped run, not yet in AREAFILE.GE");
      }
      // A tag this run may not create (the allowed nodes changed) is owed
      // nothing any more.
      if (!createArea(ctx, area.tag, sender)) {
        for (const PendingStage stage :
             {PendingStage::kAreaDef, PendingStage::kReport, PendingStage::kAnnounce}) {
          noteStageDone(ctx, stage, {area.tag});
        }
      }
      continue;
    }
    if (ctx.dryRun) {
      ctx.pending.push_back(area.tag.str() + " from " + area.sender.str() +
                            ": created by a stopped run; still to do: " + stagesLeftText(area));
    } else {
      ctx.log.logLine(3, "Finishing area " + area.tag + ", created by a stopped run");
    }
    ctx.createdAreas.insert(pendingEntry(area, sender));
    ctx.maxTagLength =
        static_cast<uint16_t>(std::max<std::size_t>(ctx.maxTagLength, area.tag.length()));
  }
}

}  // namespace norvask
