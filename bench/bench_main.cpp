// The main of every benchmark: the benchmarks run in an Env over the real
// system calls.
#include <benchmark/benchmark.h>

#include "platform/linux_system_calls.h"
#include "support/test_env.h"

int main(int argc, char** argv) {
  norvask::platform::LinuxSystemCalls calls;
  norvask::testing::TestEnv files(calls);
  ::benchmark::Initialize(&argc, argv);
  if (::benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  ::benchmark::RunSpecifiedBenchmarks();
  ::benchmark::Shutdown();
  return 0;
}
