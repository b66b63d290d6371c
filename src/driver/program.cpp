#include "driver/program.h"

namespace norvask {

int runProgram(const std::vector<std::string>& args) { return args.empty() ? 1 : 0; }

}  // namespace norvask
