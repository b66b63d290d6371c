// The message base tests' own main: run with a helper switch, the binary is a
// second process for the lock tests (see lock_helper.h); otherwise it runs
// the tests.
#include <gtest/gtest.h>

#include <cstring>

#include "jam/jam_writer_helper.h"
#include "support/lock_helper.h"

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], norvask::testing::kLockHolderSwitch) == 0) {
    return norvask::testing::runLockHolder(argc - 2, argv + 2);
  }
  if (argc >= 2 && std::strcmp(argv[1], norvask::testing::kJamWriterSwitch) == 0) {
    return norvask::testing::runJamWriter(argc - 2, argv + 2);
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
