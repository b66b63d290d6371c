// The bad-echo scan's walk over a JAM board, against plain sequential reads
// of the base's four files.
//
// A board of N messages is generated deterministically in a temporary
// directory, as a tosser files bad echomail in JAM: sender, recipient,
// subject and origin address subfields, MSGID and PID control lines, the
// text with the "AREA:" line, the sender's address line, a body of 0.4 to
// 3 KB, tear line and origin, SEEN-BY and PATH subfields.
//
//   BM_JamWalk    openReadOnly, then per message seekFirst/seekNext,
//                 readHeader, startText, readLineSkipKludges until the line that starts
//                 with "AREA:", then the next line - what the scan does.
//   BM_PlainRead  per file of the base: open, read to its end in 32 KB
//                 blocks (the size of the walk's header and text windows),
//                 close, through the same file layer.
//   BM_JamWalkVsPlainRead  both in turns; walk_vs_plain is the ratio of
//                 the walk's time to the plain reads', each iteration meeting
//                 the machine as the other did.
//
// Counters: msgs/s; heap_peak_walk, the peak of heap bytes in use during
// the walk above what was in use before the base was made (it must not grow
// with the size of the board); heap_peak for the plain reads.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "board_text.h"
#include "fileio/dos_file.h"
#include "heap_watch.h"
#include "msgbase/jam/jam_message_base.h"
#include "platform/dos_fs.h"
#include "platform/drive_map.h"
#include "scan_walk.h"
#include "support/jam_files.h"
#include "support/temp_dir.h"
#include "support/test_env.h"
#include "util/crc32.h"

using norvask::testing::testEnv;

namespace norvask {
namespace {

using bench::heapInUse;
using bench::heapPeak;
using bench::startHeapWatch;

// --- The board ------------------------------------------------------------------

class Board {
 public:
  explicit Board(int32_t count) : dir_("jam-walk-bench"), count_(count) {
    bench::BoardNumbers numbers(count);
    const auto next = [&numbers] { return numbers.next(); };
    std::string jhr(1024, '\0');
    jhr.replace(0, 4, std::string("JAM") + '\0');
    std::string info;
    info += testing::le32(820000000u);                    // created
    info += testing::le32(static_cast<uint32_t>(count));  // modification counter
    info += testing::le32(static_cast<uint32_t>(count));  // active messages
    info += testing::le32(0xFFFFFFFFu);                   // password CRC
    info += testing::le32(1);                             // base message number
    jhr.replace(4, info.size(), info);
    std::string jdt;
    std::string jdx;
    for (int32_t n = 1; n <= count; ++n) {
      const std::string sender =
          "2:" + std::to_string(100 + next() % 900) + "/" + std::to_string(next() % 500);
      std::string subs;
      subs += testing::subfield(4, sender + " " + std::to_string(next()));
      subs += testing::subfield(7, "Editor 1.0");
      subs += testing::subfield(3, "All");
      subs += testing::subfield(2, "Some Body " + std::to_string(next() % 1000));
      subs += testing::subfield(6, "Re: topic " + std::to_string(next() % 5000));
      subs += testing::subfield(0, sender);
      subs += testing::subfield(2001, "450/1 451/2 452/3");
      subs += testing::subfield(2002, "450/1");

      std::string text = "AREA:ECHO." + std::to_string(next() % 300) + "\r" + sender + "\r";
      bench::appendWordLines(text, 400 + next() % 2600, numbers);
      text += "\r\r--- Editor 1.0\r * Origin: Somewhere (" + sender + ")\r";

      jdx += testing::le32(lowerCaseCrc32("All"));
      jdx += testing::le32(static_cast<uint32_t>(jhr.size()));
      jhr += std::string("JAM") + '\0';
      jhr += testing::le16(1);
      jhr += testing::le16(0);
      jhr += testing::le32(static_cast<uint32_t>(subs.size()));
      for (uint32_t v :
           {0u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0u, 0u, 0u, 820000000u, 0u, 820000000u,
            static_cast<uint32_t>(n), 0x01000000u, 0u, static_cast<uint32_t>(jdt.size()),
            static_cast<uint32_t>(text.size()), 0xFFFFFFFFu, 0u}) {
        jhr += testing::le32(v);
      }
      jhr += subs;
      jdt += text;
    }
    dir_.writeFile("BAD.JHR", jhr);
    dir_.writeFile("BAD.JDT", jdt);
    dir_.writeFile("BAD.JDX", jdx);
    dir_.writeFile("BAD.JLR", "");
    totalBytes_ = static_cast<int64_t>(jhr.size() + jdt.size() + jdx.size());
  }

  std::string root() const { return dir_.str(); }
  int32_t count() const { return count_; }
  int64_t totalBytes() const { return totalBytes_; }
  static constexpr const char* kDosPath = "B:\\BAD";

 private:
  testing::ScopedTempDir dir_;
  int32_t count_;
  int64_t totalBytes_ = 0;
};

// One board per size for the whole run; generating is not measured.
Board& boardOf(int32_t count) {
  static std::map<int32_t, std::unique_ptr<Board>> boards;
  auto& slot = boards[count];
  if (!slot) slot = std::make_unique<Board>(count);
  platform::DriveMap map;
  map.set('B', slot->root());
  platform::setDriveMap(testEnv(), map);
  return *slot;
}

// One walk of the board as the scan does it: the AREA: lines found, or -1
// when the base does not open.
int64_t walkOnce() {
  JamMessageBase base(testEnv());
  base.setPath(Board::kDosPath);
  if (base.openReadOnly() != 0) return -1;
  const int64_t found = bench::walkLikeTheScan(base, false);
  base.close();
  return found;
}

// One plain read of the base's four files in 32 KB blocks, the size of the
// walk's header and text windows: the bytes read, or -1 when a file does not
// open.
int64_t readPlainOnce(std::vector<uint8_t>& buffer) {
  const Text names[] = {"B:\\BAD.JHR", "B:\\BAD.JDT", "B:\\BAD.JDX", "B:\\BAD.JLR"};
  int64_t bytes = 0;
  for (const Text& name : names) {
    DosFile file;
    (void)bindFile(file, name);
    if (openOnce(testEnv(), file, kOpenReadDenyNone, 1) != 0) return -1;
    uint16_t got = 0;
    do {
      if (readOnce(file, buffer.data(), static_cast<uint16_t>(buffer.size()), got) != 0) break;
      bytes += got;
    } while (got == buffer.size());
    closeFile(file);
  }
  return bytes;
}

void BM_JamWalk(benchmark::State& state) {
  Board& board = boardOf(static_cast<int32_t>(state.range(0)));
  int64_t peakWalk = 0;
  int64_t found = 0;
  for (auto _ : state) {
    const int64_t before = startHeapWatch();
    found = walkOnce();
    peakWalk = std::max(peakWalk, heapPeak.load() - before);
  }
  if (found != board.count()) state.SkipWithError("not every AREA: line was found");
  state.counters["msgs/s"] = benchmark::Counter(
      static_cast<double>(board.count()) * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["heap_peak_walk"] = static_cast<double>(peakWalk);
  state.SetBytesProcessed(board.totalBytes() * state.iterations());
}

void BM_PlainRead(benchmark::State& state) {
  Board& board = boardOf(static_cast<int32_t>(state.range(0)));
  std::vector<uint8_t> buffer(32 * 1024);
  int64_t peak = 0;
  for (auto _ : state) {
    const int64_t before = startHeapWatch();
    if (readPlainOnce(buffer) < 0) {
      state.SkipWithError("open failed");
      return;
    }
    peak = std::max(peak, heapPeak.load() - before);
  }
  state.counters["msgs/s"] = benchmark::Counter(
      static_cast<double>(board.count()) * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["heap_peak"] = static_cast<double>(peak);
  state.SetBytesProcessed(board.totalBytes() * state.iterations());
}

// The two in turns, each iteration a plain read and a walk, so that both
// meet the same state of the machine; walk_vs_plain is the ratio of their
// summed times, the figure the goal is stated in.
void BM_JamWalkVsPlainRead(benchmark::State& state) {
  Board& board = boardOf(static_cast<int32_t>(state.range(0)));
  std::vector<uint8_t> buffer(32 * 1024);
  std::chrono::nanoseconds walkTime{0};
  std::chrono::nanoseconds plainTime{0};
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const int64_t bytes = readPlainOnce(buffer);
    const auto middle = std::chrono::steady_clock::now();
    const int64_t found = walkOnce();
    const auto end = std::chrono::steady_clock::now();
    if (bytes < 0 || found != board.count()) {
      state.SkipWithError("a read or the walk failed");
      return;
    }
    plainTime += middle - start;
    walkTime += end - middle;
  }
  state.counters["walk_vs_plain"] =
      static_cast<double>(walkTime.count()) / static_cast<double>(plainTime.count());
}

BENCHMARK(BM_PlainRead)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JamWalk)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JamWalkVsPlainRead)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace norvask
