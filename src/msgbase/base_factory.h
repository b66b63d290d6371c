// Making the message base object for a base type (1 Hudson, 2 *.MSG, 3 JAM).
#pragma once

#include <cstdint>
#include <memory>

#include "msgbase/message_base.h"
#include "util/text.h"

namespace norvask {

// A new, unopened base of the type; a *.MSG base gets `defaultZone` for the
// addresses it reads. Null for a pass-through area, an unknown type, or a
// format this build does not carry.
std::unique_ptr<MessageBase> makeMessageBase(uint8_t baseType, uint16_t defaultZone);

// Creates an empty JAM base at the path (base name without extension).
// Answers the base's status, 0 on success; kNoJamFormat when the format is
// not available.
inline constexpr uint16_t kNoJamFormat = 1;
uint16_t createJamBase(const Text& path);

}  // namespace norvask
