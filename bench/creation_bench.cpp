// Area creation through the program's own path, against the plain calls
// that make the same files.
//
//   BM_Create/<type>/<N>  a whole SCAN in this process over a fresh GEcho
//       system whose *.MSG bad-echo board holds N messages of N new tags
//       from the allowed node, the area template of the base type (msg,
//       jam, hudson, passthru): every tag becomes an area. Set-up (the
//       system, its board) is not measured.
//   baseline, in the same iteration on another fresh system: what creating
//       the same areas costs with plain calls - per area a directory
//       (*.MSG) or the four files of an empty JAM base at their sizes
//       (open, write, close), and the area's record and index entry
//       appended to AREAFILE.GE and AREAFILE.GEX (each opened once).
//
// Counters: area_us, the SCAN's time per area; base_area_us, the
// baseline's; vs_base, the ratio of the two. area_us must not grow with N.
//
// Each N of each type is a benchmark of its own; a filter picks them, e.g.
//   build/bench/creation_bench --benchmark_filter='BM_Create/jam/1000/'
// (JAM at 6,496 areas takes minutes where creation is quadratic). Hudson
// stops at 100: a Hudson base has 200 boards.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_system.h"
#include "host/area_records.h"
#include "msgbase/base_type.h"
#include "support/bad_echo_board.h"
#include "support/ge_system.h"

namespace norvask {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

enum class Template { kMsg, kJam, kHudson, kPassthru };

struct TemplateCase {
  Template kind;
  const char* name;
  std::vector<int32_t> counts;
};

const std::vector<TemplateCase>& templateCases() {
  static const std::vector<TemplateCase> cases = {
      {Template::kMsg, "msg", {10, 100, 500, 1000, 4000, 6496}},
      {Template::kJam, "jam", {10, 100, 500, 1000, 4000, 6496}},
      {Template::kHudson, "hudson", {10, 100}},
      {Template::kPassthru, "passthru", {10, 100, 500, 1000, 4000, 6496}},
  };
  return cases;
}

// A GEcho system as the SCAN tests write it (its *.MSG bad-echo board the
// first area), the template of the case, and N new tags on the board.
std::unique_ptr<testing::GeSystem> freshSystem(Template kind, int32_t count) {
  auto system = std::make_unique<testing::GeSystem>();
  system->addArea(testing::badEchoAreaRecord());
  AreaRecord& t = system->config.areaTemplate;
  switch (kind) {
    case Template::kMsg:
      t.baseType = baseTypeNumber(BaseType::kFido);
      t.path = "C:\\MSG\\";
      break;
    case Template::kJam:
      t.baseType = baseTypeNumber(BaseType::kJam);
      t.path = "C:\\JAM\\";
      break;
    case Template::kHudson:
      t.baseType = baseTypeNumber(BaseType::kHudson);
      t.path = "";
      t.areaNumber = 1;
      break;
    case Template::kPassthru:
      t.baseType = baseTypeNumber(BaseType::kPassthru);
      t.path = "";
      break;
  }
  system->write();
  std::vector<testing::BoardMessage> messages;
  messages.reserve(static_cast<std::size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    messages.push_back(testing::echoMessage(bench::newTag(i + 1), testing::address(2, 5020, 2)));
  }
  testing::writeBadEchoBoard(*system, messages);
  return system;
}

int64_t sizeOrZero(const fs::path& file) {
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  return ec ? 0 : static_cast<int64_t>(size);
}

// The plain calls that make what a SCAN makes for the areas; false when
// one failed.
bool createPlainly(const testing::GeSystem& system, Template kind, int32_t count) {
  const uint32_t stride = system.areaHeader.stride();
  const std::vector<char> record(stride, 'r');
  const std::vector<char> entry(AreaIndexEntry::kEncodedSize, 'x');
  const std::vector<char> jamHeader(1024, 'h');
  const std::string areaFile = system.areaFile().string();
  const std::string indexFile = system.areaIndexFile().string();
  const int ge = ::open(areaFile.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  const int gex = ::open(indexFile.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  bool ok = ge >= 0 && gex >= 0;
  const fs::path msgDir = system.makeDir("MSG");
  const fs::path jamDir = system.makeDir("JAM");
  for (int32_t i = 0; ok && i < count; ++i) {
    const std::string name = bench::newTag(i + 1);
    if (kind == Template::kMsg) {
      ok = ::mkdir((msgDir / name).c_str(), 0777) == 0;
    } else if (kind == Template::kJam) {
      for (const char* ext : {".JDT", ".JDX", ".JLR", ".JHR"}) {
        const std::string file = (jamDir / name).string() + ext;
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
          ok = false;
          break;
        }
        if (ext[2] == 'H' && ::write(fd, jamHeader.data(), jamHeader.size()) != 1024) ok = false;
        ::close(fd);
      }
    }
    ok = ok && ::write(ge, record.data(), record.size()) == static_cast<ssize_t>(record.size()) &&
         ::write(gex, entry.data(), entry.size()) == static_cast<ssize_t>(entry.size());
  }
  if (ge >= 0) ::close(ge);
  if (gex >= 0) ::close(gex);
  return ok;
}

void createAreas(benchmark::State& state, Template kind, int32_t count) {
  Clock::duration scanTime{};
  Clock::duration plainTime{};
  for (auto _ : state) {
    state.PauseTiming();
    auto system = freshSystem(kind, count);
    const int64_t before = sizeOrZero(system->areaFile());
    state.ResumeTiming();
    const auto start = Clock::now();
    int code = 0;
    {
      bench::InProcessScan scan(system->root());
      code = scan.run();
    }
    scanTime += Clock::now() - start;
    state.PauseTiming();
    const int64_t grown = sizeOrZero(system->areaFile()) - before;
    if (code != 1 || grown != static_cast<int64_t>(count) * system->areaHeader.stride()) {
      state.SkipWithError(("the SCAN ended with " + std::to_string(code) + " and stored " +
                           std::to_string(grown / system->areaHeader.stride()) + " records")
                              .c_str());
      break;
    }
    system.reset();
    auto plain = freshSystem(kind, count);
    const auto plainStart = Clock::now();
    const bool ok = createPlainly(*plain, kind, count);
    plainTime += Clock::now() - plainStart;
    plain.reset();
    state.ResumeTiming();
    if (!ok) {
      state.SkipWithError("a plain call failed");
      break;
    }
  }
  const double areas = static_cast<double>(count) * static_cast<double>(state.iterations());
  const auto us = [](Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
  };
  state.counters["area_us"] = us(scanTime) / areas;
  state.counters["base_area_us"] = us(plainTime) / areas;
  state.counters["vs_base"] = us(scanTime) / us(plainTime);
}

int64_t iterationsFor(int32_t count) {
  if (count <= 10) return 20;
  if (count <= 100) return 5;
  if (count <= 500) return 2;
  return 1;
}

const bool registered = [] {
  for (const TemplateCase& c : templateCases()) {
    for (int32_t count : c.counts) {
      benchmark::RegisterBenchmark(
          ("BM_Create/" + std::string(c.name) + "/" + std::to_string(count)).c_str(),
          [kind = c.kind, count](benchmark::State& state) { createAreas(state, kind, count); })
          ->Iterations(iterationsFor(count))
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
  return true;
}();

}  // namespace
}  // namespace norvask
