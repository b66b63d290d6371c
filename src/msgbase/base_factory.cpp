#include "msgbase/base_factory.h"

#include <string>

#include "fileio/file_helpers.h"
#include "msgbase/fido/fido_factory.h"
#include "msgbase/hudson/hudson_factory.h"
// The JAM folder joins with its entries, msgbase/jam/jam_factory.h, and the
// lines marked "JAM:" below.

namespace norvask {

namespace {

// Until the JAM folder provides jamBaseTaken: a JAM base counts as present
// when its message text file can be opened.
constexpr const char* kJamTextExtension = ".JDT";

// A Hudson base's path text carries the board in its first three
// characters; a number of more digits shows as "000".
Text boardDigits(uint16_t board) {
  const std::string digits = std::to_string(board);
  if (digits.size() > 3) return Text("000");
  return Text(std::string(3 - digits.size(), '0') + digits);
}

}  // namespace

Text locationText(const BaseLocation& location) {
  if (location.type == BaseType::kHudson) return boardDigits(location.board) + location.directory;
  return location.path;
}

std::unique_ptr<MessageBase> makeMessageBase(const BaseLocation& location, uint16_t defaultZone) {
  switch (location.type) {
    case BaseType::kFido:
      return makeFidoBase(location.path, defaultZone);
    case BaseType::kJam:
      // JAM: return makeJamBase(location.path);
      return nullptr;
    case BaseType::kHudson:
      return makeHudsonBase(location.board, location.directory);
    case BaseType::kPassthru:
      break;
  }
  return nullptr;
}

bool baseNameTaken(BaseType type, const Text& basePath) {
  switch (type) {
    case BaseType::kFido:
      return fidoBaseTaken(basePath);
    case BaseType::kJam:
      // JAM: return jamBaseTaken(basePath);
      return canOpenFile(basePath + kJamTextExtension);
    case BaseType::kHudson:
    case BaseType::kPassthru:
      break;
  }
  return false;
}

uint16_t createEmptyBase(const BaseLocation& location) {
  switch (location.type) {
    case BaseType::kFido:
      return createEmptyFidoBase(location.path);
    case BaseType::kJam:
      // JAM: return createEmptyJamBase(location.path);
      return kFormatNotAvailable;
    case BaseType::kHudson:
      return createEmptyHudsonBase(location.directory);
    case BaseType::kPassthru:
      break;
  }
  return kFormatNotAvailable;
}

}  // namespace norvask
