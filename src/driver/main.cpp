// The norvask executable: a thin wrapper over runProgram on the real kernel.
#include <string>
#include <vector>

#include "driver/program.h"
#include "platform/linux_system_calls.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  norvask::platform::LinuxSystemCalls calls;
  return norvask::runProgram(args, calls);
}
