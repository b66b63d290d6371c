// norvask-setup: companion tools for Norvask.
//
//   norvask-setup sample DIR   write a small sample GEcho system into DIR
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/sample_system.h"
#include "fileio/file_services.h"
#include "platform/linux_system_calls.h"

namespace {

int usage() {
  std::fputs(
      "Usage: norvask-setup sample DIR\n"
      "  sample DIR   write a small GEcho system with a *.MSG bad-echo board into DIR;\n"
      "               then run: cd DIR/NORVASK && NORVASK_DRIVES=C=DIR norvask SCAN\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  norvask::platform::LinuxSystemCalls calls;
  norvask::FileLayer files(calls);
  if (args.size() != 2 || args[0] != "sample") return usage();
  std::error_code ec;
  const std::filesystem::path dir = std::filesystem::absolute(args[1], ec);
  if (ec || !std::filesystem::is_directory(dir, ec)) {
    std::fprintf(stderr, "norvask-setup: %s is not a directory\n", args[1].c_str());
    return 1;
  }
  const std::string problem = norvask::writeSampleSystem(dir.lexically_normal().string());
  if (!problem.empty()) {
    std::fprintf(stderr, "norvask-setup: %s\n", problem.c_str());
    return 1;
  }
  std::printf("Sample GEcho system written to %s\n", dir.c_str());
  return 0;
}
