/*
 * Keeps one scratch directory and one Env for the process, both built by the first call that needs
 * them. A target cuts its input with splitFiles, puts the parts on disk with putFiles and reads
 * them back through fuzzEnv; each putFiles replaces what the previous input left.
 */
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

#include "platform/dos_fs.h"
#include "platform/drive_map.h"
#include "platform/env.h"
#include "platform/linux_system_calls.h"

namespace norvask::fuzz {
namespace {

struct Scratch {
  Scratch() : env(calls, stderr, false) {
    std::random_device random;
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (;;) {
      dir = base / ("norvask-fuzz-" + std::to_string(random()));
      // False means the name is already taken, so another number is drawn; other failures throw
      // and end the loop.
      if (std::filesystem::create_directory(dir)) break;
    }
    platform::DriveMap map;
    map.set(kDrive, dir.string());
    platform::setDriveMap(env, std::move(map));
    text = dir.string();
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  // Must stay declared before env, which is constructed over it: members are destroyed in reverse
  // order, so the calls outlive the Env.
  platform::LinuxSystemCalls calls;
  platform::Env env;
  std::filesystem::path dir;
  std::string text;
};

Scratch& scratch() {
  static Scratch instance;
  return instance;
}

}  // namespace

std::vector<std::string_view> splitFiles(const std::uint8_t* data, std::size_t size,
                                         std::size_t count) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> parts;
  while (parts.size() + 1 < count) {
    const std::size_t mark = rest.find(kFileMark);
    if (mark == std::string_view::npos) break;
    parts.push_back(rest.substr(0, mark));
    rest.remove_prefix(mark + kFileMark.size());
  }
  parts.push_back(rest);
  // Pads with empty views: "a@@FILE@@b" with a count of 3 gives "a", "b" and "". The views point
  // into data, which must outlive them.
  parts.resize(count);
  return parts;
}

std::string joinFiles(const std::vector<std::string>& parts) {
  std::string joined;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) joined += kFileMark;
    joined += parts[i];
  }
  return joined;
}

const std::string& scratchDir() { return scratch().text; }

platform::Env& fuzzEnv() { return scratch().env; }

void putFiles(const std::vector<std::pair<std::string, std::string_view>>& files) {
  Scratch& s = scratch();
  for (const auto& entry : std::filesystem::directory_iterator(s.dir)) {
    std::filesystem::remove_all(entry.path());
  }
  for (const auto& [name, content] : files) {
    const std::filesystem::path file = s.dir / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
  }
  platform::clearDirectoryCache(scratch().env);
}

void boundBroken(const char* what) {
  std::fprintf(stderr, "fuzz: bound broken: %s\n", what);
  // abort runs no static destructors, so the scratch directory stays on disk with the files of the
  // failing input.
  std::abort();
}

}  // namespace norvask::fuzz
