/*
 * Keeps the living TestEnvs as a stack linked through previous_, with innermost as its top.
 */
#include "support/test_env.h"

#include <stdexcept>

namespace norvask::testing {
namespace {

TestEnv* innermost = nullptr;

}  // namespace

TestEnv::TestEnv(platform::SystemCalls& calls, std::FILE* console)
    : env_(calls, console), previous_(innermost) {
  innermost = this;
}

TestEnv::TestEnv(platform::SystemCalls& calls, std::FILE* console, bool terminal)
    : env_(calls, console, terminal), previous_(innermost) {
  innermost = this;
}

// Relies on destruction in reverse order of construction; otherwise innermost could point at a
// destroyed object.
TestEnv::~TestEnv() { innermost = previous_; }

platform::Env& testEnv() {
  if (innermost == nullptr) throw std::logic_error("no test Env is alive");
  return innermost->env();
}

}  // namespace norvask::testing
