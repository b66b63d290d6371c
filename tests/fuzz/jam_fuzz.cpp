// A JAM base: the input is its four files .JHR, .JDT, .JDX and .JLR (split
// at the file mark), walked as the scan walks a board.
#include <cstdint>
#include <memory>
#include <vector>

#include "base_walk.h"
#include "fuzz_support.h"
#include "msgbase/jam/jam_factory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string_view> parts = norvask::fuzz::splitFiles(data, size, 4);
  norvask::fuzz::putFiles({{"JAM/BAD.JHR", parts[0]},
                           {"JAM/BAD.JDT", parts[1]},
                           {"JAM/BAD.JDX", parts[2]},
                           {"JAM/BAD.JLR", parts[3]}});
  std::unique_ptr<norvask::MessageBase> base =
      norvask::makeJamBase(norvask::fuzz::fuzzEnv(), "F:\\JAM\\BAD");
  norvask::fuzz::walkBase(*base, size);
  return 0;
}
