// The bad-echo scan's walk over a *.MSG board, against plain reads of the
// same files.
//
// A board of N messages is generated deterministically in a temporary
// directory (bad-echo messages as the tosser files them: the "AREA:" line,
// the sender's address line, kludges, a body of 0.4 to 3 KB, the tear line,
// origin, SEEN-BY and PATH lines, a zero byte).
//
//   BM_FidoWalk      open the base, then per message readHeader, startText,
//                    readLine until the line that starts with "AREA:", then
//                    the next line - what the scan does.
//   BM_PlainRead     per message: open the file, read it whole with read(2)
//                    into a reused buffer, close.
//
// Counters: msgs/s; the peak of heap bytes in use during one pass above what
// was in use before it (heap_peak_open+walk: open's directory listing
// included; heap_peak_walk: the walk alone, which must not grow with the
// size of the board); heap_kept_after_open: what open leaves in use, that is
// the file services' listing of the board, which they keep for the run
// (each pass starts with an empty cache, as a run does).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "msgbase/fido/fido_header.h"
#include "msgbase/fido/fido_message_base.h"
#include "platform/dos_fs.h"
#include "platform/drive_map.h"
#include "support/temp_dir.h"

// --- Heap accounting ------------------------------------------------------------

namespace {

std::atomic<int64_t> heapInUse{0};
std::atomic<int64_t> heapPeak{0};

// Each block carries its size in front so that delete can count it back.
constexpr std::size_t kHeader = alignof(std::max_align_t);

void* countedAlloc(std::size_t size) {
  void* raw = std::malloc(size + kHeader);
  if (raw == nullptr) throw std::bad_alloc();
  *static_cast<std::size_t*>(raw) = size;
  const int64_t now = heapInUse.fetch_add(static_cast<int64_t>(size)) + static_cast<int64_t>(size);
  int64_t peak = heapPeak.load();
  while (now > peak && !heapPeak.compare_exchange_weak(peak, now)) {
  }
  return static_cast<char*>(raw) + kHeader;
}

void countedFree(void* p) noexcept {
  if (p == nullptr) return;
  void* raw = static_cast<char*>(p) - kHeader;
  heapInUse.fetch_sub(static_cast<int64_t>(*static_cast<std::size_t*>(raw)));
  std::free(raw);
}

}  // namespace

void* operator new(std::size_t size) { return countedAlloc(size); }
void* operator new[](std::size_t size) { return countedAlloc(size); }
void operator delete(void* p) noexcept { countedFree(p); }
void operator delete[](void* p) noexcept { countedFree(p); }
void operator delete(void* p, std::size_t) noexcept { countedFree(p); }
void operator delete[](void* p, std::size_t) noexcept { countedFree(p); }

namespace norvask {
namespace {

// Resets the peak to what is in use now; answers that level.
int64_t startHeapWatch() {
  const int64_t now = heapInUse.load();
  heapPeak.store(now);
  return now;
}

// --- The board ------------------------------------------------------------------

class Board {
 public:
  explicit Board(int32_t count) : dir_("fido-walk-bench"), count_(count) {
    dir_.makeDir("BAD");
    uint32_t seed = 0x2545F491u + static_cast<uint32_t>(count);
    const auto next = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      return seed >> 8;
    };
    std::string bytes;
    for (int32_t n = 1; n <= count; ++n) {
      fido::FidoHeader h;
      h.fromName = "Some Body " + std::to_string(next() % 1000);
      h.toName = "All";
      h.subject = "Re: topic " + std::to_string(next() % 5000);
      h.dateTime = "24 Dec 26  04:22:06";
      h.origNet = static_cast<uint16_t>(100 + next() % 900);
      h.origNode = static_cast<uint16_t>(next() % 500);
      h.destNet = 450;
      h.destNode = 1;
      bytes.assign(fido::FidoHeader::kEncodedSize, '\0');
      h.encodeTo(std::span<uint8_t>(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()));
      const std::string tag = "ECHO." + std::to_string(next() % 300);
      const std::string sender =
          "2:" + std::to_string(h.origNet) + "/" + std::to_string(h.origNode);
      bytes += "AREA:" + tag + "\r" + sender + "\r";
      bytes += "\x01MSGID: " + sender + " " + std::to_string(next()) + "\r\x01PID: Editor 1.0\r";
      const uint32_t bodyBytes = 400 + next() % 2600;
      std::string line;
      while (line.size() + bytes.size() < bodyBytes + 300) {
        const uint32_t word = 2 + next() % 9;
        if (line.size() + word + 1 > 72) {
          bytes += line + "\r";
          line.clear();
        }
        line.append(word, static_cast<char>('a' + next() % 26));
        line += ' ';
      }
      bytes += line + "\r\r--- Editor 1.0\r * Origin: Somewhere (" + sender + ")\r";
      bytes += "SEEN-BY: 450/1 451/2 452/3\r\x01PATH: 450/1\r";
      bytes.push_back('\0');
      std::ofstream(dir_.sub("BAD/" + std::to_string(n) + ".MSG"), std::ios::binary)
          .write(bytes.data(), bytes.size());
      totalBytes_ += bytes.size();
    }
  }

  std::string root() const { return dir_.str(); }
  std::string hostFile(int32_t n) const { return dir_.sub("BAD/" + std::to_string(n) + ".MSG"); }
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
  platform::setDriveMap(map);
  return *slot;
}

constexpr uint16_t kLineWidth = 79;

void BM_FidoWalk(benchmark::State& state) {
  Board& board = boardOf(static_cast<int32_t>(state.range(0)));
  int64_t peakWithOpen = 0;
  int64_t peakWalk = 0;
  int64_t retainedByOpen = 0;
  int64_t found = 0;
  for (auto _ : state) {
    platform::clearDirectoryCache();
    const int64_t before = startHeapWatch();
    FidoMessageBase base;
    base.setDefaultZone(2);
    base.setPath(Board::kDosPath);
    if (base.open() != 0) {
      state.SkipWithError("open failed");
      return;
    }
    peakWithOpen = std::max(peakWithOpen, heapPeak.load() - before);
    retainedByOpen = heapInUse.load() - before;
    const int64_t walkStart = startHeapWatch();
    found = 0;
    for (base.seekFirst(1); base.seekFound(); base.seekNext()) {
      base.readHeader();
      base.startText();
      while (!base.endOfText()) {
        const Text line = base.readLine(kLineWidth);
        if (line.startsWith("AREA:")) {
          benchmark::DoNotOptimize(base.readLine(kLineWidth));
          ++found;
          break;
        }
      }
    }
    peakWalk = std::max(peakWalk, heapPeak.load() - walkStart);
    base.close();
    peakWithOpen = std::max(peakWithOpen, heapPeak.load() - before);
  }
  if (found != board.count()) state.SkipWithError("not every AREA: line was found");
  state.counters["msgs/s"] = benchmark::Counter(
      static_cast<double>(board.count()) * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["heap_peak_open+walk"] = static_cast<double>(peakWithOpen);
  state.counters["heap_peak_walk"] = static_cast<double>(peakWalk);
  state.counters["heap_kept_after_open"] = static_cast<double>(retainedByOpen);
  state.SetBytesProcessed(board.totalBytes() * state.iterations());
}

void BM_PlainRead(benchmark::State& state) {
  Board& board = boardOf(static_cast<int32_t>(state.range(0)));
  std::vector<std::string> names;
  for (int32_t n = 1; n <= board.count(); ++n) names.push_back(board.hostFile(n));
  std::vector<char> buffer(64 * 1024);
  int64_t peak = 0;
  for (auto _ : state) {
    const int64_t before = startHeapWatch();
    int64_t bytes = 0;
    for (const std::string& name : names) {
      const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) {
        state.SkipWithError("open failed");
        return;
      }
      ssize_t got = 0;
      while ((got = ::read(fd, buffer.data(), buffer.size())) > 0) bytes += got;
      ::close(fd);
    }
    benchmark::DoNotOptimize(bytes);
    peak = std::max(peak, heapPeak.load() - before);
  }
  state.counters["msgs/s"] = benchmark::Counter(
      static_cast<double>(board.count()) * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["heap_peak"] = static_cast<double>(peak);
  state.SetBytesProcessed(board.totalBytes() * state.iterations());
}

BENCHMARK(BM_PlainRead)->Arg(3000)->Arg(30000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FidoWalk)->Arg(3000)->Arg(30000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace norvask
