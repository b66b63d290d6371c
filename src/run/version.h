// The program's version text, as the banner, the log header, the %V escape
// and the report show it.
#pragma once

namespace norvask {

inline constexpr const char* kVersionText = "Norvask 1.06";

}  // namespace norvask
