// Making Hudson base objects for the callers that choose a format by type.
#pragma once

#include <cstdint>
#include <memory>

#include "msgbase/message_base.h"
#include "platform/env.h"
#include "util/text.h"

namespace norvask {

// A HudsonMessageBase for the board of the base in the directory, its path
// set, not opened; it opens its files in the Env.
std::unique_ptr<MessageBase> makeHudsonBase(platform::Env& env, uint16_t board,
                                            const Text& directory);

// Makes an empty base in the directory (the directory too, when missing): 0,
// or the error. A directory that already holds any of the base's five files
// is left alone and answers kHudsonBaseExists, since those files are shared
// by every board of the system. What a stopped creation left (no message,
// an empty file or the whole counters missing) is finished.
inline constexpr uint16_t kHudsonBaseExists = 80;
uint16_t createEmptyHudsonBase(platform::Env& env, const Text& directory);

}  // namespace norvask
