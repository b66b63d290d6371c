#include "msgbase/jam/jam_factory.h"

#include "fileio/file_helpers.h"
#include "msgbase/jam/jam_message_base.h"
#include "msgbase/jam/jam_names.h"
#include "msgbase/jam/jam_records.h"

namespace norvask {

namespace {
// The two numbers area creation passes; the base ignores them.
constexpr uint16_t kCreateFirst = 200;
constexpr uint16_t kCreateSecond = 10;
}  // namespace

std::unique_ptr<MessageBase> makeJamBase(platform::Env& env, const Text& basePath) {
  auto base = std::make_unique<JamMessageBase>(env);
  base->setPath(basePath);
  return base;
}

bool jamBaseTaken(platform::Env& env, const Text& basePath) {
  const Text path = jam::cutBasePath(basePath);
  if (jam::baseLeafName(path).empty()) return true;
  return fileExists(env, jam::headerFileName(path)) || fileExists(env, jam::textFileName(path)) ||
         fileExists(env, jam::indexFileName(path)) || fileExists(env, jam::lastReadFileName(path));
}

uint16_t createEmptyJamBase(platform::Env& env, const Text& basePath) {
  JamMessageBase base(env);
  base.setPath(basePath);
  return base.create(kCreateFirst, kCreateSecond);
}

uint16_t finishEmptyJamBase(platform::Env& env, const Text& basePath) {
  const Text path = jam::cutBasePath(basePath);
  const Text headerName = jam::headerFileName(path);
  const Text others[] = {jam::lastReadFileName(path), jam::textFileName(path),
                         jam::indexFileName(path)};
  const int32_t headerSize = fileSizeOf(env, headerName);
  if (headerSize >= static_cast<int32_t>(jam::HeaderInfo::kEncodedSize)) {
    // A whole .JHR: the base is there; a file our create had not made yet
    // is made empty, the others are opened and left as they are.
    for (const Text& name : others) {
      const uint16_t error = writeFile(env, name, nullptr, 0);
      if (error != 0) return error;
    }
    return 0;
  }
  // No .JHR or a part of its header info: what our create leaves holds no
  // message, so files with bytes in them are not its leftovers.
  for (const Text& name : others) {
    if (fileSizeOf(env, name) > 0) return kJamLeftoversNotEmpty;
  }
  if (headerSize >= 0) {
    const uint16_t error = deleteFile(env, headerName);
    if (error != 0) return error;
  }
  return createEmptyJamBase(env, path);
}

}  // namespace norvask
