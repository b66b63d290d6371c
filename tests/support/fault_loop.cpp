/*
 * Builds the arming function and the message texts for a fault loop; failingNth captures n and err
 * by value, so its function can outlive the caller's variables.
 */
#include "support/fault_loop.h"

namespace norvask::testing {

std::function<void(FaultSystemCalls&)> failingNth(uint64_t n, int err) {
  return [n, err](FaultSystemCalls& f) { f.failNth(std::nullopt, n, err); };
}

std::string faultPointText(int err, uint64_t n) {
  return "errno " + std::to_string(err) + ", call " + std::to_string(n);
}

std::string failedCallText(int call, const std::string& path, int code) {
  return "failed call kind " + std::to_string(call) + " " + path + ", exit " + std::to_string(code);
}

}  // namespace norvask::testing
