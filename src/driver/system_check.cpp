/*
 * Tells what a SCAN would meet on this system, without running one for real. checkSystem wraps the
 * caller's system calls in a layer that refuses writes, then has checkStages run the SCAN's own
 * start-up functions on one shared RunContext, each stage relying on what earlier ones loaded. Up
 * to the area index the first failure ends the check; from the bad-echo board on, problems are
 * gathered in a Findings object so that one pass can report several. listPending instead runs
 * start-up and the board scan as a dry run on the caller's own Env and prints the resulting lines.
 * Both return the exit code they arrive at.
 */
#include "driver/system_check.h"

#include <memory>
#include <string>
#include <vector>

#include "autocreate/area_defs.h"
#include "autocreate/scan.h"
#include "driver/check_targets.h"
#include "driver/program.h"
#include "fileio/dos_file.h"
#include "fileio/file_helpers.h"
#include "host/host_setup.h"
#include "msgbase/base_factory.h"
#include "msgbase/base_type.h"
#include "platform/console.h"
#include "platform/dos_fs.h"
#include "platform/dos_path.h"
#include "platform/environment.h"
#include "run/exit_code.h"
#include "run/norvask_config.h"
#include "run/run_context.h"
#include "util/text_utils.h"

namespace norvask {
namespace {

// A run context whose screen goes nowhere: the stages' banner and console
// lines are not the check's output.
class QuietRun {
 public:
  // Members are initialised in the order of their declaration, and each uses the one before: the
  // console writes to sink_ and the context takes the console. If no temporary file can be made,
  // the console falls back to stdout and its lines mix with the check's output.
  explicit QuietRun(platform::Env& env)
      : sink_(std::tmpfile()),
        console_(sink_ != nullptr ? sink_ : stdout, false),
        ctx_(env, console_, {"SCAN"}) {
    // Set in the constructor, so no stage ever sees this context without both flags.
    ctx_.dryRun = true;
    ctx_.readOnly = true;
  }
  // Closes only the temporary file; after the fallback sink_ is null and stdout stays open for the
  // caller.
  ~QuietRun() {
    if (sink_ != nullptr) std::fclose(sink_);
  }
  // A copy would close the same sink_ a second time.
  QuietRun(const QuietRun&) = delete;
  QuietRun& operator=(const QuietRun&) = delete;
  RunContext& ctx() { return ctx_; }

 private:
  std::FILE* sink_;
  platform::Console console_;
  RunContext ctx_;
};

using check::placeOf;
using check::say;

// Runs one start-up stage; on a fatal end prints the cause and a hint and
// answers its code, else 0.
template <typename Stage>
int stage(std::FILE* out, const char* what, const char* hint, Stage run) {
  // Only FatalError is turned into a code; any other exception passes through to the caller.
  try {
    run();
  } catch (const FatalError& e) {
    say(out, std::string("PROBLEM  ") + what + ": " + e.diagnostic());
    if (hint[0] != '\0') say(out, std::string("         ") + hint);
    return toInt(e.code());
  }
  return 0;
}

// An empty path answers false at once, because resolving it would mean the working directory.
// Regular files and the NUL device resolve without error too, so both are ruled out explicitly.
bool directoryExists(platform::Env& env, const Text& path) {
  if (path.empty()) return false;
  const platform::ResolvedPath r = platform::resolvePath(env, withoutEndSeparators(path).view());
  return r.error == 0 && r.exists && !r.regularFile && !r.nulDevice;
}

// NORVASK.CFG and its echo lists as a SCAN reads them: what they set, and
// each problem with its line. 200 when a SCAN would end on one, else 0.
// The settings go into the run, so the planning the check runs refuses and
// defers as a SCAN would.
int checkNorvaskConfig(platform::Env& env, RunContext& ctx, std::FILE* out) {
  NorvaskConfig& settings = ctx.norvask;
  const std::vector<std::string> problems = readNorvaskConfig(env, ctx.toolConfigPath, settings);
  // Both must be empty to mean that there is no file. Problems without a path fall through, are
  // printed below and still give the configuration code.
  if (settings.path.empty() && problems.empty()) {
    say(out,
        "NORVASK.CFG (none: every tag gets the template's description, none is refused, no "
        "cap, the fixed Origin line)");
    return 0;
  }
  if (!settings.path.empty()) say(out, "NORVASK.CFG " + placeOf(env, settings.path));
  for (const EchoListName& list : settings.echoLists) {
    say(out, "         EchoList " + placeOf(env, list.path));
  }
  if (!settings.echoLists.empty()) {
    say(out, "         " + std::to_string(settings.descriptions.size()) +
                 " tags have a description from the echo lists");
  }
  for (const Text& pattern : settings.refusePatterns) say(out, "         Refuse " + pattern.str());
  // Zero stands for no cap, so nothing is printed for it.
  if (settings.maxNewAreas != 0) {
    say(out, "         MaxNewAreas " + std::to_string(settings.maxNewAreas) +
                 ": the new areas past it wait for a later SCAN");
  }
  if (settings.hasOrigin) say(out, "         Origin " + settings.origin.str());
  for (const std::string& problem : problems) say(out, "PROBLEM  " + problem);
  // Checked last, so the settings that were read are shown even when problems make the result a
  // failure.
  if (problems.empty()) return 0;
  say(out, "         the keywords are EchoList, Refuse, MaxNewAreas, Origin, each with its value");
  return toInt(ExitCode::kConfig);
}

}  // namespace

namespace {

// The code the check comes to, and whether today's board keeps a SCAN from
// the problems behind it.
struct CheckOutcome {
  int code = 0;
  // Stays false in the early returns of checkStages, which fill in the code alone: a start-up
  // failure stops a SCAN whatever the board holds.
  bool notReachedToday = false;
};

// Declared ahead because checkSystem uses it before its definition; the reopened unnamed namespace
// below is the same one, so this and the definition are one function.
CheckOutcome checkStages(platform::Env& env, check::WriteRefusingCalls& guard, std::FILE* out);

}  // namespace

int checkSystem(platform::Env& env, std::FILE* out) {
  // Every call goes through a seam that refuses to change the disk, so the
  // SCAN's own functions can open what it opens.
  check::WriteRefusingCalls guard(env.calls());
  platform::Env looking(guard);
  // The second Env is an object of its own, so the caller's retry settings have to be carried over
  // by hand.
  looking.retries() = env.retries();
  const CheckOutcome outcome = checkStages(looking, guard, out);
  const std::string code = std::to_string(outcome.code);
  // Three endings: code 0 starts; a code with notReachedToday set, say 200, reads "would end with
  // 0" today but 200 once an area is made; any other code ends the SCAN outright.
  say(out, outcome.code == 0 ? std::string("A SCAN would start.")
           : outcome.notReachedToday
               ? "A SCAN of today's board would end with 0, as it makes no area; one that makes "
                 "an area ends with exit code " +
                     code + "."
               : "A SCAN would end with exit code " + code + ".");
  // Not all is well: the first new area meets the problem.
  return outcome.code;
}

namespace {

CheckOutcome checkStages(platform::Env& env, check::WriteRefusingCalls& guard, std::FILE* out) {
  QuietRun run(env);
  RunContext& ctx = run.ctx();
  const std::string drives = platform::environmentValue(env, platform::kDrivesVariable);
  say(out, std::string("Drives   ") + platform::kDrivesVariable + "=" +
               (drives.empty() ? "(not set)" : check::hostTextForLine(drives)));
  // Lists the map before it is validated, so a reader sees the drives even if the next stage
  // rejects them. A missing directory is only printed here; the code comes from the drive mapping
  // stage.
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::string* dir = platform::driveMap(env).hostDir(letter);
    if (dir == nullptr) continue;
    const bool there = directoryExists(env, Text(std::string(1, letter) + ":\\"));
    say(out, std::string("         ") + letter + ": is " + check::hostTextForLine(*dir) +
                 (there ? "" : "  PROBLEM: not an existing directory"));
  }
  say(out, "         working directory " + platform::fullPath(env, "") +
               (platform::driveMap(env).empty()
                    ? "  (no drive is mapped: DOS paths such as C:\\GECHO\\ cannot be found)"
                    : ""));

  int code = stage(out, "drive mapping",
                   "set NORVASK_DRIVES=C=/path/of/drive/c (entries separated by ';')",
                   [&] { checkDriveMap(env); });
  if (code != 0) return {code};
  // stage() notices failure only as a FatalError, while loadToolConfig reports through a Status,
  // hence the wrapper around it.
  code = stage(out, "SETUP.NV",
               "make it with: norvask-setup make TEXT SETUP.NV, in the working directory or a GE "
               "or PATH directory",
               [&] { endRunOnFailure(loadToolConfig(ctx)); });
  if (code != 0) return {code};
  // GE goes before PATH: with GE=C:\GECHO and PATH=C:\DOS the list is "C:\GECHO;C:\DOS". This
  // search serves only to print where the file lies.
  const std::string list =
      platform::environmentValue(env, "GE") + ";" + platform::environmentValue(env, "PATH");
  say(out, "SETUP.NV " + placeOf(env, searchFileAlong(env, kToolConfigName, list)));
  // Read right after SETUP.NV, as a SCAN reads it.
  if (code = checkNorvaskConfig(env, ctx, out); code != 0) return {code};

  code = stage(
      out, "SETUP.GE",
      "GEcho's directory in SETUP.NV (hostDirectory) must hold it, or PATH or GE must lead to it",
      [&] { loadHostSetupStage(ctx); });
  if (code != 0) return {code};
  say(out, "SETUP.GE " + placeOf(env, ctx.hostSetupFile.name()));
  code = stage(out, "AREAFILE.GE", "it must lie beside SETUP.GE, in GEcho's directory",
               [&] { loadAreaFileStage(ctx); });
  if (code != 0) return {code};
  say(out, "AREAFILE.GE " + placeOf(env, ctx.areaFile.name()) + ", " +
               std::to_string(ctx.areaCount) + " active areas");
  code = stage(out, "AREAFILE.GEX",
               "it must lie beside AREAFILE.GE; GEcho makes it again when it packs its area file",
               [&] { openAreaIndexStage(ctx); });
  if (code != 0) return {code};
  say(out, "AREAFILE.GEX " + placeOf(env, ctx.areaIndexFile.name()));
  loadPendingWorkStage(ctx);
  // These warnings leave the code untouched.
  for (const std::string& problem : ctx.warnings) {
    say(out, "PROBLEM  " + problem);
    say(out, "         the next SCAN sets it aside and keeps what can be read; nothing ends");
  }
  // Finished entries may still be in the list, so they are left out of the count and skipped
  // below: three entries with one done give 2.
  std::size_t undone = 0;
  for (const PendingArea& area : ctx.pendingWork.areas()) undone += area.done() ? 0 : 1;
  if (undone == 0) {
    say(out, "Pending  (nothing)");
  } else {
    say(out, "Pending  " + placeOf(env, ctx.pendingWork.path()) + ": " + std::to_string(undone) +
                 " areas a stopped run left unfinished; the next SCAN finishes them:");
    for (const PendingArea& area : ctx.pendingWork.areas()) {
      if (area.done()) continue;
      // A tag missing from knownTags has no area record yet, so that step is named ahead of the
      // remaining ones.
      say(out, "           " + area.tag.str() + " from " + area.sender.str() +
                   (area.location.empty() ? "" : " at " + area.location.str()) + ": still to do: " +
                   (ctx.knownTags.contains(area.tag) ? "" : "its record, ") + stagesLeftText(area));
    }
  }

  // The bad-echo board, opened as the scan opens it.
  const BaseLocation board = badEchoLocation(ctx);
  const Text boardPath = locationText(board);
  const std::string kind(baseTypeName(ctx.badEchoKind));
  if (boardPath.empty()) {
    say(out, "PROBLEM  bad-echo board: AREAFILE.GE holds no bad-echo area, so its path is empty");
    say(out,
        "         give GEcho a bad-echo area (AreaMgr, the BadEcho board) before Norvask scans");
    // Set rather than returned, so the report, template, log and AreaDef checks below still run.
    code = toInt(ExitCode::kConfig);
  } else {
    const OpenedBase opened =
        openMessageBase(env, board, ctx.config.addresses[0].zone, BaseAccess::kReadOnlyExisting);
    switch (opened.problem) {
      case OpenProblem::kNone: {
        long messages = 0;
        MessageBase& base = *opened.base;
        // Counts by stepping from message to message.
        for (base.seekFirst(1); base.seekFound(); base.seekNext()) ++messages;
        // Read-only: nothing was written that a failed close could lose.
        (void)base.close();
        say(out, "Bad-echo board " + kind + " " + boardPath.str() + ", " +
                     std::to_string(messages) + " messages");
        break;
      }
      case OpenProblem::kHoldsNoMessages:
        say(out, "PROBLEM  bad-echo board " + boardPath.str() + ": the " + kind +
                     " format is not available in this build");
        code = toInt(ExitCode::kBaseOpen);
        break;
      case OpenProblem::kNotThereYet:
        // Not a problem: the code stays 0, so the planning at the end still runs.
        say(out, "Bad-echo board " + kind + " " + boardPath.str() +
                     " does not exist yet; a SCAN makes it empty");
        break;
      case OpenProblem::kOpenFailed:
        say(out, "PROBLEM  bad-echo board " + kind + " " + boardPath.str() + " cannot be opened " +
                     opened.statusText());
        code = toInt(ExitCode::kBaseOpen);
        break;
    }
  }

  // What a SCAN opens or makes, opened as it opens it and with nothing
  // written (the seam refuses every change).
  check::Findings findings(out);
  // Passed on even when 0. From here findings holds the result, and code keeps the board's outcome
  // alone, which decides whether planning runs.
  findings.endsAt(check::ScanPoint::kBoard, code);
  // In the SCAN's order: the report and the announce area are opened before
  // the first area's base is made.
  check::checkReportAndAnnounce(ctx, guard, findings);
  check::checkTemplate(ctx, guard, findings);
  check::checkLog(ctx, guard, findings);
  check::checkPendingRecord(ctx, guard, findings);
  if (check::checkAreaDefFile(ctx, guard, findings)) {
    const Text& defName = ctx.config.areaDefFileName;
    const SortedTextList listed = areaDefTags(env, defName);
    std::vector<std::string> missing;
    // Compared one way only: AreaDef lines for tags GEcho does not know are not mentioned, and
    // missing ones do not change the code.
    for (const Text& tag : ctx.knownTags) {
      if (!listed.contains(tag)) missing.push_back(tag.str());
    }
    if (!missing.empty()) {
      say(out, "         " + std::to_string(missing.size()) +
                   " areas GEcho knows have no AreaDef line:");
      for (const std::string& tag : missing) say(out, "           " + tag);
    }
  }
  // The dry run's planning, once the board can be read.
  if (code == 0) check::checkPlanning(ctx, findings);
  return {findings.code(), findings.notReachedToday()};
}

}  // namespace

// Gives kUsageOrCreated when at least one area would be created, kOk when none would, or the code
// of the fatal error that stopped the run.
int listPending(platform::Env& env, std::FILE* out) {
  QuietRun run(env);
  RunContext& ctx = run.ctx();
  int code = toInt(ExitCode::kOk);
  try {
    startUp(ctx);
    scanBadEcho(ctx);
  } catch (const FatalError& e) {
    code = toInt(e.code());
    // Lines gathered before the failure are still printed, ahead of its cause.
    for (const std::string& line : ctx.pending) say(out, line);
    say(out, std::string("A SCAN would end with exit code ") + std::to_string(code) + ": " +
                 e.diagnostic());
    return code;
  }
  for (const std::string& line : ctx.pending) say(out, line);
  if (!ctx.createdAreas.empty()) code = toInt(ExitCode::kUsageOrCreated);
  // The two lists are separate: lines in pending with no area to create give "0 areas would be
  // created." and kOk.
  say(out, ctx.pending.empty()
               ? "The bad-echo board holds no AREA: line."
               : std::to_string(ctx.createdAreas.size()) + " areas would be created.");
  return code;
}

}  // namespace norvask
