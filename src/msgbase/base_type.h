// The message base type of an area, numbered as GEcho numbers it in its area
// records and as the tool's configuration stores it. A leaf header: every
// folder that names a base type includes it.
#pragma once

#include <cstdint>
#include <string_view>

namespace norvask {

enum class BaseType : std::uint8_t {
  kPassthru = 0,
  kHudson = 1,
  kFido = 2,  // *.MSG, shown as "Opus"
  kJam = 3,
};

// The number a record stores for the type.
constexpr std::uint8_t baseTypeNumber(BaseType type) { return static_cast<std::uint8_t>(type); }

// "Passthru", "Hudson", "Opus", "JAM"; the empty text for other values.
constexpr std::string_view baseTypeName(std::uint8_t baseType) {
  switch (baseType) {
    case baseTypeNumber(BaseType::kPassthru):
      return "Passthru";
    case baseTypeNumber(BaseType::kHudson):
      return "Hudson";
    case baseTypeNumber(BaseType::kFido):
      return "Opus";
    case baseTypeNumber(BaseType::kJam):
      return "JAM";
    default:
      return "";
  }
}

// The boards of a Hudson base are numbered 1 to this, wherever the program
// names a board.
inline constexpr std::uint16_t kLastHudsonBoard = 200;

}  // namespace norvask
