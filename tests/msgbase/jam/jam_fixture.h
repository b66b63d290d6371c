// Bases for the JAM tests: drive M: maps to a fresh temporary directory,
// and RawJamBase writes the four files byte by byte as another JAM program
// would, so that the reading tests do not depend on the writing code.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "msgbase/jam/jam_message_base.h"
#include "support/temp_dir.h"
#include "support/temp_dir_drives.h"

namespace norvask::testing {

inline std::string le16(uint16_t v) {
  return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}
inline std::string le32(uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return s;
}
inline uint32_t readLe32(const std::string& bytes, std::size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) {
    v = (v << 8) | static_cast<uint8_t>(at + i < bytes.size() ? bytes[at + i] : 0);
  }
  return v;
}
inline std::string subfield(uint16_t id, const std::string& data) {
  return le16(id) + le16(0) + le32(static_cast<uint32_t>(data.size())) + data;
}

// One message as RawJamBase stores it.
struct JamRawMessage {
  std::vector<std::pair<uint16_t, std::string>> subfields;
  std::string text;
  uint32_t attribute = 0;
  uint32_t dateWritten = 0;
  // Overrides for damaged headers; unset fields take the honest values.
  int64_t subfieldLength = -1;
  int64_t textOffset = -1;
  int64_t textLength = -1;
  bool removed = false;  // index record all ones
};

class RawJamBase {
 public:
  explicit RawJamBase(int32_t baseNumber = 1) : baseNumber_(baseNumber) {}
  void add(JamRawMessage m) { messages_.push_back(std::move(m)); }
  // A raw index record (for empty or odd records).
  void addIndex(uint32_t crc, uint32_t offset) { extraIndex_.emplace_back(crc, offset); }

  // Writes <dir>/<name>.JHR, .JDT, .JDX, .JLR under the temporary directory.
  void writeTo(const ScopedTempDir& tmp, const std::string& relBase) const;

 private:
  int32_t baseNumber_;
  std::vector<JamRawMessage> messages_;
  std::vector<std::pair<uint32_t, uint32_t>> extraIndex_;
};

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
    auto base = std::make_unique<JamMessageBase>();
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
