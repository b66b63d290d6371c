// Opening files by DOS names in another case than on disk: every file of a
// directory is opened and closed through the file services, for a small and
// a large directory. The cost per file must stay flat as the directory
// grows, since names are found through the per-directory listing cache, not
// by reading the directory for each lookup.
//
//   build/bench/dos_path_bench
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "fileio/dos_file.h"
#include "platform/dos_fs.h"
#include "support/temp_dir.h"
#include "support/temp_dir_drives.h"
#include "support/test_env.h"

using norvask::testing::testEnv;

namespace {

using norvask::DosFile;
using norvask::Text;

void openEveryFileInOtherCase(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  norvask::testing::ScopedTempDir dir("dos-path-bench");
  dir.makeDir("Echo");
  // Stored lower case, as a native tosser writes them; opened upper case.
  std::vector<Text> names;
  for (int i = 1; i <= count; ++i) {
    std::string file = std::to_string(i) + ".msg";
    int fd = ::open(dir.sub("Echo/" + file).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
    names.emplace_back("C:\\ECHO\\" + std::to_string(i) + ".MSG");
  }
  norvask::testing::ScopedDriveMap drives({{'C', dir.str()}});
  const uint64_t readsBefore = norvask::platform::directoryReadCount(testEnv());
  size_t failures = 0;
  for (auto _ : state) {
    for (const Text& name : names) {
      DosFile f;
      (void)norvask::bindFile(f, name);
      if (norvask::openRetry(testEnv(), f, norvask::kOpenReadDenyNone, 1) != 0) ++failures;
      norvask::closeFile(f);
    }
  }
  state.SetItemsProcessed(state.iterations() * count);
  state.counters["files"] = count;
  // Seconds per file: the inverse of the file rate.
  state.counters["per_file"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * count,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["dir_reads"] =
      static_cast<double>(norvask::platform::directoryReadCount(testEnv()) - readsBefore);
  if (failures != 0) state.SkipWithError("a file did not open");
}

BENCHMARK(openEveryFileInOtherCase)->Arg(1000)->Arg(30000)->Unit(benchmark::kMillisecond);

}  // namespace
