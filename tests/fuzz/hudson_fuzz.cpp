// A Hudson base: the input's first byte is the board, the rest its five
// files MSGINFO.BBS, MSGIDX.BBS, MSGTOIDX.BBS, MSGHDR.BBS and MSGTXT.BBS
// (split at the file mark), the board walked as the scan walks it.
#include <cstdint>
#include <memory>
#include <vector>

#include "base_walk.h"
#include "fuzz_support.h"
#include "msgbase/hudson/hudson_factory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t board = data[0];
  const std::vector<std::string_view> parts = norvask::fuzz::splitFiles(data + 1, size - 1, 5);
  norvask::fuzz::putFiles({{"HUDSON/MSGINFO.BBS", parts[0]},
                           {"HUDSON/MSGIDX.BBS", parts[1]},
                           {"HUDSON/MSGTOIDX.BBS", parts[2]},
                           {"HUDSON/MSGHDR.BBS", parts[3]},
                           {"HUDSON/MSGTXT.BBS", parts[4]}});
  std::unique_ptr<norvask::MessageBase> base =
      norvask::makeHudsonBase(norvask::fuzz::fuzzEnv(), board, "F:\\HUDSON\\");
  norvask::fuzz::walkBase(*base, size);
  return 0;
}
