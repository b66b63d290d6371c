// The scan's whole per-message path, against a tight read of the board's
// files.
//
//   BM_Scan/<type>/<N>  the real scan of the bad-echo board (scanBadEcho,
//       with its AreaDef lines and report) in this process, after an
//       unmeasured start-up, over a GEcho system whose board of N messages
//       (msg, jam, hudson) holds only tags GEcho knows (300 areas): per
//       message the walk, the tag from the AREA: line, the known-tag test,
//       the sender. Nothing is created, so the system serves every
//       iteration.
//   plain read, in the same iteration: the board's files (every N.MSG; the
//       four JAM files; the five Hudson files) read to their ends in 64 KB
//       blocks with read(2).
//
// Counters: msgs/s of the scan; vs_plain, the scan's time over the plain
// read's. Messages carry bodies of 0.4 to 3 KB (a Hudson board: up to 200
// bytes, one block each, as its block numbers are 16-bit); a Hudson board
// holds 60,000 messages at most here, so its sizes are 6,000 and 60,000.
// Pick one with a filter, e.g. --benchmark_filter='BM_Scan/jam/100000/'.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench_system.h"
#include "support/bad_echo_board.h"
#include "support/ge_system.h"

namespace norvask {
namespace {

using bench::BoardType;
using Clock = std::chrono::steady_clock;

constexpr int32_t kKnownAreas = 300;

struct ScanSystem {
  testing::GeSystem system;
  std::vector<std::filesystem::path> boardFiles;
};

// One system per type and size for the whole run; making it is not measured.
ScanSystem& systemOf(BoardType type, int32_t count) {
  static std::map<std::pair<BoardType, int32_t>, std::unique_ptr<ScanSystem>> systems;
  auto& slot = systems[{type, count}];
  if (!slot) {
    slot = std::make_unique<ScanSystem>();
    slot->system.addArea(testing::badEchoAreaRecord());
    slot->system.write();
    bench::addKnownAreas(slot->system.root(), kKnownAreas, bench::knownTag);
    bench::BoardLayout layout;
    layout.type = type;
    layout.count = count;
    layout.tag = [](int32_t i) { return bench::knownTag((i * 7919) % kKnownAreas); };
    layout.sender = testing::address(2, 5020, 2);
    layout.longBodies = true;
    slot->boardFiles = bench::placeBoard(slot->system.root(), layout);
  }
  return *slot;
}

void scanBoard(benchmark::State& state, BoardType type, int32_t count) {
  ScanSystem& s = systemOf(type, count);
  std::vector<char> buffer(64 * 1024);
  Clock::duration scanTime{};
  Clock::duration plainTime{};
  for (auto _ : state) {
    state.PauseTiming();
    const auto plainStart = Clock::now();
    const int64_t bytes = bench::readFilesPlainly(s.boardFiles, buffer);
    plainTime += Clock::now() - plainStart;
    bench::InProcessScan scan(s.system.root());
    const bool started = scan.start();
    state.ResumeTiming();
    const auto start = Clock::now();
    const bool scanned = started && scan.scan();
    scanTime += Clock::now() - start;
    state.PauseTiming();
    const int code = scan.finish();
    state.ResumeTiming();
    if (bytes < 0 || !scanned || code != 0) {
      state.SkipWithError(("the SCAN ended with " + std::to_string(code)).c_str());
      break;
    }
  }
  state.counters["msgs/s"] =
      benchmark::Counter(static_cast<double>(count) * static_cast<double>(state.iterations()) /
                         std::chrono::duration<double>(scanTime).count());
  state.counters["vs_plain"] = std::chrono::duration<double>(scanTime).count() /
                               std::chrono::duration<double>(plainTime).count();
}

const bool registered = [] {
  const std::pair<BoardType, std::vector<int32_t>> cases[] = {
      {BoardType::kMsg, {10000, 100000}},
      {BoardType::kJam, {10000, 100000}},
      {BoardType::kHudson, {6000, 60000}},
  };
  for (const auto& [type, counts] : cases) {
    for (int32_t count : counts) {
      benchmark::RegisterBenchmark(
          ("BM_Scan/" + std::string(bench::boardTypeName(type)) + "/" + std::to_string(count))
              .c_str(),
          [type, count](benchmark::State& state) { scanBoard(state, type, count); })
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime()
          ->MinTime(2.0);
    }
  }
  return true;
}();

}  // namespace
}  // namespace norvask
