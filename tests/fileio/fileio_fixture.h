// A drive C: on a fresh temporary directory, with the process-wide file
// settings put back after each test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "fileio/dos_file.h"
#include "support/temp_dir.h"
#include "support/temp_dir_drives.h"

namespace norvask {

class DriveCTest : public ::testing::Test {
 protected:
  DriveCTest() : drives_({{'C', c_.str()}}) {}
  ~DriveCTest() override {
    fileServices().openMode = savedMode_;
    fileServices().fileRetries = savedRetries_;
    fileServices().lockWaitMs = savedWait_;
  }

  norvask::testing::ScopedTempDir c_{"fileio"};
  norvask::testing::ScopedDriveMap drives_;
  uint8_t savedMode_ = fileServices().openMode;
  uint16_t savedRetries_ = fileServices().fileRetries;
  uint16_t savedWait_ = fileServices().lockWaitMs;
};

}  // namespace norvask
