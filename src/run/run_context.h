// The run's state, shared by the driver and the auto-creation code. One
// RunContext is owned by runProgram for the whole run.
//
// GEcho's files as the run holds them (host/area_file.h) are part of it, so
// that the host readers fill them in place and the rest of the run reads
// ctx.knownTags, ctx.areaFile and so on. So is the run's Env (ctx.env, from
// GeFiles): every file, base and clock reading of the run goes through it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fileio/dos_file.h"
#include "host/area_file.h"
#include "platform/console.h"
#include "run/log.h"
#include "run/norvask_config.h"
#include "run/pending_work.h"
#include "run/tool_config.h"
#include "util/text.h"

namespace norvask {

struct RunContext : GeFiles {
  RunContext(platform::Env& env, std::vector<std::string> args)
      : RunContext(env, env.console(), std::move(args)) {}
  // A run whose screen goes to another console than the Env's (a check
  // that shows the stages' lines nowhere, a test that reads them).
  RunContext(platform::Env& env, platform::Console& console, std::vector<std::string> args)
      : GeFiles(env), console(console), args(std::move(args)), pendingWork(env), log(env) {}

  platform::Console& console;
  std::vector<std::string> args;  // the command line, without the program name

  uint32_t startTicks = 0;
  SortedTextList createdAreas;
  ToolConfig config;      // SETUP.NV, with the in-memory changes of the run
  Text toolConfigPath;    // where SETUP.NV was found
  NorvaskConfig norvask;  // NORVASK.CFG beside SETUP.NV; empty without the file
  // The new areas this run has made (or, in a dry run, would make), for
  // NORVASK.CFG's MaxNewAreas; areas a stopped run began are among them.
  uint16_t newAreasThisRun = 0;
  // The tags this run deferred (MaxNewAreas): their later messages are
  // passed over without another log line.
  SortedTextList deferredTags;
  bool areaDefOpen = false;
  DosFile areaDefFile;  // the AreaDef file, open for appending when configured
  uint16_t maxTagLength = 0;
  bool scanRequested = false;
  // The report's directory and the announce area opened before the first
  // new area (autocreate/report.h).
  bool reportTargetsChecked = false;
  bool tossRequested = false;

  // What the run could not do without ending (a line not written): one
  // standard error line each at the end.
  std::vector<std::string> warnings;

  // A dry run (norvask-setup pending): the scan decides as a SCAN would but
  // writes nothing (no directory, base, record, log line or message); each
  // tag it meets gets one line in `pending`.
  bool dryRun = false;
  std::vector<std::string> pending;

  // What this run and the stopped runs before it are about to do or have
  // left undone (run/pending_work.h).
  PendingWork pendingWork;

  Log log;
};

}  // namespace norvask
