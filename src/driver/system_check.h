// The sysop's looks at a system before a SCAN: `norvask-setup check` tells
// where every file was found and what is wrong, `norvask-setup pending`
// tells what a SCAN would do with every tag in the bad-echo board. Both run
// the program's own start-up stages and scan from the working directory and
// the environment, as a SCAN would, and write nothing at all: no log line,
// no AreaDef line, no file made or changed.
#pragma once

#include <cstdio>

#include "platform/env.h"

namespace norvask {

// Prints the check to `out`. Answers 0 when a SCAN would start, else the
// exit code the SCAN would end with. Both work over the Env given (its
// drives, its seam); their stages' screen lines go nowhere.
int checkSystem(platform::Env& env, std::FILE* out);

// Prints one line per tag a SCAN would meet: the tag, its sender and what
// the SCAN would do. Answers the exit code the SCAN would end with (1 when
// it would create areas).
int listPending(platform::Env& env, std::FILE* out);

}  // namespace norvask
