// The main of every test executable: an Env over the real system calls
// serves the whole run (a test that wants its own, with a fault layer or a
// fake clock, builds a TestEnv and it stands in while it lives; see
// test_env.h), and with the helper
// switch the binary is a second process for the lock tests (lock_helper.h)
// or a helper a test registered (helper_switch.h).
#include <gtest/gtest.h>

#include <cstring>

#include "platform/linux_system_calls.h"
#include "support/helper_switch.h"
#include "support/lock_helper.h"
#include "support/test_env.h"

int main(int argc, char** argv) {
  norvask::platform::LinuxSystemCalls calls;
  norvask::testing::TestEnv files(calls);
  if (argc >= 2 && std::strcmp(argv[1], norvask::testing::kLockHolderSwitch) == 0) {
    return norvask::testing::runLockHolder(argc - 2, argv + 2);
  }
  if (argc >= 2) {
    if (norvask::testing::HelperMain helper = norvask::testing::helperFor(argv[1]))
      return helper(argc - 2, argv + 2);
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
