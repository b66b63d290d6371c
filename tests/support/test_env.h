// The Env a test works in. The test main builds one over the real system
// calls for the whole run; a test that wants its own seam (a fault layer, a
// fake clock) builds a TestEnv over it, which stands in for the outer one
// while it lives. testEnv() answers the innermost one, so that test code
// and test helpers reach the Env the test chose without passing it through
// every helper.
//
//   FaultSystemCalls faults(real);
//   TestEnv files(faults);               // testEnv() is this one now
//   faults.failNth(Call::kOpen, 3, EACCES);
#pragma once

#include <cstdio>

#include "platform/env.h"
#include "platform/system_calls.h"

namespace norvask::testing {

class TestEnv {
 public:
  explicit TestEnv(platform::SystemCalls& calls, std::FILE* console = stdout);
  TestEnv(platform::SystemCalls& calls, std::FILE* console, bool terminal);
  ~TestEnv();
  TestEnv(const TestEnv&) = delete;
  TestEnv& operator=(const TestEnv&) = delete;

  platform::Env& env() { return env_; }
  operator platform::Env&() { return env_; }

 private:
  platform::Env env_;
  TestEnv* previous_;
};

// The innermost TestEnv alive. REQUIRES: one is (the test main's).
platform::Env& testEnv();

}  // namespace norvask::testing
