// The *.MSG format's factory entry (see msgbase/base_factory.h).
#pragma once

#include <cstdint>
#include <memory>

#include "msgbase/message_base.h"
#include "platform/env.h"
#include "util/text.h"

namespace norvask {

// A *.MSG base of the directory, its path set, not opened; addresses read
// without a zone get `defaultZone`. It opens its files in the Env.
std::unique_ptr<MessageBase> makeFidoBase(platform::Env& env, const Text& directory,
                                          uint16_t defaultZone);

// True when the directory exists.
bool fidoBaseTaken(platform::Env& env, const Text& directory);

// Makes the directory (and its missing parents): 0, or
// FidoMessageBase::kCreateFailed.
uint16_t createEmptyFidoBase(platform::Env& env, const Text& directory);

}  // namespace norvask
