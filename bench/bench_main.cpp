// The main of every benchmark: the benchmarks run on the real file layer.
#include <benchmark/benchmark.h>

#include "fileio/file_services.h"
#include "platform/linux_system_calls.h"

int main(int argc, char** argv) {
  norvask::platform::LinuxSystemCalls calls;
  norvask::FileLayer files(calls);
  ::benchmark::Initialize(&argc, argv);
  if (::benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  ::benchmark::RunSpecifiedBenchmarks();
  ::benchmark::Shutdown();
  return 0;
}
