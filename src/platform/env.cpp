/*
 * Builds the Env over the caller's SystemCalls, which is kept by reference and must outlive it.
 */
#include "platform/env.h"

namespace norvask::platform {

Env::Env(SystemCalls& calls, std::FILE* consoleOut)
    : calls_(calls), fs_(calls), console_(consoleOut, calls) {}

Env::Env(SystemCalls& calls, std::FILE* consoleOut, bool terminal)
    : calls_(calls), fs_(calls), console_(consoleOut, terminal) {}

}  // namespace norvask::platform
