// A drive C: on a fresh temporary directory, in an Env of the test's own
// (fresh retry settings, an empty listing cache) over a fault layer that the
// test may arm, with the clocks on a fake time: lock waits take no real time.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "fileio/dos_file.h"
#include "platform/linux_system_calls.h"
#include "support/fault_system_calls.h"
#include "support/temp_dir.h"
#include "support/temp_dir_drives.h"

namespace norvask {

class DriveCTest : public ::testing::Test {
 protected:
  DriveCTest() : drives_({{'C', c_.str()}}) { faults_.useFakeClock(); }

  platform::LinuxSystemCalls real_;
  norvask::testing::FaultSystemCalls faults_{real_};
  norvask::testing::TestEnv files_{faults_};
  norvask::testing::ScopedTempDir c_{"fileio"};
  norvask::testing::ScopedDriveMap drives_;
};

}  // namespace norvask
