// Reading NORVASK.CFG with an echo list of N lines, with the tag table a run
// builds at its first new area and without it, against a plain read of the
// same two files' bytes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "run/norvask_config.h"
#include "support/temp_dir.h"
#include "support/test_env.h"

namespace norvask {
namespace {

// A directory with NORVASK.CFG naming ECHOLIST.NA of `lines` areas.
struct ListFiles {
  explicit ListFiles(std::size_t lines) {
    dir.writeFile("NORVASK.CFG", "EchoList ECHOLIST.NA\r\n");
    std::string list = "; an echo list\r\n";
    for (std::size_t i = 0; i < lines; ++i) {
      list += "FIDONET.AREA." + std::to_string(i) + "\tThe area number " + std::to_string(i) +
              " of the list, described\r\n";
    }
    dir.writeFile("ECHOLIST.NA", list);
  }
  testing::ScopedTempDir dir{"echo-list-bench"};
};

void BM_ReadEchoList(benchmark::State& state) {
  const ListFiles files(static_cast<std::size_t>(state.range(0)));
  const Text setup(files.dir.sub("SETUP.NV"));
  for (auto _ : state) {
    NorvaskConfig c;
    if (!readNorvaskConfig(testing::testEnv(), setup, c).empty()) state.SkipWithError("problem");
    benchmark::DoNotOptimize(c.descriptions.find("FIDONET.AREA.7"));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ReadEchoList)->Arg(50000)->Unit(benchmark::kMillisecond);

// A run that finds no new area: the lists are read, their table never built.
void BM_ReadEchoListWithoutLookup(benchmark::State& state) {
  const ListFiles files(static_cast<std::size_t>(state.range(0)));
  const Text setup(files.dir.sub("SETUP.NV"));
  for (auto _ : state) {
    NorvaskConfig c;
    if (!readNorvaskConfig(testing::testEnv(), setup, c).empty()) state.SkipWithError("problem");
    benchmark::DoNotOptimize(c);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ReadEchoListWithoutLookup)->Arg(50000)->Unit(benchmark::kMillisecond);

// The baseline: the same bytes read with plain stdio, nothing done with them.
void BM_PlainReadOfTheSameFiles(benchmark::State& state) {
  const ListFiles files(static_cast<std::size_t>(state.range(0)));
  char block[65536];
  for (auto _ : state) {
    std::size_t total = 0;
    for (const char* name : {"NORVASK.CFG", "ECHOLIST.NA"}) {
      std::FILE* f = std::fopen(files.dir.sub(name).c_str(), "rb");
      if (f == nullptr) continue;
      for (std::size_t got; (got = std::fread(block, 1, sizeof block, f)) > 0;) total += got;
      std::fclose(f);
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_PlainReadOfTheSameFiles)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace norvask
