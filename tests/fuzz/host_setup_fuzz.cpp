// SETUP.GE: the setup decoded from any bytes (as long as its revision
// needs), and loadHostSetup over the input as the file.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "host/area_file.h"
#include "host/host_setup.h"

// Takes the same bytes down two roads: decoded and encoded again in memory, then written to a file
// that loadHostSetup reads into a fresh GeFiles. A failed load is an accepted outcome.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using norvask::HostSetup;
  std::vector<std::byte> image(HostSetup::kEncodedSize);
  // A short input leaves the rest of the image zero, and a long one is cut at kEncodedSize.
  std::memcpy(image.data(), data, size < image.size() ? size : image.size());
  const HostSetup decoded = HostSetup::decodeFrom(image);
  std::vector<std::byte> again(decoded.encodedSize());
  decoded.encodeTo(again);
  // Runs one past the last index: a count of 3 asks for 0 to 3.
  for (std::size_t i = 0; i <= decoded.akaCount(); ++i) (void)decoded.aka(i);
  for (std::size_t n = 0; n <= HostSetup::kOriginCount + 1; ++n) (void)decoded.origin(n);
  (void)decoded.badEchoBoardNumber();

  norvask::fuzz::putFiles(
      {{"SETUP.GE", std::string_view(reinterpret_cast<const char*>(data), size)}});
  norvask::GeFiles ge(norvask::fuzz::fuzzEnv());
  const norvask::Status status = norvask::loadHostSetup(ge, norvask::fuzz::kDriveRoot);
  if (status.isOk()) {
    for (std::size_t i = 0; i < ge.hostSetup.akaCount(); ++i) (void)ge.hostSetup.aka(i);
    (void)ge.hostSetup.badEchoBoardNumber();
  }
  return 0;
}
