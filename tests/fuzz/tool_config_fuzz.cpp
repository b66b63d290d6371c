// SETUP.NV: the record decoded from any bytes, and loadToolConfig's checks
// over the input as the file (once as it stands, once with its CRC sealed,
// so that the checks behind the CRC are reached too).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "run/exit_code.h"
#include "run/run_context.h"
#include "run/tool_config.h"
#include "util/le_coding.h"

namespace {

using norvask::ToolConfig;

void load(std::string_view file) {
  norvask::fuzz::putFiles({{"SETUP.NV", file}});
  norvask::RunContext ctx(norvask::fuzz::fuzzEnv(), {});
  try {
    norvask::endRunOnFailure(norvask::loadToolConfig(ctx));
    if (!ctx.config.indexesValid()) norvask::fuzz::boundBroken("a loaded SETUP.NV has bad indexes");
    (void)ctx.config.reportAddress();
    (void)ctx.config.reportName();
  } catch (const norvask::FatalError& error) {
    if (error.code() != norvask::ExitCode::kConfig) norvask::fuzz::boundBroken("not a config end");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool environment = [] {
    (void)norvask::fuzz::scratchDir();
    // SETUP.NV is found along GE, here the scratch drive only.
    setenv("GE", norvask::fuzz::kDriveRoot, 1);
    setenv("PATH", "", 1);
    return true;
  }();
  (void)environment;

  std::vector<std::byte> image(ToolConfig::kEncodedSize);
  std::memcpy(image.data(), data, size < image.size() ? size : image.size());
  ToolConfig config = ToolConfig::decodeFrom(image);
  std::vector<std::byte> again(ToolConfig::kEncodedSize);
  config.encodeTo(again);
  (void)config.indexesValid();
  (void)norvask::expandDescription(config.areaTemplate.description, config.monthNames[0]);

  const std::string_view input(reinterpret_cast<const char*>(data), size);
  load(input);
  if (size >= ToolConfig::kEncodedSize) {
    std::string sealed(input);
    auto bytes = std::span(reinterpret_cast<std::byte*>(sealed.data()), sealed.size());
    const uint32_t crc = ToolConfig::computeCrc(bytes);
    for (int i = 0; i < 4; ++i) {
      sealed[ToolConfig::kOffCrc + i] = static_cast<char>((crc >> (8 * i)) & 0xFF);
    }
    load(sealed);
  }
  return 0;
}
