// The part of `norvask-setup check` that opens what a SCAN will open or
// make (the template's directory or base, the report's directory, the
// announce area, the log and the AreaDef file) without writing anything.
//
// The check runs over a seam that passes every call that reads (an open of
// an existing file for writing included: it writes nothing) and refuses
// every call that would change the disk. Before it refuses the creation of
// a file or a directory it asks the kernel whether the creation would be
// allowed (the entry is not there, its directory is one and may be
// written) and answers as the kernel would when it would not; a creation
// that would be allowed is refused and noted. So the SCAN's own functions
// (checkReportTargets, openForAppend, makePath, opening a base) run
// unchanged in the check, and a refusal the seam noted means "the SCAN
// makes it here".
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include "platform/env.h"
#include "platform/system_calls.h"
#include "run/run_context.h"
#include "util/text.h"

namespace norvask::check {

class WriteRefusingCalls final : public platform::ForwardingSystemCalls {
 public:
  explicit WriteRefusingCalls(platform::SystemCalls& target) : ForwardingSystemCalls(target) {}

  // The host path of the first change refused since forget(); empty when
  // none was.
  const std::string& refused() const { return refused_; }
  void forget() { refused_.clear(); }

  int open(const std::string& path, const platform::OpenOptions& options, int& fd) override;
  int openAt(int directoryFd, const std::string& name, const platform::OpenOptions& options,
             int& fd) override;
  int close(int fd) override;
  int pwrite(int fd, const void* buffer, size_t count, int64_t offset, size_t& done) override;
  int ftruncate(int fd, int64_t size) override;
  int makeDirectory(const std::string& path) override;
  int rename(const std::string& from, const std::string& to) override;
  int unlink(const std::string& path) override;

 private:
  // Notes the change and answers the refusal.
  int refuse(const std::string& path);
  // The kernel's answer to making a new entry at the path, without making
  // it: refused and noted when it would be made.
  int refuseNewEntry(const std::string& path);

  std::string refused_;
  std::map<int, std::string> openPaths_;  // descriptors opened here, by path
};

// Where in a SCAN a problem ends it. A SCAN ends at the first it meets, so
// the check's code is that of the earliest point (the first problem found
// there).
enum class ScanPoint : uint8_t {
  kStartUp,        // the AreaDef file, GEcho's files
  kBoard,          // the bad-echo board
  kPlanning,       // a tag's plan, before any area is made
  kFirstArea,      // before and while the first area is made
  kLaterPlanning,  // a tag's plan, after areas were made
  kCount,
};

// One line to `out`, code page 437 shown as UTF-8.
void say(std::FILE* out, const std::string& text);

// The check's output and the exit code it comes to.
class Findings {
 public:
  explicit Findings(std::FILE* out) : out_(out) {}

  void say(const std::string& text) const { check::say(out_, text); }
  // "PROBLEM  what" and "         hint"; a code other than 0 is the code a
  // SCAN ends with at that point (0: the SCAN goes on).
  void problem(const std::string& what, const std::string& hint, ScanPoint at, int code);
  // A problem already shown ends the SCAN there with the code.
  void endsAt(ScanPoint at, int code);
  // The code of the earliest point with a problem that ends the SCAN; 0.
  int code() const;
  // The planning found no area to make, so a SCAN of today's board never
  // reaches the first area's problems.
  void noAreaPlanned() { noAreaPlanned_ = true; }
  // Whether today's SCAN would end without the code: every problem that
  // ends a SCAN waits for its first new area, and the board has none.
  bool notReachedToday() const;

 private:
  std::FILE* out_;
  int codes_[static_cast<int>(ScanPoint::kCount)] = {};
  bool noAreaPlanned_ = false;
};

// "C:\GECHO\SETUP.GE (host /srv/fido/c/GECHO/SETUP.GE)"; the path alone
// when it does not resolve.
std::string placeOf(platform::Env& env, const Text& dosPath);

// A host path or name (UTF-8 bytes, as the host's names are) for a line of
// code page 437 text, which is shown as UTF-8: converted where code page
// 437 has its characters, so that it shows as it is, else as it stands.
std::string hostTextForLine(const std::string& hostText);

// The template: for JAM and *.MSG its directory exists and new bases may
// be made in it, or the nearest directory that exists lets the SCAN make
// it; for Hudson its base opens.
void checkTemplate(RunContext& ctx, WriteRefusingCalls& guard, Findings& findings);

// The report's directory and the announce area, opened by the SCAN's own
// checkReportTargets; the report's directory must also be writable.
void checkReportAndAnnounce(RunContext& ctx, WriteRefusingCalls& guard, Findings& findings);

// The log and the AreaDef file, opened for appending as a SCAN opens them
// at start-up. Answers whether the AreaDef file exists (its lines can be
// read).
void checkLog(RunContext& ctx, WriteRefusingCalls& guard, Findings& findings);
// The record of pending work, beside the log: a SCAN notes each new area in
// it before it makes anything, and ends with 204 when it cannot.
void checkPendingRecord(RunContext& ctx, WriteRefusingCalls& guard, Findings& findings);
bool checkAreaDefFile(RunContext& ctx, WriteRefusingCalls& guard, Findings& findings);

// The scan of the bad-echo board as a dry run plans it: a limit reached or
// a base path too long for the record ends the SCAN at that tag. Changes
// the context as the dry run does (created areas, area count).
void checkPlanning(RunContext& ctx, Findings& findings);

}  // namespace norvask::check
