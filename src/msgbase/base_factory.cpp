#include "msgbase/base_factory.h"

#include "msgbase/fido/fido_message_base.h"

namespace norvask {

namespace {
constexpr uint8_t kTypeFido = 2;
constexpr uint8_t kTypeJam = 3;
constexpr uint16_t kJamCreateFirst = 200;
constexpr uint16_t kJamCreateSecond = 10;
}  // namespace

std::unique_ptr<MessageBase> makeMessageBase(uint8_t baseType, uint16_t defaultZone) {
  if (baseType == kTypeFido) {
    auto base = std::make_unique<FidoMessageBase>();
    base->setDefaultZone(defaultZone);
    return base;
  }
  return nullptr;
}

uint16_t createJamBase(const Text& path) {
  std::unique_ptr<MessageBase> base = makeMessageBase(kTypeJam, 0);
  if (!base) return kNoJamFormat;
  base->setPath(path);
  return base->create(kJamCreateFirst, kJamCreateSecond);
}

}  // namespace norvask
