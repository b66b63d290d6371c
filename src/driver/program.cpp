#include "driver/program.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "autocreate/area_defs.h"
#include "autocreate/area_plan.h"
#include "autocreate/scan.h"
#include "fileio/dos_file.h"
#include "host/area_file.h"
#include "host/host_setup.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dos_error.h"
#include "platform/dos_fs.h"
#include "platform/environment.h"
#include "run/norvask_config.h"
#include "run/pending_work.h"
#include "run/tool_config.h"
#include "run/version.h"
#include "util/text.h"
#include "util/text_utils.h"

namespace norvask {
namespace {

constexpr uint8_t kAttrLightGrey = 7;
constexpr uint8_t kAttrYellow = 14;

// The banner keeps its trailing blank; byte 254 is the square of code page 437.
constexpr const char* kBannerTail = " \xFE Quelbrin \xFE ";

// Each usage text ends with line feed, then carriage return.
constexpr const char* kUsageLines[] = {
    "Usage:\n\r",
    "   Norvask.Exe <Commands> [Switches]\n\r",
    "Commands:\n\r",
    "   Scan          Scan BadEcho board and autocreate unknown areas\n\r",
};

// The usage screen ends the run with exit code 1 through the same path as
// every other end, without being taken for a fatal error.
struct UsageShown {};

void showBanner(RunContext& ctx) {
  ctx.console.clearScreen(kAttrLightGrey);
  ctx.console.writeAt(1, 1, kAttrYellow, (Text(kVersionText) + kBannerTail).view());
  ctx.console.moveCursor(1, 4);
}

void showUsage(RunContext& ctx) {
  for (const char* line : kUsageLines) ctx.console.writeAtCursor(line);
}

}  // namespace

// Every entry of NORVASK_DRIVES must be read: a drive that silently goes
// missing would only show later as "drive C: is not mapped".
void checkDriveMap(platform::Env& env) {
  const std::vector<std::string>& problems = platform::driveMap(env).problems();
  if (problems.empty()) return;
  fatalExit(ExitCode::kConfig,
            std::string(platform::kDrivesVariable) + " entry \"" + problems.front() +
                "\" cannot be read: write LETTER=/absolute/host/directory, each drive once, "
                "entries separated by ';' (" +
                platform::kDrivesVariable + "=" +
                platform::environmentValue(env, platform::kDrivesVariable) + ")");
}

namespace {

// The words that answer before any file is looked for.
bool isHelpWord(const std::string& word) {
  return word == "--help" || word == "-h" || word == "-?";
}

bool isDryRunWord(const std::string& word) { return word == "--dry-run" || word == "-n"; }

// A word of the Linux form that Norvask does not know: no DOS word begins
// with "--", so it can only be a mistyped or unsupported option.
const std::string* unknownOption(const std::vector<std::string>& args) {
  for (const std::string& word : args) {
    if (word.starts_with("--") && !isHelpWord(word) && word != "--version" && !isDryRunWord(word))
      return &word;
  }
  return nullptr;
}

constexpr const char* kHelpText =
    "Usage: norvask [OPTION] COMMAND...\n"
    "Scans GEcho's bad-echo board and creates every unknown area an allowed node\n"
    "sent.\n"
    "\n"
    "Commands:\n"
    "  SCAN            scan the bad-echo board and create the new areas\n"
    "  -TOSS           accepted; changes nothing (other words are only logged;\n"
    "                  the words are read in any case)\n"
    "\n"
    "Options:\n"
    "  -n, --dry-run   scan as SCAN would, write nothing, list what it would do\n"
    "  -h, --help      show this help\n"
    "      --version   show the version\n"
    "\n"
    "Environment:\n"
    "  NORVASK_DRIVES  DOS drives and their host directories, e.g. C=/srv/fido/c\n"
    "  GE, PATH        directories searched for SETUP.NV and GEcho's files\n"
    "  NO_COLOR        no screen clearing or colours on a terminal\n"
    "\n"
    "Files: SETUP.NV (Norvask's configuration), NORVASK.CFG beside it (optional:\n"
    "echo lists, tags to refuse, a cap on new areas, the Origin line), GEcho's\n"
    "SETUP.GE, AREAFILE.GE and AREAFILE.GEX, the log and the AreaDef file SETUP.NV\n"
    "names, NORVASK.PND (the record of pending work, beside the log).\n"
    "\n"
    "Exit codes: 0 nothing created, 1 areas created (or the usage shown), 2 an\n"
    "unknown option, 200 configuration, 201 a message base cannot be opened,\n"
    "202 a limit, 203 memory, 204 a write failed, 205 no unique base name.\n"
    "\n"
    "norvask-setup check looks at the system as a SCAN would; norvask-setup\n"
    "pending lists what a SCAN would do. See norvask(1) and norvask-setup(1).\n";

// What a sysop does about a fatal end of each code: it follows the cause on
// standard error. norvask-setup check looks at everything a start-up reads
// and says how to mend what it finds wrong.
std::string_view adviceFor(int exitCode) {
  switch (static_cast<ExitCode>(exitCode)) {
    case ExitCode::kConfig:
      return "run norvask-setup check: it shows where each file is looked for and how to mend "
             "what is wrong";
    case ExitCode::kBaseOpen:
      return "mend the message base or its path (norvask-setup check opens them as a SCAN "
             "does), then run again";
    case ExitCode::kLimit:
      return "remove areas GEcho no longer uses, or give the area template of SETUP.NV another "
             "base type, then run again";
    case ExitCode::kMemory:
      return "free memory or raise the memory limit, then run again";
    case ExitCode::kWriteFailed:
      return "free disk space or mend the permissions, then run again: the next run finishes "
             "the areas this one began";
    case ExitCode::kNoUniqueName:
      return "remove stale files from the area template's directory or give the template "
             "another path, then run again";
    default:
      return {};
  }
}

// The one line a fatal end writes to standard error: the cause, then what
// to do, unless the cause says that already (every advice of the program
// says when to run again or which norvask-setup command helps).
std::string fatalLine(int exitCode, std::string_view diagnostic) {
  // A diagnostic may quote a file's line or a tag: nothing of it may act
  // on a terminal.
  std::string line = "norvask: " + platform::withoutControlCharacters(diagnostic);
  const std::string_view advice = adviceFor(exitCode);
  const bool advised = diagnostic.find("run again") != std::string_view::npos ||
                       diagnostic.find("norvask-setup") != std::string_view::npos;
  if (!advice.empty() && !advised) line += "; " + std::string(advice);
  return line + "\n";
}

// The console names what a run created, as far as one readable line
// holds: "Created 3 new areas: FIDODEV, LINUX.GER, OS2.GER"; the tags that
// do not fit are counted ("..., ... and 4 more"). The first tag is always
// named, however long.
constexpr std::size_t kCreatedLineWidth = 79;

std::string createdAreasLine(const SortedTextList& created) {
  const std::size_t total = created.size();
  std::string line =
      "Created " + std::to_string(total) + (total == 1 ? " new area: " : " new areas: ");
  const auto more = [](std::size_t left) {
    return left == 0 ? std::string() : ", ... and " + std::to_string(left) + " more";
  };
  std::size_t named = 0;
  for (const Text& entry : created) {
    const std::string tag = splitCreatedAreaEntry(entry).tag.str();
    const std::string next = (named == 0 ? "" : ", ") + tag;
    if (named > 0 && line.size() + next.size() + more(total - named - 1).size() > kCreatedLineWidth)
      break;
    line += next;
    ++named;
  }
  return line + more(total - named);
}

// What a dry run found, one line a tag, then the count.
void showDryRun(RunContext& ctx) {
  for (const std::string& line : ctx.pending)
    ctx.console.consoleLine(platform::withoutControlCharacters(line));
  ctx.console.consoleLine(std::to_string(ctx.createdAreas.size()) +
                          " areas would be created; nothing was written.");
}

}  // namespace

Text elapsedText(uint32_t ticks) {
  const uint32_t total = platform::ticksToSeconds(ticks);
  const uint32_t hours = total / 3600;
  const uint32_t minutes = total % 3600 / 60;
  const uint32_t seconds = total % 60;
  const auto field = [](uint32_t v) { return padZero(v > 99 ? 100 : static_cast<uint16_t>(v), 2); };
  return field(hours) + ":" + field(minutes) + ":" + field(seconds);
}

void parseCommandLine(RunContext& ctx) {
  ctx.log.logBegin(4, "Command-line: '");
  Text line;
  for (std::size_t i = 0; i < ctx.args.size(); ++i) {
    const Text word = upperCase(Text(ctx.args[i]));
    if (word == "SCAN") ctx.scanRequested = true;
    if (word == "-TOSS") ctx.tossRequested = true;
    line += word;
    if (i + 1 < ctx.args.size()) line += ' ';
  }
  ctx.log.logAppend(line + "'\r\n");
  ctx.console.consoleLine(("Command-line: '" + line + "'\r\n").view());
}

void loadHostSetupStage(RunContext& ctx) {
  endRunOnFailure(loadHostSetup(ctx, hostSearchList(ctx.env, ctx.config.hostDirectory)));
}

void loadAreaFileStage(RunContext& ctx) {
  endRunOnFailure(loadAreaFile(ctx, hostSearchList(ctx.env, ctx.config.hostDirectory),
                               ctx.config.announceArea.areaNumber));
  // The boards of Hudson areas are taken; the announce area is the record
  // of its number.
  ctx.config.excludedBoards |= ctx.hudsonBoardsInUse;
  if (ctx.announceAreaFound) ctx.config.announceArea = ctx.announceArea;
}

void openAreaIndexStage(RunContext& ctx) {
  endRunOnFailure(openAreaIndex(ctx, hostSearchList(ctx.env, ctx.config.hostDirectory)));
  // Records an earlier run appended without their index entry get it now.
  // GEcho takes no index of more than 6500 entries: those that would pass
  // it are left out, and said so.
  std::vector<Text> repaired;
  std::vector<Text> left;
  endRunOnFailure(repairAreaIndex(ctx, repaired, left));
  const Text indexName(ctx.areaIndexFile.name());
  for (const Text& tag : repaired) {
    ctx.log.logLine(3, "Added the missing " + indexName + " entry of area " + tag);
  }
  for (const Text& tag : left) {
    ctx.log.logLine(1, "Did not add the missing " + indexName + " entry of area " + tag +
                           ": the index is full (6500 entries)");
  }
}

// Runs take turns (the run lock of AREAFILE.GE is held by now), so what the
// record of pending work holds belongs to runs that have ended: their
// temporary files go, and the scan finishes their areas.
void loadPendingWorkStage(RunContext& ctx) {
  const Text beside = ctx.config.logFileName.empty() ? ctx.toolConfigPath : ctx.config.logFileName;
  for (const std::string& problem : ctx.pendingWork.load(pendingWorkPath(beside), !ctx.dryRun)) {
    ctx.log.logLine(0, Text(problem));
    ctx.warnings.push_back(problem);
  }
  if (ctx.dryRun) return;
  if (const int removed = ctx.pendingWork.removeTempFiles(); removed > 0) {
    ctx.log.logLine(
        3, "Removed " + Text(std::to_string(removed)) + " temporary file(s) a stopped run left");
  }
  ctx.env.setTempFileNotes(&ctx.pendingWork);
}

void startUp(RunContext& ctx) {
  ctx.createdAreas.clear();

  checkDriveMap(ctx.env);
  endRunOnFailure(loadToolConfig(ctx));

  showBanner(ctx);
  // Options alone ("norvask -n") give no command either.
  if (std::all_of(ctx.args.begin(), ctx.args.end(), isDryRunWord)) {
    showUsage(ctx);
    throw UsageShown{};
  }
  // The log first, so that a fatal end from here on is in it (a mailer's
  // event throws standard error away). NORVASK.CFG and its echo lists are
  // read whole before any other file is opened for writing: a mistake in
  // them changes nothing but the log.
  if (!ctx.dryRun) ctx.log.openLog(ctx.config.logFileName, longDateText(ctx.config, ctx.log.now()));
  endRunOnFailure(loadNorvaskConfig(ctx));
  if (!ctx.dryRun) openAreaDefFile(ctx);
  loadHostSetupStage(ctx);
  loadAreaFileStage(ctx);
  openAreaIndexStage(ctx);
  loadPendingWorkStage(ctx);

  parseCommandLine(ctx);
}

int exitSummary(RunContext& ctx, int exitCode, std::string_view diagnostic) {
  if (exitCode > 1 && !diagnostic.empty())
    std::fputs(fatalLine(exitCode, diagnostic).c_str(), stderr);
  for (const std::string& warning : ctx.warnings)
    std::fprintf(stderr, "norvask: %s\n", platform::withoutControlCharacters(warning).c_str());
  if (exitCode > 1 && !diagnostic.empty()) ctx.log.logLine(0, Text(diagnostic));
  if (exitCode > 1) ctx.log.logLine(0, "Fatal error (" + Text(std::to_string(exitCode)) + ")");

  // The record of pending work goes once nothing is left to do; it is
  // closed before the run lock goes with AREAFILE.GE.
  if (!ctx.dryRun) {
    ctx.env.setTempFileNotes(nullptr);
    if (const uint16_t error = ctx.pendingWork.removeWhenDone(); error != 0) {
      const std::string why = "the finished record of pending work " +
                              ctx.pendingWork.path().str() + " cannot be removed (" +
                              platform::dosErrorText(error) + ")";
      ctx.log.logLine(0, Text(why));
      std::fprintf(stderr, "norvask: %s\n", why.c_str());
    }
  }

  // Errors from closing (also of files never opened) are ignored.
  if (ctx.areaDefOpen) closeFile(ctx.areaDefFile);
  ctx.areaDefOpen = false;
  closeFile(ctx.hostSetupFile);
  closeFile(ctx.areaFile);
  closeFile(ctx.areaIndexFile);

  ctx.log.logLine(2, "Created new areas: " + Text(std::to_string(ctx.createdAreas.size())));
  if (!ctx.createdAreas.empty() && exitCode == 0) exitCode = toInt(ExitCode::kUsageOrCreated);

  const Text summary = "Active: " + elapsedText(platform::tickCount(ctx.env) - ctx.startTicks);
  ctx.log.logLine(4, summary + "\r");
  // A dry run has said what it would create.
  if (!ctx.createdAreas.empty() && !ctx.dryRun)
    ctx.console.consoleLine(createdAreasLine(ctx.createdAreas));
  ctx.console.write("\r\n");
  ctx.console.consoleLine(summary.view());

  ctx.createdAreas.clear();
  ctx.log.closeLog();
  if (!ctx.log.failure().empty()) std::fprintf(stderr, "norvask: %s\n", ctx.log.failure().c_str());
  std::fflush(stdout);
  return exitCode;
}

int runProgram(RunContext& ctx) {
  ctx.startTicks = platform::tickCount(ctx.env);
  int code = toInt(ExitCode::kOk);
  std::string diagnostic;
  try {
    startUp(ctx);
    if (ctx.scanRequested) scanBadEcho(ctx);
    if (ctx.scanRequested && ctx.dryRun) showDryRun(ctx);
  } catch (const UsageShown&) {
    code = toInt(ExitCode::kUsageOrCreated);
  } catch (const FatalError& e) {
    code = toInt(e.code());
    diagnostic = e.diagnostic();
  } catch (const std::bad_alloc&) {
    code = toInt(ExitCode::kMemory);
    diagnostic = "out of memory";
  }
  return exitSummary(ctx, code, diagnostic);
}

int runProgram(const std::vector<std::string>& args, platform::SystemCalls& calls) {
  platform::Env env(calls);
  platform::Console& console = env.console();
  if (args.size() == 1 && (isHelpWord(args[0]) || args[0] == "--version")) {
    if (args[0] == "--version") {
      console.consoleLine(kVersionText);
    } else {
      console.write(kHelpText);
    }
    std::fflush(stdout);
    return toInt(ExitCode::kOk);
  }
  // Refused before anything is read or written.
  if (const std::string* option = unknownOption(args); option != nullptr) {
    std::fprintf(stderr, "norvask: unknown option %s (norvask --help lists the options)\n",
                 option->c_str());
    return kUnknownOptionExit;
  }
  RunContext ctx(env, args);
  for (const std::string& word : args) {
    if (isDryRunWord(word)) {
      ctx.dryRun = true;
      ctx.readOnly = true;
    }
  }
  return runProgram(ctx);
}

}  // namespace norvask
