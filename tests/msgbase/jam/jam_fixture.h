// Bases for the JAM tests: drive M: maps to a fresh temporary directory,
// and RawJamBase (support/jam_files.h) writes the four files byte by byte as
// another JAM program would, so that the reading tests do not depend on the
// writing code.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "msgbase/jam/jam_message_base.h"
#include "support/jam_files.h"
#include "support/temp_dir.h"
#include "support/temp_dir_drives.h"

namespace norvask::testing {

class JamTest : public ::testing::Test {
 protected:
  JamTest() { tmp_.makeDir("JAM"); }

  static constexpr const char* kBase = "M:\\JAM\\AREA";
  static constexpr const char* kRel = "JAM/AREA";

  std::string file(const char* ext) const { return tmp_.readFile(std::string(kRel) + ext); }
  void putFile(const char* ext, const std::string& bytes) const {
    tmp_.writeFile(std::string(kRel) + ext, bytes);
  }

  std::unique_ptr<JamMessageBase> makeBase() const {
    auto base = std::make_unique<JamMessageBase>(testEnv());
    base->setPath(kBase);
    return base;
  }
  std::unique_ptr<JamMessageBase> openBase(bool readOnly = false) const {
    auto base = makeBase();
    EXPECT_EQ(readOnly ? base->openReadOnly() : base->open(), 0);
    return base;
  }
  std::unique_ptr<JamMessageBase> createdBase() const {
    auto base = makeBase();
    EXPECT_EQ(base->create(200, 10), 0);
    EXPECT_EQ(base->open(), 0);
    return base;
  }

  // Stores a plain message through the interface; its number.
  static int32_t store(JamMessageBase& base, const std::string& to,
                       const std::vector<std::string>& lines, uint8_t mailType = 1) {
    base.setMailType(mailType);
    base.startNewMessage();
    base.setFromName("Sysop");
    base.setToName(to);
    base.setSubject("Subject");
    base.setDateText("03-05-96");
    base.setTimeText("17:30");
    for (const std::string& line : lines) base.writeLine(line);
    EXPECT_EQ(base.writeMessage(), 0);
    return base.msgNumber();
  }

  // All lines of the current message's body (readHeader and startText
  // first), with a bound that a looping reader cannot pass.
  static std::vector<std::string> bodyLines(JamMessageBase& base, uint16_t width = 79) {
    std::vector<std::string> lines;
    base.readHeader();
    base.startText();
    for (int guard = 0; !base.endOfText() && guard < 100000; ++guard)
      lines.push_back(base.readLine(width).str());
    return lines;
  }

  ScopedTempDir tmp_{"jam"};
  ScopedDriveMap drives_{{'M', tmp_.str()}};
};

}  // namespace norvask::testing
