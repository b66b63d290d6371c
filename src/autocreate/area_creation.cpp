#include "autocreate/area_creation.h"

#include <array>
#include <string>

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
    std::string why = error == platform::kDosAccessDenied
                          ? "access denied (DOS error 5): the file system is read-only or the "
                            "directory above is not writable"
                          : explainPathProblem(env, path);
    fatalExit(ExitCode::kWriteFailed, "cannot make directory " + path.str() + " for area " +
                                          tag.str() + (why.empty() ? "" : ": " + why));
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

// GEcho's record holds a path of 50 characters. A longer one would be cut
// in the record while the base is made at the whole path, and GEcho would
// look for the area's mail where there is none.
void requireRoomInRecord(const AreaPlan& plan) {
  if (plan.type() != BaseType::kJam && plan.type() != BaseType::kFido) return;
  const Text& path = plan.record.path;
  if (path.length() >= AreaRecord::kPathSize) {
    fatalExit(ExitCode::kConfig, "the path " + path.str() + " of new area " + plan.tag.str() +
                                     " is longer than the 50 characters of GEcho's area record; "
                                     "shorten the area template's path in SETUP.NV");
  }
}

// The plan with its base's name made: a JAM base's directory first, then
// its unique name where one is planned; a *.MSG area's unique name, then
// its directory. The path is checked against the record once it is known.
AreaPlan nameBase(const RunContext& ctx, const AreaPlan& plan) {
  const Text& dir = ctx.config.areaTemplate.path;
  AreaPlan named = plan;
  switch (plan.type()) {
    case BaseType::kJam:
      makeDirectories(ctx.env, dir, plan.tag);
      if (plan.uniqueName)
        named.record.path = makeUniqueName(ctx.env, dir, plan.tag, "JAM base name");
      requireRoomInRecord(named);
      break;
    case BaseType::kFido:
      if (plan.uniqueName) {
        const Text unique = makeUniqueName(ctx.env, dir, plan.tag, "directory name");
        named.record.path = dir + unique.substr(lastPos('\\', unique)) + "\\";
      }
      requireRoomInRecord(named);
      makeDirectories(ctx.env, named.record.path, plan.tag);
      break;
    default:
      break;
  }
  return named;
}

[[noreturn]] void endRun(const AreaPlan& plan) { fatalExit(plan.endCode, plan.endDiagnostic); }

// No record, export list, index entry or AreaDef line without its base:
// GEcho could not open the area.
void makeJamBase(const RunContext& ctx, const AreaPlan& plan) {
  const Text& path = plan.record.path;
  if (const uint16_t status = createEmptyBase(ctx.env, {BaseType::kJam, path, 0, Text()});
      status != 0) {
    // A base path names no file of its own: what may be wrong is its
    // directory (unmapped, missing); otherwise the status tells.
    const std::string why = explainPathProblem(ctx.env, ctx.config.areaTemplate.path);
    fatalExit(ExitCode::kWriteFailed, "cannot create the JAM base " + path.str() + " of area " +
                                          plan.tag.str() + " (status " + std::to_string(status) +
                                          ")" + (why.empty() ? "" : ": " + why));
  }
}

void logPlan(RunContext& ctx, const AreaPlan& plan) {
  if (plan.outcome == PlanOutcome::kKnown || plan.outcome == PlanOutcome::kCreatedThisRun) return;
  ctx.log.logLine(9, "Processing AREA:" + plan.tag + " from " + addressToText(plan.sender));
  if (plan.outcome == PlanOutcome::kInvalidTag) ctx.log.logLine(1, kInvalidTagLine);
  if (plan.outcome == PlanOutcome::kNotAllowed) ctx.log.logLine(1, kRefusedLine);
}

}  // namespace

bool applyPlan(RunContext& ctx, const AreaPlan& plan) {
  if (plan.outcome == PlanOutcome::kEndsRun) endRun(plan);
  if (plan.outcome != PlanOutcome::kCreate) return false;
  const AreaPlan made = nameBase(ctx, plan);
  if (made.type() == BaseType::kJam) makeJamBase(ctx, made);

  takePlan(ctx, made);
  std::array<ExportEntry, ToolConfig::kExportCount> exports = ctx.config.exportList;
  exports[0] = ExportEntry{made.sender, kSenderExportFlags};
  endRunOnFailure(appendArea(ctx, made.record, made.tag, exports));

  ctx.log.logLine(9, kCreatedPrefix + Text(std::to_string(made.areaNumber())) + "(" +
                         Text(baseTypeName(made.record.baseType)) + ")");
  ++ctx.areaCount;
  return true;
}

bool previewPlan(RunContext& ctx, const AreaPlan& plan) {
  if (plan.outcome == PlanOutcome::kCreate) requireRoomInRecord(plan);
  if (plan.outcome == PlanOutcome::kEndsRun) endRun(plan);
  if (plan.outcome == PlanOutcome::kCreate) {
    takePlan(ctx, plan);
    ++ctx.areaCount;
  }
  ctx.pending.push_back(pendingLine(plan));
  return plan.outcome == PlanOutcome::kCreate;
}

bool createArea(RunContext& ctx, const Text& tag, const NetAddress& sender) {
  const AreaPlan plan = planArea(ctx, tag, sender);
  logPlan(ctx, plan);
  return ctx.dryRun ? previewPlan(ctx, plan) : applyPlan(ctx, plan);
}

}  // namespace norvask
