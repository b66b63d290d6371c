// The bad-echo scan's walk over a *.MSG board, against plain reads of the
// same files in the same run.
//
// A board is generated deterministically in a temporary directory
// (bad-echo messages as the tosser files them: the "AREA:" line, the
// sender's address line, kludges, a body, the tear line, origin, SEEN-BY and
// PATH lines, a zero byte). Arguments: the number of messages and the size
// of each message file in bytes; size 0 gives bodies of 0.4 to 3 KB.
//
//   BM_FidoWalk      open the base, then per message readHeader, startText,
//                    readLine until the line that starts with "AREA:", then
//                    the next line - what the scan does.
//   BM_PlainRead     the least work that sees the same bytes: list the
//                    board's directory, then per file open it by its path,
//                    read it to its end with read(2) into a reused 64 KB
//                    buffer, close.
//   BM_PlainReadAt   the same with openat(2) against the board's directory
//                    held open.
//   BM_FidoOpen      opening the base alone (dir_reads/open: the directory
//                    reads it makes, the drive's root and the board).
//
// Counters: msgs/s; syscalls/msg (BM_FidoWalk: the system calls of one more
// pass, made on a counting layer after the timed ones, the base's open
// included, divided by the messages); the peak of heap bytes in use during
// one pass above what was in use before it (heap_peak_open+walk: open's
// directory listing included; heap_peak_walk: the walk alone, which must
// grow neither with the size of the board nor of its messages);
// heap_kept_after_open: what open leaves in use, that is the file services'
// listing of the board, which they keep for the run (each pass starts with
// an empty cache, as a run does).
#include <benchmark/benchmark.h>
#include <dirent.h>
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
#include <string_view>
#include <utility>
#include <vector>

#include "board_text.h"
#include "heap_watch.h"
#include "msgbase/fido/fido_header.h"
#include "msgbase/fido/fido_message_base.h"
#include "platform/dos_fs.h"
#include "platform/drive_map.h"
#include "platform/linux_system_calls.h"
#include "scan_walk.h"
#include "support/fault_system_calls.h"
#include "support/temp_dir.h"
#include "support/test_env.h"

using norvask::testing::testEnv;

namespace norvask {
namespace {

using bench::heapInUse;
using bench::heapPeak;
using bench::startHeapWatch;

// --- The board ------------------------------------------------------------------

class Board {
 public:
  // `fileBytes` 0: bodies of 0.4 to 3 KB; else every message file has that
  // size (the body is cut or filled to it).
  Board(int32_t count, int32_t fileBytes) : dir_("fido-walk-bench"), count_(count) {
    dir_.makeDir("BAD");
    bench::BoardNumbers numbers(count);
    const auto next = [&numbers] { return numbers.next(); };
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
      const std::string tail = "\r--- Editor 1.0\r * Origin: Somewhere (" + sender +
                               ")\rSEEN-BY: 450/1 451/2 452/3\r\x01PATH: 450/1\r";
      const uint32_t total = fileBytes > 0 ? static_cast<uint32_t>(fileBytes)
                                           : static_cast<uint32_t>(bytes.size()) + 400 +
                                                 next() % 2600 + static_cast<uint32_t>(tail.size());
      const std::size_t room = 12 + tail.size();
      bench::appendWordLines(bytes, total > room ? total - room : 0, numbers);
      bytes += "\r" + tail;
      if (fileBytes > 0 && bytes.size() + 1 < total) bytes.append(total - 1 - bytes.size(), 'x');
      bytes.push_back('\0');
      std::ofstream(dir_.sub("BAD/" + std::to_string(n) + ".MSG"), std::ios::binary)
          .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      totalBytes_ += static_cast<int64_t>(bytes.size());
    }
  }

  std::string root() const { return dir_.str(); }
  std::string hostDir() const { return dir_.sub("BAD"); }
  int32_t count() const { return count_; }
  int64_t totalBytes() const { return totalBytes_; }
  static constexpr const char* kDosPath = "B:\\BAD";

 private:
  testing::ScopedTempDir dir_;
  int32_t count_;
  int64_t totalBytes_ = 0;
};

// One board per shape for the whole run; generating is not measured.
Board& boardOf(const benchmark::State& state) {
  static std::map<std::pair<int32_t, int32_t>, std::unique_ptr<Board>> boards;
  const auto count = static_cast<int32_t>(state.range(0));
  const auto fileBytes = static_cast<int32_t>(state.range(1));
  auto& slot = boards[{count, fileBytes}];
  if (!slot) slot = std::make_unique<Board>(count, fileBytes);
  platform::DriveMap map;
  map.set('B', slot->root());
  platform::setDriveMap(testEnv(), map);
  return *slot;
}

int64_t walkBoard(FidoMessageBase& base) { return bench::walkLikeTheScan(base, false); }

// The system calls of one pass (the base's open included), on a counting
// layer of its own with an empty cache.
uint64_t systemCallsOfOnePass(const Board& board) {
  platform::LinuxSystemCalls real;
  testing::FaultSystemCalls counting(real);
  norvask::testing::TestEnv layer(counting);
  platform::DriveMap map;
  map.set('B', board.root());
  platform::setDriveMap(testEnv(), map);
  counting.resetCounts();
  {
    FidoMessageBase base(testEnv());
    base.setDefaultZone(2);
    base.setPath(Board::kDosPath);
    if (base.open() != 0) return 0;
    walkBoard(base);
    base.close();
  }
  return counting.total();
}

void BM_FidoWalk(benchmark::State& state) {
  Board& board = boardOf(state);
  int64_t peakWithOpen = 0;
  int64_t peakWalk = 0;
  int64_t retainedByOpen = 0;
  int64_t found = 0;
  for (auto _ : state) {
    platform::clearDirectoryCache(testEnv());
    const int64_t before = startHeapWatch();
    FidoMessageBase base(testEnv());
    base.setDefaultZone(2);
    base.setPath(Board::kDosPath);
    if (base.open() != 0) {
      state.SkipWithError("open failed");
      return;
    }
    peakWithOpen = std::max(peakWithOpen, heapPeak.load() - before);
    retainedByOpen = heapInUse.load() - before;
    const int64_t walkStart = startHeapWatch();
    found = walkBoard(base);
    peakWalk = std::max(peakWalk, heapPeak.load() - walkStart);
    base.close();
    peakWithOpen = std::max(peakWithOpen, heapPeak.load() - before);
  }
  if (found != board.count()) state.SkipWithError("not every AREA: line was found");
  state.counters["msgs/s"] = benchmark::Counter(
      static_cast<double>(board.count()) * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["syscalls/msg"] = static_cast<double>(systemCallsOfOnePass(board)) / board.count();
  state.counters["heap_peak_open+walk"] = static_cast<double>(peakWithOpen);
  state.counters["heap_peak_walk"] = static_cast<double>(peakWalk);
  state.counters["heap_kept_after_open"] = static_cast<double>(retainedByOpen);
  state.SetBytesProcessed(board.totalBytes() * state.iterations());
}

// Opening the base alone: one listing of the board, sorted, and the bitmap.
void BM_FidoOpen(benchmark::State& state) {
  boardOf(state);
  const uint64_t readsBefore = platform::directoryReadCount(testEnv());
  for (auto _ : state) {
    platform::clearDirectoryCache(testEnv());
    FidoMessageBase base(testEnv());
    base.setPath(Board::kDosPath);
    if (base.open() != 0) {
      state.SkipWithError("open failed");
      return;
    }
    benchmark::DoNotOptimize(base.activeCount());
  }
  state.counters["dir_reads/open"] =
      static_cast<double>(platform::directoryReadCount(testEnv()) - readsBefore) /
      static_cast<double>(state.iterations());
}

// The names of the board's *.MSG files, as readdir hands them out.
bool listBoard(const std::string& dir, std::vector<std::string>& names) {
  names.clear();
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return false;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    if (name.size() > 4 && name.substr(name.size() - 4) == ".MSG") names.emplace_back(name);
  }
  ::closedir(d);
  return true;
}

// Reads the file to its end; the bytes read.
int64_t readToEnd(int fd, std::vector<char>& buffer) {
  int64_t bytes = 0;
  ssize_t got = 0;
  while ((got = ::read(fd, buffer.data(), buffer.size())) > 0) bytes += got;
  return bytes;
}

void plainRead(benchmark::State& state, bool relative) {
  Board& board = boardOf(state);
  const std::string dir = board.hostDir();
  std::vector<std::string> names;
  std::vector<char> buffer(64 * 1024);
  std::string path;
  int64_t peak = 0;
  for (auto _ : state) {
    const int64_t before = startHeapWatch();
    if (!listBoard(dir, names)) {
      state.SkipWithError("cannot list the board");
      return;
    }
    const int dirFd = relative ? ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    int64_t bytes = 0;
    for (const std::string& name : names) {
      int fd = -1;
      if (relative) {
        fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_CLOEXEC);
      } else {
        path.assign(dir).append("/").append(name);
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      }
      if (fd < 0) {
        state.SkipWithError("open failed");
        return;
      }
      bytes += readToEnd(fd, buffer);
      ::close(fd);
    }
    if (dirFd >= 0) ::close(dirFd);
    benchmark::DoNotOptimize(bytes);
    peak = std::max(peak, heapPeak.load() - before);
  }
  state.counters["msgs/s"] = benchmark::Counter(
      static_cast<double>(board.count()) * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["heap_peak"] = static_cast<double>(peak);
  state.SetBytesProcessed(board.totalBytes() * state.iterations());
}

void BM_PlainRead(benchmark::State& state) { plainRead(state, false); }
void BM_PlainReadAt(benchmark::State& state) { plainRead(state, true); }

// {messages, bytes per message file (0: 0.4 to 3 KB of body)}
void boards(benchmark::internal::Benchmark* b) {
  b->Args({3000, 0})->Args({30000, 0})->Args({30000, 640})->Args({3000, 61440});
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_PlainRead)->Apply(boards);
BENCHMARK(BM_PlainReadAt)->Apply(boards);
BENCHMARK(BM_FidoWalk)->Apply(boards);
BENCHMARK(BM_FidoOpen)->Args({30000, 640})->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace norvask
