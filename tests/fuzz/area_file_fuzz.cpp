// AREAFILE.GE and AREAFILE.GEX: the input is both files (split at the file
// mark), loaded as a run loads them, the index opened and repaired (read
// only, and then writing the missing entries).
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "host/area_file.h"
#include "host/host_setup.h"
#include "util/text.h"

namespace {

void loadAll(const std::vector<std::string_view>& parts, bool readOnly, uint8_t revision) {
  norvask::fuzz::putFiles({{"AREAFILE.GE", parts[0]}, {"AREAFILE.GEX", parts[1]}});
  norvask::GeFiles ge(norvask::fuzz::fuzzEnv());
  ge.readOnly = readOnly;
  ge.hostSetup.revision = revision;
  ge.hostSetup.legacyBadEchoBoard = 1;
  ge.hostSetup.badEchoBoard = 1;
  if (!norvask::loadAreaFile(ge, norvask::fuzz::kDriveRoot, 2).isOk()) return;
  for (uint16_t n = norvask::kFirstJamNumber; n <= norvask::kLastJamNumber; n += 97) {
    (void)ge.jamNumbersInUse.contains(n);
  }
  if (!norvask::openAreaIndex(ge, norvask::fuzz::kDriveRoot).isOk()) return;
  std::vector<norvask::Text> added;
  (void)norvask::repairAreaIndex(ge, added);
  if (added.size() > ge.activeRecords.size()) norvask::fuzz::boundBroken("more repairs than areas");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string_view> parts = norvask::fuzz::splitFiles(data, size, 2);
  loadAll(parts, true, 2);
  loadAll(parts, false, 3);
  return 0;
}
