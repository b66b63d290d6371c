#include "msgbase/base_factory.h"

#include <string>
#include <utility>

#include "fileio/file_helpers.h"
#include "msgbase/fido/fido_factory.h"
#include "msgbase/fido/fido_names.h"
#include "msgbase/hudson/hudson_factory.h"
#include "msgbase/jam/jam_factory.h"
#include "util/text_utils.h"

namespace norvask {

Text locationText(const BaseLocation& location) {
  if (location.type != BaseType::kHudson) return location.path;
  const Text board("board " + std::to_string(location.board));
  return location.directory.empty() ? board : board + Text(" in ") + location.directory;
}

Text locationPath(const BaseLocation& location) {
  // A directory is asked for with its separator, so that a file of that name
  // is explained as a file and not as a missing directory.
  const Text& path = location.type == BaseType::kHudson ? location.directory : location.path;
  if (location.type == BaseType::kJam || path.empty()) return path;
  return withBackslash(path);
}

std::unique_ptr<MessageBase> makeMessageBase(platform::Env& env, const BaseLocation& location,
                                             uint16_t defaultZone) {
  switch (location.type) {
    case BaseType::kFido:
      return makeFidoBase(env, location.path, defaultZone);
    case BaseType::kJam:
      return makeJamBase(env, location.path);
    case BaseType::kHudson:
      return makeHudsonBase(env, location.board, location.directory);
    case BaseType::kPassthru:
      break;
  }
  return nullptr;
}

std::string OpenedBase::statusText() const {
  return "(status " + std::to_string(status) + ")" + (why.empty() ? "" : ": " + why);
}

OpenedBase openMessageBase(platform::Env& env, const BaseLocation& location, uint16_t defaultZone,
                           BaseAccess access) {
  OpenedBase opened;
  std::unique_ptr<MessageBase> base = makeMessageBase(env, location, defaultZone);
  if (!base) {
    opened.problem = OpenProblem::kHoldsNoMessages;
    return opened;
  }
  // Of the formats only Hudson makes a missing base when it opens.
  if (access == BaseAccess::kReadOnlyExisting && location.type == BaseType::kHudson &&
      !base->exists()) {
    opened.problem = OpenProblem::kNotThereYet;
    return opened;
  }
  opened.status = access == BaseAccess::kReadWrite ? base->open() : base->openReadOnly();
  if (opened.status != 0) {
    opened.problem = OpenProblem::kOpenFailed;
    opened.why = explainPathProblem(env, locationPath(location));
    return opened;
  }
  opened.base = std::move(base);
  return opened;
}

Text fidoMessageFileName(int32_t number) { return fido::messageFileName(Text(), number); }

bool baseNameTaken(platform::Env& env, BaseType type, const Text& basePath) {
  switch (type) {
    case BaseType::kFido:
      return fidoBaseTaken(env, basePath);
    case BaseType::kJam:
      return jamBaseTaken(env, basePath);
    case BaseType::kHudson:
    case BaseType::kPassthru:
      break;
  }
  return false;
}

uint16_t createEmptyBase(platform::Env& env, const BaseLocation& location) {
  switch (location.type) {
    case BaseType::kFido:
      return createEmptyFidoBase(env, location.path);
    case BaseType::kJam:
      return createEmptyJamBase(env, location.path);
    case BaseType::kHudson:
      return createEmptyHudsonBase(env, location.directory);
    case BaseType::kPassthru:
      break;
  }
  return kFormatNotAvailable;
}

uint16_t finishEmptyBase(platform::Env& env, const BaseLocation& location) {
  switch (location.type) {
    case BaseType::kFido:
      return createEmptyFidoBase(env, location.path);
    case BaseType::kJam:
      return finishEmptyJamBase(env, location.path);
    case BaseType::kHudson: {
      const uint16_t status = createEmptyHudsonBase(env, location.directory);
      return status == kHudsonBaseExists ? 0 : status;
    }
    case BaseType::kPassthru:
      break;
  }
  return kFormatNotAvailable;
}

}  // namespace norvask
