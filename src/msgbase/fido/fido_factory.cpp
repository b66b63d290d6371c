#include "msgbase/fido/fido_factory.h"

#include "msgbase/fido/fido_message_base.h"

namespace norvask {

std::unique_ptr<MessageBase> makeFidoBase(const Text& directory, uint16_t defaultZone) {
  auto base = std::make_unique<FidoMessageBase>();
  base->setDefaultZone(defaultZone);
  base->setPath(directory);
  return base;
}

bool fidoBaseTaken(const Text& directory) {
  FidoMessageBase base;
  base.setPath(directory);
  return base.exists();
}

uint16_t createEmptyFidoBase(const Text& directory) {
  FidoMessageBase base;
  base.setPath(directory);
  return base.create(0, 0);
}

}  // namespace norvask
