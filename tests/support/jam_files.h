// JAM bases byte by byte, for tests, from the published JAM format and
// without the system's message base: RawJamBase lays down the four files as
// another JAM program would, readJamBase decodes what a run left.
//
//   .JHR  1024 bytes of header info, then each message's 76 fixed header
//         bytes and its subfields (id 2, reserved 2, length 4, data)
//   .JDT  the texts, lines ended by carriage returns
//   .JDX  8 bytes per message number from the base number on: the CRC of
//         the lower-cased recipient name and the header's offset; both all
//         ones for a number without a message
//   .JLR  last-read records
//
// All numbers little-endian. The CRC is JAM's: reflected CRC-32 over the
// lower-cased text, register started at all ones and not complemented.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

namespace norvask::testing {

inline std::string le16(uint16_t v) {
  return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}
inline std::string le32(uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return s;
}
// The 32-bit word at `at`; bytes past the end count as 0.
inline uint32_t readLe32(const std::string& bytes, std::size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) {
    v = (v << 8) | static_cast<uint8_t>(at + i < bytes.size() ? bytes[at + i] : 0);
  }
  return v;
}
inline uint16_t readLe16(const std::string& bytes, std::size_t at) {
  return static_cast<uint16_t>(readLe32(bytes, at) & 0xFFFFu);
}
inline std::string subfield(uint16_t id, const std::string& data) {
  return le16(id) + le16(0) + le32(static_cast<uint32_t>(data.size())) + data;
}

// JAM's CRC of a name or id text (A-Z lower-cased first).
uint32_t jamCrc(std::string_view text);

// JAM subfield ids and attribute bits the tests name.
inline constexpr uint16_t kJamSubOrigAddress = 0;
inline constexpr uint16_t kJamSubDestAddress = 1;
inline constexpr uint16_t kJamSubSenderName = 2;
inline constexpr uint16_t kJamSubRecipientName = 3;
inline constexpr uint16_t kJamSubMsgId = 4;
inline constexpr uint16_t kJamSubSubject = 6;
inline constexpr uint16_t kJamSubPid = 7;
inline constexpr uint16_t kJamSubKludge = 2000;
inline constexpr uint16_t kJamSubSeenBy = 2001;
inline constexpr uint16_t kJamSubPath = 2002;
inline constexpr uint32_t kJamAttrLocal = 0x00000001u;
inline constexpr uint32_t kJamAttrPrivate = 0x00000004u;
inline constexpr uint32_t kJamAttrReceived = 0x00000008u;
inline constexpr uint32_t kJamAttrSent = 0x00000010u;
inline constexpr uint32_t kJamAttrTypeEcho = 0x01000000u;
inline constexpr uint32_t kJamAttrDeleted = 0x80000000u;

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
  // Index record override: a header offset other than the real one.
  int64_t indexOffset = -1;
  // Bytes put behind the subfields as they stand (counted in the honest
  // subfield length), for subfields that lie about their length.
  std::string rawSubfieldBytes;
};

// The header info of a RawJamBase beyond its counters.
struct JamRawInfo {
  uint32_t createTime = 820000000;
  uint32_t modCounter = 0;
  uint32_t passwordCrc = 0xFFFFFFFFu;
  std::string reserved;  // the first bytes of the 1000 reserved ones; zeros after
};

class RawJamBase {
 public:
  explicit RawJamBase(int32_t baseNumber = 1) : baseNumber_(baseNumber) {}
  void add(JamRawMessage m) { messages_.push_back(std::move(m)); }
  // A raw index record (for empty or odd records).
  void addIndex(uint32_t crc, uint32_t offset) { extraIndex_.emplace_back(crc, offset); }
  void setInfo(JamRawInfo info) { info_ = std::move(info); }

  // The bytes of the .JHR, .JDT, .JDX and .JLR files, in that order.
  struct Files {
    std::string jhr, jdt, jdx, jlr;
  };
  Files files() const;

  // Writes <dir>/<name>.JHR, .JDT, .JDX, .JLR under the temporary directory.
  void writeTo(const ScopedTempDir& tmp, const std::string& relBase) const;
  // Writes <base>.JHR and the others (parent directories made).
  void writeTo(const std::filesystem::path& base) const;

 private:
  int32_t baseNumber_;
  JamRawInfo info_;
  std::vector<JamRawMessage> messages_;
  std::vector<std::pair<uint32_t, uint32_t>> extraIndex_;
};

// --- Reading ------------------------------------------------------------------

struct JamReadInfo {
  std::string signature;  // 4 bytes
  uint32_t createTime = 0;
  uint32_t modCounter = 0;
  uint32_t activeMessages = 0;
  uint32_t passwordCrc = 0;
  int32_t baseNumber = 0;
  std::string reserved;  // 1000 bytes
};

// The 76 fixed bytes of a message header, field by field.
struct JamReadHeader {
  std::string signature;
  uint16_t revision = 0;
  uint16_t reserved = 0;
  uint32_t subfieldLength = 0;
  uint32_t timesRead = 0;
  uint32_t msgIdCrc = 0;
  uint32_t replyCrc = 0;
  uint32_t replyTo = 0;
  uint32_t replyFirst = 0;
  uint32_t replyNext = 0;
  uint32_t dateWritten = 0;
  uint32_t dateReceived = 0;
  uint32_t dateProcessed = 0;
  uint32_t messageNumber = 0;
  uint32_t attribute = 0;
  uint32_t attribute2 = 0;
  uint32_t textOffset = 0;
  uint32_t textLength = 0;
  uint32_t passwordCrc = 0;
  uint32_t cost = 0;
};

struct JamReadSubfield {
  uint16_t id = 0;
  uint16_t reserved = 0;
  std::string data;
  bool operator==(const JamReadSubfield&) const = default;
};

// One index record and what it points at.
struct JamReadMessage {
  uint32_t number = 0;  // base number + the record's position
  uint32_t indexCrc = 0;
  uint32_t headerOffset = 0;
  bool empty = false;  // both fields all ones: nothing further read
  JamReadHeader header;
  std::vector<JamReadSubfield> subfields;
  std::string text;
};

struct JamReadBase {
  std::size_t headerFileSize = 0;
  std::size_t textFileSize = 0;
  std::size_t indexFileSize = 0;
  std::size_t lastReadFileSize = 0;
  JamReadInfo info;
  std::vector<JamReadMessage> messages;  // one per index record
  // What did not fit the format (a header or text outside its file, a
  // subfield running past its header), empty for a sound base.
  std::vector<std::string> faults;
};

// The four files of the base at `base` (a host path without extension; the
// files' names are matched in any letter case). Nothing when the .JHR file
// is missing.
std::optional<JamReadBase> readJamBase(const std::filesystem::path& base);

// What a strict reader finds wrong with a base read by readJamBase: the
// faults it noted, a header info short or without its signature, an index
// record whose header lacks the signature, and an active count other than
// the records whose header is not marked deleted. Empty for a whole base.
std::vector<std::string> strictJamFaults(const JamReadBase& base);

// The host path of a JAM file of the base (`ext` like ".JHR"), matched in
// any letter case; the upper-case name when none exists.
std::filesystem::path jamFile(const std::filesystem::path& base, std::string_view ext);

}  // namespace norvask::testing
