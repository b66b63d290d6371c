// The skeleton of a fault loop: an action run afresh once for every system
// call it makes, with that call (the nth from the start, n = 1, 2, ...)
// failing with a chosen errno, for each errno of a set, until the action no
// longer reaches call n. Each run gets a new state, is arranged, run and
// checked; every assertion of the run names the errno and n.
//
//   struct OneScan { ScanSystem system; };
//   for (const FailedCalls& f : failEveryCallInTurn<OneScan>(
//            {EIO, ENOSPC},
//            [](OneScan& s) { s.system.writeWith(...); },
//            [](OneScan& s, uint64_t n, int err) {
//              return scanInProcess(s.system, failingNth(n, err));
//            },
//            [](OneScan& s, const InProcessScan& r) { EXPECT_...; }))
//     EXPECT_GT(f.calls, 20u);
//
// The result of the run tells by its member `injected` whether the fault was
// injected; the run that no fault reached is checked too, and it is the last
// one for its errno. When the result also tells the failed call (`call`,
// `path`) and the exit code (`code`), these go into the messages of its
// checks. Once the test has a fatal failure (in an arrangement or a check,
// say), the loop ends after that run, as the failure would end a test that
// ran the loop itself.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "support/fault_system_calls.h"

namespace norvask::testing {

// Arms a fault layer to fail its nth call from now, of any kind, with err.
std::function<void(FaultSystemCalls&)> failingNth(uint64_t n, int err);

// "errno <err>, call <n>"
std::string faultPointText(int err, uint64_t n);
// "failed call kind <call> <path>, exit <code>"
std::string failedCallText(int call, const std::string& path, int code);

// How many calls the action made with `err` failing them, each failed in
// one run.
struct FailedCalls {
  int err = 0;
  uint64_t calls = 0;
};

// Answers one entry per errno in the order given, up to a fatal failure.
template <class State, class Arrange, class Run, class Check>
std::vector<FailedCalls> failEveryCallInTurn(std::initializer_list<int> errnos, Arrange arrange,
                                             Run run, Check check) {
  std::vector<FailedCalls> failed;
  for (const int err : errnos) {
    uint64_t n = 1;
    for (;; ++n) {
      SCOPED_TRACE(faultPointText(err, n));
      State state;
      arrange(state);
      if (::testing::Test::HasFatalFailure()) return failed;
      const auto result = run(state, n, err);
      {
        std::optional<::testing::ScopedTrace> failedCall;
        if constexpr (requires {
                        result.call;
                        result.path;
                        result.code;
                      }) {
          if (result.injected)
            failedCall.emplace(__FILE__, __LINE__,
                               failedCallText(result.call, result.path, result.code));
        }
        check(state, result);
      }
      if (::testing::Test::HasFatalFailure()) return failed;
      if (!result.injected) break;
    }
    failed.push_back({err, n - 1});
  }
  return failed;
}

}  // namespace norvask::testing
