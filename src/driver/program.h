// The program's frame: start-up in its fixed order, the command line, the
// scan, and the exit routine that runs exactly once at every end.
#pragma once

#include <string>
#include <vector>

namespace norvask {

// Runs the whole program with the given arguments (without the program name)
// and answers the process exit code. Every end, normal or fatal, passes
// through the exit routine exactly once before this returns.
int runProgram(const std::vector<std::string>& args);

}  // namespace norvask
