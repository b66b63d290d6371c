// The JAM format's entry points for the format factory, area creation and
// the scan.
#pragma once

#include <cstdint>
#include <memory>

#include "msgbase/message_base.h"
#include "platform/env.h"
#include "util/text.h"

namespace norvask {

// A new JamMessageBase with the path set, not opened; it opens its files in
// the Env.
std::unique_ptr<MessageBase> makeJamBase(platform::Env& env, const Text& basePath);

// Whether a JAM base name is taken: any of its .JHR, .JDT, .JDX and .JLR
// files exists under that name, in any letter case. Whether the files could
// be opened does not matter (a read-only base of another user is taken all
// the same). An empty base name (a path that ends in its directory) counts
// as taken.
bool jamBaseTaken(platform::Env& env, const Text& basePath);

// Creates an empty base at the path (the directory is made when missing):
// 0 or the error number.
uint16_t createEmptyJamBase(platform::Env& env, const Text& basePath);

// finishEmptyJamBase: the .JHR is missing or short while another of the
// files holds bytes, which no stopped creation leaves.
inline constexpr uint16_t kJamLeftoversNotEmpty = 503;

// Makes whole the empty base a stopped creation of this program left at the
// path: a base with a whole .JHR is left as it is (a missing .JDT, .JDX or
// .JLR made empty); a missing .JHR or one shorter than its header info,
// beside empty or missing other files, is made anew. 0 when the base is
// whole afterwards, else the error number.
uint16_t finishEmptyJamBase(platform::Env& env, const Text& basePath);

}  // namespace norvask
