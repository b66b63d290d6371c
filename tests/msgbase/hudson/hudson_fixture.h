// Hudson bases for the tests, written and read byte by byte from the format
// description (support/hudson_files.h): a base directory HUDSON on drive M:,
// which maps to a fresh temporary directory.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fileio/dos_file.h"
#include "msgbase/hudson/hudson_message_base.h"
#include "support/hudson_files.h"
#include "support/temp_dir.h"
#include "support/temp_dir_drives.h"

namespace norvask::testing {

class HudsonFixture : public ::testing::Test {
 protected:
  HudsonFixture();
  ~HudsonFixture() override;

  static constexpr const char* kDir = "M:\\HUDSON";

  // "<board in 3 digits>M:\HUDSON".
  static std::string pathOf(uint16_t board);
  // The host path of a file of the base directory.
  std::string hostFile(std::string_view name) const;

  // Writes a base holding the messages in record order; the counters count
  // the live ones, highNumber is the highest number.
  void writeBase(const std::vector<RawMessage>& messages);
  RawBase readBase() const;
  std::string fileBytes(std::string_view name) const;
  void putFile(std::string_view name, std::string_view bytes);

  // A new object for the board with its path set; opened when asked.
  std::unique_ptr<HudsonMessageBase> makeBase(uint16_t board, bool openIt = true);

  // Short lock retries for the test, put back afterwards.
  void shortenRetries(uint16_t tries, uint16_t waitMs);

  ScopedTempDir tmp_{"hudson"};
  ScopedDriveMap drives_{{'M', tmp_.str()}};

 private:
  uint16_t savedRetries_;
  uint16_t savedWait_;
};

}  // namespace norvask::testing
