// The names of GEcho's files that Norvask reads and extends.
#pragma once

namespace norvask {

inline constexpr const char* kHostSetupName = "SETUP.GE";
inline constexpr const char* kAreaFileName = "AREAFILE.GE";
inline constexpr const char* kAreaIndexName = "AREAFILE.GEX";

}  // namespace norvask
