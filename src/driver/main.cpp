// The norvask executable: a thin wrapper over runProgram.
#include <string>
#include <vector>

#include "driver/program.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return norvask::runProgram(args);
}
