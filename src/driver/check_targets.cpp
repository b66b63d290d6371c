/*
 * Probes each target a SCAN writes to and prints a plain line or a PROBLEM with a hint. The checks
 * share one pattern: guard.forget(), then a SCAN function run through ctx.env, then
 * guard.refused(), which separates a creation that would have worked from a real failure. That
 * works only while ctx.env sends its system calls through the same guard. Findings collects the
 * exit codes by ScanPoint, so the order of the checks does not decide which point's code wins.
 * checkPlanning() alone leaves its changes in ctx; the announce check restores the area number it
 * alters.
 */
#include "driver/check_targets.h"

#include <cerrno>
#include <string>

#include "autocreate/report.h"
#include "autocreate/scan.h"
#include "fileio/append_file.h"
#include "fileio/dos_file.h"
#include "fileio/file_helpers.h"
#include "msgbase/base_factory.h"
#include "msgbase/base_type.h"
#include "platform/console.h"
#include "platform/dos_error.h"
#include "platform/dos_fs.h"
#include "platform/dos_path.h"
#include "run/exit_code.h"
#include "util/text_utils.h"

namespace norvask::check {

// ---- The seam ------------------------------------------------------------------

int WriteRefusingCalls::refuse(const std::string& path) {
  if (refused_.empty()) refused_ = path;
  // The caller sees the same error as on a disk that really is read-only, so only refused() tells
  // the two apart.
  return EROFS;
}

int WriteRefusingCalls::refuseNewEntry(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  // "a" gives ".", "/a" gives "/", and "/srv/fido" gives "/srv".
  const std::string parent =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  platform::FileStatus status;
  // These three failures return without a note, so refused() stays empty and the caller reports
  // them as real errors.
  if (const int err = stat(parent, status); err != 0) return err;
  if (status.kind != platform::FileKind::kDirectory) return ENOTDIR;
  if (const int err = writeAccess(parent, true); err != 0) return err;
  return refuse(path);
}

int WriteRefusingCalls::open(const std::string& path, const platform::OpenOptions& options,
                             int& fd) {
  int err = 0;
  if (!options.create && !options.truncate) {
    // Reading, or an existing file opened for writing: nothing changes.
    err = ForwardingSystemCalls::open(path, options, fd);
  } else if (platform::FileStatus status; stat(path, status) == 0) {
    // An exclusive creation fails on an entry that is already there, so nothing is opened and
    // nothing is noted.
    if (options.exclusive) return EEXIST;
    // Opening the existing file without create and truncate brings out the real permission errors
    // and leaves its contents alone.
    platform::OpenOptions existing = options;
    existing.create = false;
    existing.truncate = false;
    err = ForwardingSystemCalls::open(path, existing, fd);
    // The open worked, so the truncation would have gone through and counts as a refused change.
    // The descriptor never entered openPaths_, hence the base class's close.
    if (err == 0 && options.truncate) {
      (void)ForwardingSystemCalls::close(fd);
      return refuse(path);
    }
  } else if (const int missing = lstat(path, status); missing != ENOENT) {
    // A dangling link or an entry that cannot be looked at.
    return missing == 0 ? refuse(path) : missing;
  } else {
    // Reached only when lstat() answers ENOENT, so the name is free and the parent directory
    // decides.
    return refuseNewEntry(path);
  }
  // Kept so that a later pwrite() or ftruncate(), which gets only a descriptor, can name the file
  // it was refused on.
  if (err == 0) openPaths_[fd] = path;
  return err;
}

int WriteRefusingCalls::openAt(int directoryFd, const std::string& name,
                               const platform::OpenOptions& options, int& fd) {
  // The name is relative to directoryFd, so refuseNewEntry(), which looks up the parent by path,
  // cannot be used; the bare name is what gets noted.
  if (options.create || options.truncate) return refuse(name);
  const int err = ForwardingSystemCalls::openAt(directoryFd, name, options, fd);
  if (err == 0) openPaths_[fd] = name;
  return err;
}

int WriteRefusingCalls::close(int fd) {
  // A closed number may be handed out again, so its path must not outlive it. Erasing a number
  // that was never recorded does nothing.
  openPaths_.erase(fd);
  return ForwardingSystemCalls::close(fd);
}

int WriteRefusingCalls::pwrite(int fd, const void*, size_t, int64_t, size_t&) {
  const auto it = openPaths_.find(fd);
  // The placeholder matters: refused() must not be empty after a refusal, or callers would take it
  // for a real failure.
  return refuse(it == openPaths_.end() ? "(an open file)" : it->second);
}

int WriteRefusingCalls::ftruncate(int fd, int64_t) {
  const auto it = openPaths_.find(fd);
  return refuse(it == openPaths_.end() ? "(an open file)" : it->second);
}

int WriteRefusingCalls::makeDirectory(const std::string& path) {
  platform::FileStatus status;
  // lstat() rather than stat(), so a dangling link counts as an entry in the way, as it does for
  // mkdir.
  if (const int err = lstat(path, status); err != ENOENT) return err == 0 ? EEXIST : err;
  return refuseNewEntry(path);
}

// The new name is noted, not the old one; neither path is looked at first.
int WriteRefusingCalls::rename(const std::string&, const std::string& to) { return refuse(to); }

int WriteRefusingCalls::unlink(const std::string& path) { return refuse(path); }

// ---- The findings ----------------------------------------------------------------

void say(std::FILE* out, const std::string& text) {
  // Tags, lines and names may come from outside.
  const std::string utf8 = platform::cp437ToUtf8(platform::withoutControlCharacters(text));
  // The text is passed as an argument, not as the format, so a '%' in a tag or path prints as it
  // stands.
  std::fprintf(out, "%s\n", utf8.c_str());
}

void Findings::problem(const std::string& what, const std::string& hint, ScanPoint at, int code) {
  say("PROBLEM  " + what);
  if (!hint.empty()) say("         " + hint);
  // With code 0 the problem is shown but the point's slot does not change, so code() is
  // unaffected.
  endsAt(at, code);
}

void Findings::endsAt(ScanPoint at, int code) {
  int& kept = codes_[static_cast<int>(at)];
  // The first code other than 0 stays: 201 and then 204 at the same point keeps 201.
  if (kept == 0) kept = code;
}

int Findings::code() const {
  // The slots follow the order of ScanPoint, which must therefore stay the order of a SCAN. A 204
  // at kFirstArea found first still gives way to a 200 at kStartUp found later.
  for (const int code : codes_) {
    if (code != 0) return code;
  }
  return 0;
}

bool Findings::notReachedToday() const {
  for (int at = 0; at < static_cast<int>(ScanPoint::kCount); ++at) {
    if (codes_[at] != 0 && at != static_cast<int>(ScanPoint::kFirstArea)) return false;
  }
  // With no area planned, a lone 204 at kFirstArea answers true; a 200 at kStartUp beside it has
  // already answered false above. Without any code the answer is false, as there is nothing to
  // hold back.
  return noAreaPlanned_ && code() != 0;
}

namespace {

std::string accessText(uint16_t error) {
  // Access denied covers more than one cause, so the text names both; other errors get their plain
  // text.
  return platform::dosErrorText(error) +
         (error == platform::kDosAccessDenied
              ? ": the file system is read-only or the directory is not writable"
              : "");
}

}  // namespace

std::string placeOf(platform::Env& env, const Text& dosPath) {
  // A directory is looked up without its '\', so that a file in its place
  // still shows where it is.
  const platform::ResolvedPath r = platform::resolvePath(env, withoutEndSeparators(dosPath).view());
  if (r.error != 0 || r.hostPath.empty()) return dosPath.str();
  return dosPath.str() + " (host " + hostTextForLine(r.hostPath) + ")";
}

std::string hostTextForLine(const std::string& hostText) {
  return platform::utf8ToCp437(hostText).value_or(hostText);
}

namespace {

// The 201 is spelled out here while the findings take their code from the exception, so the two
// must be kept in agreement.
constexpr const char* kEndsAtFirstArea = "a SCAN ends with 201 before it makes the first new area";

// What opening a file for appending as a SCAN does would come to.
struct AppendProbe {
  bool exists = false;  // the file is there
  bool opens = false;   // it opens (exists) or may be made (does not)
  uint16_t error = 0;   // why not
  std::string why;      // and what is wrong with its path, if anything
};

AppendProbe probeAppend(platform::Env& env, WriteRefusingCalls& guard, const Text& name) {
  AppendProbe probe;
  probe.exists = fileExists(env, name);
  // Cleared right before the open, so that a noted refusal belongs to this file and not to an
  // earlier check.
  guard.forget();
  DosFile file;
  probe.error = openForAppend(env, file, name);
  if (file.isOpen()) closeFile(file);
  // A refused creation counts as success although error is then set, so callers must look at opens
  // before they use error.
  probe.opens = probe.error == 0 || !guard.refused().empty();
  if (probe.opens) return probe;
  // The path resolves to something that is neither a regular file nor the NUL device, so a
  // directory holds the name.
  if (const platform::ResolvedPath r = platform::resolvePath(env, name.view());
      r.error == 0 && r.exists && !r.regularFile && !r.nulDevice) {
    probe.why = "a directory of that name is in the way";
  } else {
    probe.why = explainPathProblem(env, name);
  }
  return probe;
}

std::string appendProblem(platform::Env& env, const Text& name, const AppendProbe& probe) {
  return placeOf(env, name) + ": cannot be " + (probe.exists ? "opened" : "made") +
         " for appending (" + platform::dosErrorText(probe.error) + ")" +
         (probe.why.empty() ? "" : ": " + probe.why);
}

}  // namespace

// ---- The targets -----------------------------------------------------------------

void checkTemplate(RunContext& ctx, WriteRefusingCalls& guard, Findings& findings) {
  platform::Env& env = ctx.env;
  const AreaRecord& tpl = ctx.config.areaTemplate;
  const std::string kind(baseTypeName(tpl.baseType));
  if (tpl.baseType == baseTypeNumber(BaseType::kHudson)) {
    const Text& dir = ctx.hostSetup.hudsonDirectory;
    const std::string line =
        "Template Hudson from board " + std::to_string(tpl.areaNumber) + " in " + placeOf(env, dir);
    // The base holds every board; the template's first one is asked for.
    const uint16_t board =
        tpl.areaNumber >= 1 && tpl.areaNumber <= kLastHudsonBoard ? tpl.areaNumber : 1;
    guard.forget();
    // Asking for write access makes the open try to create missing files, which the guard refuses
    // and notes.
    OpenedBase opened = openMessageBase(env, {BaseType::kHudson, Text(), board, dir},
                                        ctx.config.addresses[0].zone, BaseAccess::kReadWrite);
    if (opened.problem == OpenProblem::kNone) {
      // Nothing was written: a failed close loses nothing.
      (void)opened.base->close();
      findings.say(line);
    } else if (!guard.refused().empty()) {
      // Tested only after a failed open: a noted refusal means the failure came from the guard,
      // not from the disk.
      findings.say(line + "  (its files do not exist yet: opening it makes them)");
    } else {
      // Code 0, because the SCAN itself goes on; it is the later tossing that needs this base.
      findings.problem(
          "template Hudson base in " + placeOf(env, dir) + ": cannot be opened " +
              opened.statusText(),
          "GEcho tosses the new areas' mail into it: GEcho's Hudson directory (SETUP.GE) must "
          "exist and be writable",
          ScanPoint::kFirstArea, 0);
    }
    return;
  }
  // A type other than Hudson, JAM and *.MSG gets no check; its path is shown as configured,
  // without a host path.
  if (tpl.baseType != baseTypeNumber(BaseType::kJam) &&
      tpl.baseType != baseTypeNumber(BaseType::kFido)) {
    findings.say("Template " + kind + " " + tpl.path.str());
    return;
  }
  const std::string line = "Template " + kind + " " + placeOf(env, tpl.path);
  // Without the end separator a file standing in the directory's place still resolves, so
  // r.regularFile can catch it below.
  const Text dir = withoutEndSeparators(tpl.path);
  const platform::ResolvedPath r = platform::resolvePath(env, dir.view());
  std::string why;
  if (r.error == 0 && r.exists && !r.nulDevice) {
    if (r.regularFile) {
      why = "a file of that name is in the way";
    } else if (const uint16_t error = platform::writeAccess(env, dir.view()); error != 0) {
      why = "new bases cannot be made in it (" + accessText(error) + ")";
    }
  } else {
    // Made as the SCAN makes it; the seam says whether the first missing
    // directory could be made.
    guard.forget();
    const uint16_t error = makePath(env, tpl.path);
    // Looked at before the error, since makePath() fails under the guard even where a SCAN would
    // succeed.
    if (!guard.refused().empty()) {
      findings.say(line + "  (does not exist yet: the first new area makes it)");
      return;
    }
    const std::string path = explainPathProblem(env, tpl.path);
    why = "it cannot be made (" + accessText(error) + ")" + (path.empty() ? "" : ": " + path);
  }
  // Only an existing directory that may be written leaves why empty; the branch for a missing one
  // returns or fills it.
  if (why.empty()) {
    findings.say(line);
    return;
  }
  findings.problem("template " + kind + " " + placeOf(env, tpl.path) + ": " + why,
                   "make the directory, writable by the user Norvask runs as, or change the "
                   "template's path; a SCAN ends with 204 when it makes the first new area",
                   ScanPoint::kFirstArea, toInt(ExitCode::kWriteFailed));
}

void checkReportAndAnnounce(RunContext& ctx, WriteRefusingCalls& guard, Findings& findings) {
  platform::Env& env = ctx.env;
  const Text dir = reportDirectory(ctx);
  AreaRecord& announce = ctx.config.announceArea;
  const uint16_t number = announce.areaNumber;
  // The report's directory alone first, so that each is named.
  bool reportOpens = false;
  // Number 0 means no announce area, so a failure of this first call belongs to the report's
  // directory.
  announce.areaNumber = 0;
  try {
    checkReportTargets(ctx);
    reportOpens = true;
  } catch (const FatalError& e) {
    findings.problem("report directory " + placeOf(env, dir) + ": " + e.diagnostic(),
                     std::string("make it, writable by the user Norvask runs as, or set "
                                 "reportDirectory in SETUP.NV (empty: GEcho's "
                                 "netmail directory); ") +
                         kEndsAtFirstArea,
                     ScanPoint::kFirstArea, toInt(e.code()));
  }
  // Needed after success and failure alike: the second checkReportTargets() reads the number from
  // the context, and a return before this line would leave the announce area switched off.
  announce.areaNumber = number;
  if (reportOpens) findings.say("Report   " + placeOf(env, dir));

  if (number == 0) {
    findings.say("Announce (none)");
    return;
  }
  const bool hudson = announce.baseType == baseTypeNumber(BaseType::kHudson);
  // A Hudson area has no path of its own here; its base lies in the shared Hudson directory.
  const Text& where = hudson ? ctx.hostSetup.hudsonDirectory : announce.path;
  const std::string label =
      "Announce area number " + std::to_string(number) + " " + announce.tag.str() + " (" +
      std::string(baseTypeName(announce.baseType)) + ") at " + placeOf(env, where);
  // No return and no exit code: the SCAN posts by SETUP.NV's own record, so the base is still
  // checked below.
  if (!ctx.announceAreaFound) {
    findings.problem(
        "announce area number " + std::to_string(number) + ": GEcho has no area of that number",
        "give SETUP.NV the number of an area in AREAFILE.GE; a SCAN posts in the "
        "base SETUP.NV's own announce record names",
        ScanPoint::kFirstArea, 0);
  }
  // A second call would fail at the same directory again, and the announce area would be blamed
  // for it.
  if (!reportOpens) {
    findings.say(label + "  (not opened: a SCAN stops at the report directory before it)");
    return;
  }
  guard.forget();
  try {
    // The report's directory has already passed, so a failure now is put down to the announce
    // base.
    checkReportTargets(ctx);
  } catch (const FatalError& e) {
    if (!guard.refused().empty()) {
      findings.say(label + "  (its base does not exist yet: a SCAN makes it)");
    } else {
      findings.problem("announce area " + announce.tag.str() + " at " + placeOf(env, where) + ": " +
                           e.diagnostic(),
                       std::string("make its base (GEcho makes it when it tosses mail into the "
                                   "area), or set the announce area to 0 in SETUP.NV; ") +
                           kEndsAtFirstArea,
                       ScanPoint::kFirstArea, toInt(e.code()));
    }
    return;
  }
  findings.say(label);
}

void checkLog(RunContext& ctx, WriteRefusingCalls& guard, Findings& findings) {
  platform::Env& env = ctx.env;
  const Text& name = ctx.config.logFileName;
  if (name.empty()) {
    findings.say("Log      (none)");
    return;
  }
  const AppendProbe probe = probeAppend(env, guard, name);
  if (probe.opens) {
    findings.say("Log      " + placeOf(env, name) +
                 (probe.exists ? "" : "  (does not exist yet: the next SCAN makes it)"));
    return;
  }
  // Code 0, since a SCAN carries on without its log; the problem is shown but never sets the exit
  // code.
  findings.problem("log " + appendProblem(env, name, probe),
                   "a SCAN runs without its log and says so on standard error at its end; make "
                   "the file (or its directory) writable, or change logFileName in SETUP.NV",
                   ScanPoint::kStartUp, 0);
}

void checkPendingRecord(RunContext& ctx, WriteRefusingCalls& guard, Findings& findings) {
  const Text& name = ctx.pendingWork.path();
  const AppendProbe probe = probeAppend(ctx.env, guard, name);
  // Success prints nothing; this record shows up in the output only when it is a problem.
  if (probe.opens) return;
  findings.problem("record of pending work " + appendProblem(ctx.env, name, probe),
                   "a SCAN notes each new area there before it makes anything, and ends with 204 "
                   "at the first new area; make the log's directory (or SETUP.NV's, when there "
                   "is no log) writable",
                   ScanPoint::kFirstArea, toInt(ExitCode::kWriteFailed));
}

bool checkAreaDefFile(RunContext& ctx, WriteRefusingCalls& guard, Findings& findings) {
  platform::Env& env = ctx.env;
  const Text& name = ctx.config.areaDefFileName;
  if (name.empty()) {
    findings.say("AreaDef  (none)");
    return false;
  }
  const AppendProbe probe = probeAppend(env, guard, name);
  if (probe.opens) {
    findings.say("AreaDef  " + placeOf(env, name) +
                 (probe.exists ? "" : "  (does not exist yet: the next SCAN makes it)"));
    return probe.exists;
  }
  findings.problem("AreaDef file " + appendProblem(env, name, probe),
                   "a SCAN opens it at start-up and ends with 200; make the file (or its "
                   "directory) writable, or change areaDefFileName in SETUP.NV",
                   ScanPoint::kStartUp, toInt(ExitCode::kConfig));
  // Can be true even after a problem: a file that cannot be opened for appending may still be
  // readable.
  return probe.exists;
}

void checkPlanning(RunContext& ctx, Findings& findings) {
  try {
    scanBadEcho(ctx);
  } catch (const FatalError& e) {
    // Areas planned before the failure put it at kLaterPlanning, behind kFirstArea. With two areas
    // planned and the third tag failing, a code already found for the first area wins, because a
    // SCAN would stop there sooner.
    findings.problem(std::string("planning: ") + e.diagnostic(),
                     "norvask-setup pending lists the tags up to this one; a SCAN ends there "
                     "with " +
                         std::to_string(toInt(e.code())),
                     ctx.createdAreas.empty() ? ScanPoint::kPlanning : ScanPoint::kLaterPlanning,
                     toInt(e.code()));
    return;
  }
  findings.say("Plan     " +
               (ctx.createdAreas.empty()
                    ? std::string("no area would be created")
                    : std::to_string(ctx.createdAreas.size()) +
                          " areas would be created (norvask-setup pending lists them)"));
  // Set only after a scan that ran to its end; one that threw has returned above, so its empty
  // list is not taken for a quiet board.
  if (ctx.createdAreas.empty()) findings.noAreaPlanned();
}

}  // namespace norvask::check
