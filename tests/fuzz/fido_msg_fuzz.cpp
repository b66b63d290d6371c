// A *.MSG board: the input is up to three message files, 1.MSG, 2.MSG and
// 7.MSG (split at the file mark), walked as the scan walks a board.
#include <cstdint>
#include <memory>
#include <vector>

#include "base_walk.h"
#include "fuzz_support.h"
#include "msgbase/fido/fido_factory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string_view> parts = norvask::fuzz::splitFiles(data, size, 3);
  std::vector<std::pair<std::string, std::string_view>> files{{"BOARD/1.MSG", parts[0]}};
  if (!parts[1].empty()) files.emplace_back("BOARD/2.MSG", parts[1]);
  if (!parts[2].empty()) files.emplace_back("BOARD/7.MSG", parts[2]);
  norvask::fuzz::putFiles(files);
  std::unique_ptr<norvask::MessageBase> base =
      norvask::makeFidoBase(norvask::fuzz::fuzzEnv(), "F:\\BOARD\\", 2);
  norvask::fuzz::walkBase(*base, size);
  return 0;
}
