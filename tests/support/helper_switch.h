// Test binaries re-executed as helper processes: a test file registers a
// switch and the function that runs when the binary starts with it
//
//   const HelperSwitch kWriter("--hudson-writer", runHudsonWriter);
//
// and the one test main (test_main.cpp) runs that function instead of the
// tests. The registration must live in a test source of the executable, not
// in the support library, so that the linker keeps it.
#pragma once

#include <string_view>

namespace norvask::testing {

using HelperMain = int (*)(int argc, char** argv);

class HelperSwitch {
 public:
  HelperSwitch(const char* name, HelperMain run);
};

// The function registered for the switch, nullptr when none is.
HelperMain helperFor(std::string_view name);

}  // namespace norvask::testing
