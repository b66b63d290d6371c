// Hudson bases for the tests, written and read byte by byte from the format
// description (independently of the base's own record codecs): a base
// directory HUDSON on drive M:, which maps to a fresh temporary directory.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fileio/dos_file.h"
#include "msgbase/hudson/hudson_message_base.h"
#include "support/temp_dir.h"
#include "support/temp_dir_drives.h"

namespace norvask::testing {

// Little-endian and length-prefixed fields of raw file bytes.
uint16_t le16(std::string_view bytes, std::size_t at);
std::string le16Bytes(uint16_t value);
std::string pascalField(std::string_view text, std::size_t room);  // 1 + room bytes
std::string pascalAt(std::string_view bytes, std::size_t at);      // the text by its length byte

// One message as another program stores it.
struct RawMessage {
  uint16_t number = 0;
  uint8_t board = 0;
  uint16_t indexNumber = 0;  // 0: the number; 65535 for a deleted index record
  std::string to = "All";
  std::string from = "Sender";
  std::string subject = "Subject";
  std::string date = "01-02-96";
  std::string time = "12:34";
  uint8_t msgAttr = 0;
  uint8_t netAttr = 0;
  uint8_t origZone = 2;
  uint16_t origNet = 5020;
  uint16_t origNode = 1;
  std::string body = {};            // split into 255-character blocks
  int32_t blockCountOverride = -1;  // header's block count when not the real one
};

// A message of the board with the body; indexNumber 65535 marks it deleted.
RawMessage message(uint16_t number, uint8_t board, std::string body = "", uint16_t indexNumber = 0);

// The 187 header bytes of a message whose text starts at startBlock.
std::string rawHeader(const RawMessage& m, uint16_t startBlock, uint16_t blockCount);
// The body in 256-byte blocks.
std::string rawBlocks(std::string_view body);

// The five files of the base seen as bytes.
struct RawBase {
  std::string info;
  std::string index;
  std::string names;
  std::string headers;
  std::string text;
};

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
