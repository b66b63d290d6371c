// The bad-echo scan's walk over one board of a Hudson base, against plain
// sequential reads of the base's files.
//
// A base of N messages spread round-robin over 200 boards is generated
// deterministically in a temporary directory (bad-echo messages as the
// tosser files them: the "AREA:" line, kludges, a short body, tear line,
// origin, SEEN-BY and PATH lines, in 255-character blocks; most messages take
// one block, every sixteenth two, since a base's block numbers are 16-bit).
//
//   BM_HudsonScanBoard  open the base for reading, then for each message of
//                       board 7: seekFirst/seekNext, readHeader, startText,
//                       readLine until the line that starts with "AREA:" -
//                       what the scan does.
//   BM_PlainReadBase    open each of the five files, read it to its end with
//                       read(2) into a reused 64 KB buffer, close.
//
// Counters: msgs/s (messages of the board, or of the base for the plain
// read); heap_peak: the peak of heap bytes in use during one pass above what
// was in use before it, which must not grow with the size of the base.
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
#include <stdexcept>
#include <string>
#include <vector>

#include "board_text.h"
#include "heap_watch.h"
#include "msgbase/hudson/hudson_message_base.h"
#include "msgbase/hudson/hudson_records.h"
#include "platform/dos_fs.h"
#include "platform/drive_map.h"
#include "scan_walk.h"
#include "support/temp_dir.h"
#include "support/test_env.h"

using norvask::testing::testEnv;

namespace norvask {
namespace {

using bench::heapInUse;
using bench::heapPeak;
using bench::startHeapWatch;

using namespace hudson;

constexpr uint16_t kBoards = 200;
constexpr uint16_t kScannedBoard = 7;
constexpr const char* kFiles[] = {"MSGINFO.BBS", "MSGIDX.BBS", "MSGTOIDX.BBS", "MSGHDR.BBS",
                                  "MSGTXT.BBS"};

// --- The base -------------------------------------------------------------------

class Base {
 public:
  explicit Base(int32_t count) : dir_("hudson-walk-bench") {
    dir_.makeDir("HUDSON");
    bench::BoardNumbers numbers(count);
    const auto next = [&numbers] { return numbers.next(); };
    std::string info(kInfoRecordSize, '\0');
    std::string index;
    std::string names;
    std::string headers;
    std::string text;
    HudsonInfo counters;
    counters.lowNumber = 1;
    std::vector<uint8_t> record(kHeaderRecordSize);
    std::vector<uint8_t> small(kNameRecordSize);
    for (int32_t n = 1; n <= count; ++n) {
      const auto board = static_cast<uint8_t>(1 + (n - 1) % kBoards);
      const std::string sender =
          "2:" + std::to_string(100 + next() % 900) + "/" + std::to_string(next() % 500);
      std::string body = "AREA:ECHO." + std::to_string(next() % 300) + "\r";
      body += "\x01MSGID: " + sender + " " + std::to_string(next()) + "\r\x01PID: Editor 1.0\r";
      // Block numbers are 16-bit: 60,000 messages fit only when most take
      // one block, as in a base that holds that many.
      bench::appendWordLines(body, (n % 16 == 0 ? 300 : 120) + next() % 40, numbers);
      body += "\r\r--- Editor 1.0\r * Origin: Somewhere (" + sender + ")\r";
      body += "SEEN-BY: 450/1 451/2 452/3\r\x01PATH: 450/1\r";

      HudsonHeader h;
      h.number = static_cast<uint16_t>(n);
      h.startBlock = static_cast<uint16_t>(text.size() / kTextBlockSize);
      h.origZone = 2;
      h.origNet = static_cast<uint16_t>(100 + next() % 900);
      h.origNode = static_cast<uint16_t>(next() % 500);
      h.board = board;
      h.postDate = "12-24-26";
      h.postTime = "04:22";
      h.whoTo = "All";
      h.whoFrom = "Some Body " + std::to_string(next() % 1000);
      h.subjectLine = "Re: topic " + std::to_string(next() % 5000);
      uint16_t blocks = 0;
      for (std::size_t at = 0; at < body.size(); at += kBlockTextLength, ++blocks) {
        const std::string part = body.substr(at, kBlockTextLength);
        std::string block(kTextBlockSize, '\0');
        block[0] = static_cast<char>(part.size());
        block.replace(1, part.size(), part);
        text += block;
      }
      h.blockCount = blocks;
      h.encodeTo(record);
      headers.append(record.begin(), record.end());
      encodeNameRecord(small, h.whoTo);
      names.append(small.begin(), small.begin() + kNameRecordSize);
      uint8_t idx[kIndexRecordSize];
      IndexRecord{h.number, board}.encodeTo(idx);
      index.append(reinterpret_cast<const char*>(idx), kIndexRecordSize);
      counters.highNumber = h.number;
      ++counters.totalActive;
      ++counters.boardActive[board - 1];
      if (board == kScannedBoard) ++boardCount_;
    }
    if (text.size() / kTextBlockSize > 65280)
      throw std::length_error("more text blocks than a base holds");
    counters.encodeTo(std::span<uint8_t>(reinterpret_cast<uint8_t*>(info.data()), info.size()));
    write("MSGINFO.BBS", info);
    write("MSGIDX.BBS", index);
    write("MSGTOIDX.BBS", names);
    write("MSGHDR.BBS", headers);
    write("MSGTXT.BBS", text);
  }

  std::string root() const { return dir_.str(); }
  std::string hostFile(const char* name) const { return dir_.sub(std::string("HUDSON/") + name); }
  int32_t boardCount() const { return boardCount_; }
  int64_t totalBytes() const { return totalBytes_; }

 private:
  void write(const char* name, const std::string& bytes) {
    std::ofstream(hostFile(name), std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    totalBytes_ += static_cast<int64_t>(bytes.size());
  }

  testing::ScopedTempDir dir_;
  int32_t boardCount_ = 0;
  int64_t totalBytes_ = 0;
};

Base& baseOf(int32_t count) {
  static std::map<int32_t, std::unique_ptr<Base>> bases;
  auto& slot = bases[count];
  if (!slot) slot = std::make_unique<Base>(count);
  platform::DriveMap map;
  map.set('H', slot->root());
  platform::setDriveMap(testEnv(), map);
  return *slot;
}

void BM_HudsonScanBoard(benchmark::State& state) {
  Base& base = baseOf(static_cast<int32_t>(state.range(0)));
  int64_t peak = 0;
  int64_t found = 0;
  for (auto _ : state) {
    const int64_t before = startHeapWatch();
    HudsonMessageBase board(testEnv());
    board.setPath("007H:\\HUDSON");
    if (board.openReadOnly() != 0) {
      state.SkipWithError("open failed");
      return;
    }
    found = bench::walkLikeTheScan(board, true);
    board.close();
    peak = std::max(peak, heapPeak.load() - before);
  }
  if (found != base.boardCount()) state.SkipWithError("not every AREA: line was found");
  state.counters["msgs/s"] = benchmark::Counter(
      static_cast<double>(base.boardCount()) * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["heap_peak"] = static_cast<double>(peak);
}

void BM_PlainReadBase(benchmark::State& state) {
  Base& base = baseOf(static_cast<int32_t>(state.range(0)));
  std::vector<std::string> names;
  for (const char* name : kFiles) names.push_back(base.hostFile(name));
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
      static_cast<double>(state.range(0)) * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["heap_peak"] = static_cast<double>(peak);
  state.SetBytesProcessed(base.totalBytes() * state.iterations());
}

BENCHMARK(BM_PlainReadBase)->Arg(6000)->Arg(60000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HudsonScanBoard)->Arg(6000)->Arg(60000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace norvask
