// Hudson bases for the tests, written and read byte by byte from the format
// description, independently of the base's own record codecs.
//
// The five files of a base directory: MSGINFO.BBS (one 406-byte record:
// lowNumber, highNumber, totalActive, 200 board counts), MSGHDR.BBS (187-byte
// headers), MSGIDX.BBS (3 bytes: number, board; 65535 marks a deleted
// message), MSGTOIDX.BBS (the recipient in 36 bytes, "* Deleted *" for a
// deleted message) and MSGTXT.BBS (256-byte blocks: a length byte and 255
// characters). Numbers are little-endian; texts carry a length byte.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace norvask::testing {

inline constexpr std::size_t kHudsonHeaderSize = 187;
inline constexpr std::size_t kHudsonInfoSize = 406;
inline constexpr std::size_t kHudsonIndexSize = 3;
inline constexpr std::size_t kHudsonNameSize = 36;
inline constexpr std::size_t kHudsonBlockSize = 256;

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
  uint8_t destZone = 0;
  uint16_t destNet = 0;
  uint16_t destNode = 0;
};

// A message of the board with the body; indexNumber 65535 marks it deleted.
RawMessage message(uint16_t number, uint8_t board, std::string body = "", uint16_t indexNumber = 0);

// The 187 header bytes of a message whose text starts at startBlock.
std::string rawHeader(const RawMessage& m, uint16_t startBlock, uint16_t blockCount);
// The body in 256-byte blocks (one empty block for an empty body).
std::string rawBlocks(std::string_view body);
// MSGINFO.BBS: lowNumber, highNumber, totalActive and the board counts
// (entry b - 1 for board b).
std::string rawInfo(uint16_t low, uint16_t high, uint16_t total,
                    const std::array<uint16_t, 200>& boards);

// The five files of the base seen as bytes.
struct RawBase {
  std::string info;
  std::string index;
  std::string names;
  std::string headers;
  std::string text;
};

// A base holding the messages in record order; the counters count the live
// ones (by their index records), highNumber is the highest number.
RawBase encodeBase(const std::vector<RawMessage>& messages);
// Writes the five files into a host directory (made when missing) under
// their upper-case names; reads them back (a missing file reads empty).
void writeBaseFiles(const std::filesystem::path& dir, const RawBase& base);
RawBase readBaseFiles(const std::filesystem::path& dir);

// A header record decoded field by field.
struct StoredHeader {
  uint16_t number = 0;
  uint16_t prevReply = 0;
  uint16_t nextReply = 0;
  uint16_t timesRead = 0;
  uint16_t startBlock = 0;
  uint16_t blockCount = 0;
  uint16_t destNet = 0;
  uint16_t destNode = 0;
  uint16_t origNet = 0;
  uint16_t origNode = 0;
  uint8_t destZone = 0;
  uint8_t origZone = 0;
  uint16_t cost = 0;
  uint8_t msgAttr = 0;
  uint8_t netAttr = 0;
  uint8_t board = 0;
  std::string postTime;
  std::string postDate;
  std::string whoTo;
  std::string whoFrom;
  std::string subject;
};
// Header record `record` of MSGHDR.BBS bytes. REQUIRES: the record is whole.
StoredHeader headerAt(std::string_view headers, std::size_t record);
// The text of `count` blocks of MSGTXT.BBS bytes from block `start`, each
// block giving the characters its length byte counts. REQUIRES: the blocks
// are whole.
std::string blocksText(std::string_view text, std::size_t start, std::size_t count);

// What a strict reader finds wrong with a base, one text per fault; empty
// for a whole base: MSGINFO.BBS one record, the per-message files equal in
// whole records, MSGTXT.BBS whole blocks holding every header's text, each
// index record naming its header's board and (unless 65535) number, no
// number twice nor above highNumber, lowNumber not above the lowest live
// number, and totalActive and the board counts a count of the live index
// records.
std::vector<std::string> strictProblems(const RawBase& base);

}  // namespace norvask::testing
