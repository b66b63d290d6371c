#include "msgbase/jam/jam_factory.h"

#include "fileio/file_helpers.h"
#include "msgbase/jam/jam_message_base.h"
#include "msgbase/jam/jam_names.h"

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
  JamMessageBase base(env);
  base.setPath(basePath);
  if (base.exists()) return 0;
  return base.create(kCreateFirst, kCreateSecond);
}

}  // namespace norvask
