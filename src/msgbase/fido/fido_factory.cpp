/*
 * Each function builds a FidoMessageBase in the given Env and sets its directory before using it;
 * only makeFidoBase hands the base on to its caller.
 */
#include "msgbase/fido/fido_factory.h"

#include "msgbase/fido/fido_message_base.h"

namespace norvask {

std::unique_ptr<MessageBase> makeFidoBase(platform::Env& env, const Text& directory,
                                          uint16_t defaultZone) {
  auto base = std::make_unique<FidoMessageBase>(env);
  base->setDefaultZone(defaultZone);
  base->setPath(directory);
  return base;
}

bool fidoBaseTaken(platform::Env& env, const Text& directory) {
  FidoMessageBase base(env);
  base.setPath(directory);
  return base.exists();
}

uint16_t createEmptyFidoBase(platform::Env& env, const Text& directory) {
  FidoMessageBase base(env);
  base.setPath(directory);
  // create ignores both arguments, so the zeros have no effect.
  return base.create(0, 0);
}

}  // namespace norvask
