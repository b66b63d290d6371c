// The program's frame: start-up in its fixed order, the command line, the
// scan, and the exit routine that runs exactly once at every end.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/system_calls.h"
#include "run/exit_code.h"
#include "run/run_context.h"

namespace norvask {

// The exit code of a command line with an option Norvask does not know:
// the usage-error code of Linux tools, apart from 1 (areas created), which a
// batch file acts on.
inline constexpr int kUnknownOptionExit = 2;

// Runs the whole program with the given arguments (without the program
// name) on standard output, over the given seam to the kernel (main passes
// the real one), and answers the process exit code.
int runProgram(const std::vector<std::string>& args, platform::SystemCalls& calls);

// The same on a prepared context, over the Env it holds (tests give it
// their own seam and console). Every end, normal or fatal, passes through
// exitSummary exactly once.
int runProgram(RunContext& ctx);

// The start-up sequence; returns when the run can go on, else throws
// FatalError (or ends the run with exit code 1 after the usage screen).
void startUp(RunContext& ctx);

// Ends the run with 200 when an entry of NORVASK_DRIVES cannot be read.
void checkDriveMap(platform::Env& env);

// The start-up stages of GEcho's files, each ending the run with its code
// when it fails: SETUP.GE; AREAFILE.GE, whose findings go into the
// configuration (the boards of Hudson areas are excluded, the announce area
// is the record of its number); AREAFILE.GEX.
void loadHostSetupStage(RunContext& ctx);
void loadAreaFileStage(RunContext& ctx);
void openAreaIndexStage(RunContext& ctx);
// The record of pending work beside the log (beside SETUP.NV without a
// log): read, its problems logged and kept for standard error; a SCAN also
// sets a damaged record aside, removes the temporary files stopped runs
// noted and has its own noted from now on. Never ends the run.
void loadPendingWorkStage(RunContext& ctx);

// Sets scanRequested and tossRequested from the arguments, logs and echoes
// the command line. A recognised word sets its flag; a later word never
// clears an earlier one.
void parseCommandLine(RunContext& ctx);

// The exit routine: logs a fatal code, closes the files, logs and prints the
// summary, closes the log. Answers the final exit code (0 becomes 1 when
// areas were created). A non-empty diagnostic of a fatal end goes to
// standard error as one line.
int exitSummary(RunContext& ctx, int exitCode, std::string_view diagnostic);

// "HH:MM:SS" of an elapsed tick count, from the real elapsed time; a field
// of more than two digits shows as "00".
Text elapsedText(uint32_t ticks);

}  // namespace norvask
