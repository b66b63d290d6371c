// Throughput of the CRC-32 (SETUP.NV's 6149-byte record, a 64 KiB block) and
// of the text functions the bad-echo scan calls once per message line.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "util/crc32.h"
#include "util/net_address.h"
#include "util/text_utils.h"

namespace norvask {
namespace {

void BM_Crc32Block(benchmark::State& state) {
  const std::vector<uint8_t> data(static_cast<std::size_t>(state.range(0)), 0x5A);
  for (auto _ : state) benchmark::DoNotOptimize(crc32Block(std::span<const uint8_t>(data)));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Crc32Block)->Arg(6149)->Arg(65536);

void BM_LowerCaseCrc32(benchmark::State& state) {
  const Text name("Sysop Of The Node Somewhere");
  for (auto _ : state) benchmark::DoNotOptimize(lowerCaseCrc32(name));
}
BENCHMARK(BM_LowerCaseCrc32);

void BM_WordAtAreaLine(benchmark::State& state) {
  const Text line("AREA:FIDO.SYSOP.CHAT  ; comment");
  for (auto _ : state) benchmark::DoNotOptimize(upperCase(wordAt(line, 1)));
}
BENCHMARK(BM_WordAtAreaLine);

void BM_ParseAddress(benchmark::State& state) {
  const Text text(" 2:450/17.3@fidonet ");
  const NetAddress def{2, 450, 100, 0};
  NetAddress out;
  for (auto _ : state) {
    benchmark::DoNotOptimize(parseAddress(text, def, out));
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_ParseAddress);

}  // namespace
}  // namespace norvask
