/*
 * Keeps the process-wide table from switch names to the helper functions they start.
 */
#include "support/helper_switch.h"

#include <map>
#include <string>

namespace norvask::testing {
namespace {

std::map<std::string, HelperMain, std::less<>>& registry() {
  // Built on first use, as registrations may run during static initialization.
  static std::map<std::string, HelperMain, std::less<>> switches;
  return switches;
}

}  // namespace

HelperSwitch::HelperSwitch(const char* name, HelperMain run) { registry()[name] = run; }

HelperMain helperFor(std::string_view name) {
  auto it = registry().find(name);
  return it == registry().end() ? nullptr : it->second;
}

}  // namespace norvask::testing
