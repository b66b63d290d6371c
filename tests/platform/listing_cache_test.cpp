// The listing cache across our own changes: a directory we create names in
// is not read again for them, and a name another program makes, even in the
// same tick of the directory's clock as our change, is never hidden, with
// the directory watched and in every way of going without the watch.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <string>
#include <utility>

#include "platform/dos_fs.h"
#include "platform/linux_system_calls.h"
#include "support/fault_system_calls.h"
#include "support/temp_dir.h"
#include "support/temp_dir_drives.h"
#include "support/test_env.h"

namespace norvask::testing {
namespace {

enum class Watching {
  kWatched,          // a local file system, the watch in place
  kNetwork,          // a file system that does not report others' changes
  kNoWatch,          // the watch refused (the watch limit)
  kNoQueue,          // no queue for watches (the instance limit)
  kEventsOverflow,   // the queue overflowed before the miss: events lost
  kEventsUnreadable  // the queue cannot be read
};

// The fault layer, able to play a network file system and a queue that
// overflows (its events are lost, an overflow is reported instead).
class WatchSeam : public FaultSystemCalls {
 public:
  using FaultSystemCalls::FaultSystemCalls;
  bool network = false;
  bool overflowNext = false;

  int fileSystemType(const std::string& path, int64_t& type) override {
    const int err = FaultSystemCalls::fileSystemType(path, type);
    if (err == 0 && network) type = 0x6969;  // NFS
    return err;
  }
  int readWatchEvents(int queueFd, const platform::WatchEventVisitor& visit) override {
    if (!overflowNext) return FaultSystemCalls::readWatchEvents(queueFd, visit);
    overflowNext = false;
    const int err = FaultSystemCalls::readWatchEvents(queueFd, [](const platform::WatchEvent&) {});
    if (err != 0) return err;
    visit(platform::WatchEvent{});  // an overflow: no watch, no name
    return 0;
  }
};

const char* nameOf(Watching w) {
  switch (w) {
    case Watching::kWatched:
      return "watched";
    case Watching::kNetwork:
      return "network file system";
    case Watching::kNoWatch:
      return "watch refused";
    case Watching::kNoQueue:
      return "no watch queue";
    case Watching::kEventsOverflow:
      return "events lost in an overflow";
    case Watching::kEventsUnreadable:
      break;
  }
  return "events unreadable";
}

// A drive C: with an empty C:\JAM, over the seam set up for `w` before the
// Env makes its first call.
struct Scratch {
  explicit Scratch(Watching w) {
    seam.network = w == Watching::kNetwork;
    if (w == Watching::kNoWatch) seam.failNth(Call::kWatchDirectory, 1, ENOSPC, true);
    if (w == Watching::kNoQueue) seam.failNth(Call::kWatchQueue, 1, EMFILE, true);
    files.emplace(seam);
    drives.emplace(files->env(),
                   std::initializer_list<std::pair<char, std::string>>{{'C', c.str()}});
    c.makeDir("JAM");
  }
  platform::Env& env() { return files->env(); }

  ScopedTempDir c{"listing-cache"};
  platform::LinuxSystemCalls real;
  WatchSeam seam{real};
  std::optional<TestEnv> files;
  std::optional<ScopedDriveMap> drives;
};

std::string area(int i) { return "C:\\JAM\\A" + std::to_string(i) + ".JHR"; }

bool create(platform::Env& env, const std::string& dosPath) {
  platform::HostFile f;
  return platform::createFileTruncated(env, dosPath, f) == 0;
}

TEST(ListingCacheTest, OwnCreationsCostNoListingWhereTheDirectoryIsWatched) {
  struct Case {
    Watching watching;
    int creations;
  };
  // Without a watch every miss after our change reads the directory again,
  // as it must: fewer names keep those cases short.
  const Case cases[] = {{Watching::kWatched, 2000},
                        {Watching::kNetwork, 200},
                        {Watching::kNoWatch, 200},
                        {Watching::kNoQueue, 200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(nameOf(c.watching));
    Scratch s(c.watching);
    ASSERT_FALSE(platform::regularFileExists(s.env(), "C:\\JAM\\NONE"));
    const uint64_t before = platform::directoryReadCount(s.env());
    for (int i = 0; i < c.creations; ++i) {
      // As an area is made: its name missed, then created.
      ASSERT_FALSE(platform::regularFileExists(s.env(), area(i))) << i;
      ASSERT_TRUE(create(s.env(), area(i))) << i;
    }
    for (int i = 0; i < c.creations; ++i)
      ASSERT_TRUE(platform::regularFileExists(s.env(), area(i)));
    ASSERT_FALSE(platform::regularFileExists(s.env(), "C:\\JAM\\NONE"));
    const uint64_t reads = platform::directoryReadCount(s.env()) - before;
    if (c.watching == Watching::kWatched) {
      EXPECT_EQ(reads, 0u);
    } else {
      EXPECT_GE(reads, static_cast<uint64_t>(c.creations));
    }
  }
}

TEST(ListingCacheTest, AnotherProgramsNameMadeInTheTickOfOurChangeIsFound) {
  for (const Watching w :
       {Watching::kWatched, Watching::kNetwork, Watching::kNoWatch, Watching::kNoQueue,
        Watching::kEventsOverflow, Watching::kEventsUnreadable}) {
    SCOPED_TRACE(nameOf(w));
    Scratch s(w);
    ASSERT_TRUE(create(s.env(), "C:\\JAM\\FIRST.JHR"));
    ASSERT_FALSE(platform::regularFileExists(s.env(), "C:\\JAM\\NONE"));
    // Right after our create reaches the disk another program makes its
    // file, and the directory's time is as our change left it: one tick.
    const std::string dir = s.c.sub("JAM");
    s.seam.afterCall = [&](Call kind, const std::string& path) {
      if (kind != Call::kOpen || path.find("MINE") == std::string::npos) return;
      struct stat ours {};
      ASSERT_EQ(::stat(dir.c_str(), &ours), 0);
      s.c.writeFile("JAM/other.jhr", "x");
      const struct timespec times[2] = {ours.st_atim, ours.st_mtim};
      ASSERT_EQ(::utimensat(AT_FDCWD, dir.c_str(), times, 0), 0);
    };
    ASSERT_TRUE(create(s.env(), "C:\\JAM\\MINE.JHR"));
    s.seam.afterCall = nullptr;
    s.seam.overflowNext = w == Watching::kEventsOverflow;
    if (w == Watching::kEventsUnreadable) s.seam.failNth(Call::kReadWatchEvents, 1, EIO);
    EXPECT_TRUE(platform::regularFileExists(s.env(), "C:\\JAM\\OTHER.JHR"));
    EXPECT_TRUE(platform::regularFileExists(s.env(), "C:\\JAM\\MINE.JHR"));
  }
}

}  // namespace
}  // namespace norvask::testing
