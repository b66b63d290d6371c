/*
 * Lays out the four files of a JAM base from test messages and decodes such files back for
 * inspection. RawJamBase collects messages, index records and header info, and files() turns them
 * into bytes on each call, which the two writeTo forms store. readJamBase finds the files through
 * jamFile, walks the index records, follows their offsets to headers, subfields and texts, and
 * notes what does not fit instead of stopping. strictJamFaults then adds the checks of the
 * signatures and the active count.
 */
#include "support/jam_files.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace norvask::testing {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kInfoSize = 1024;
constexpr std::size_t kFixedHeaderSize = 76;
constexpr uint32_t kAllOnes = 0xFFFFFFFFu;

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string fileBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void putFile(const fs::path& file, const std::string& bytes) {
  if (file.has_parent_path()) fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

// REQUIRES: all 76 bytes from `at` lie within b. The number readers would give zeros past the end,
// but substr throws when `at` itself lies beyond it.
JamReadHeader decodeHeader(const std::string& b, std::size_t at) {
  JamReadHeader h;
  h.signature = b.substr(at, 4);
  h.revision = readLe16(b, at + 4);
  h.reserved = readLe16(b, at + 6);
  h.subfieldLength = readLe32(b, at + 8);
  h.timesRead = readLe32(b, at + 12);
  h.msgIdCrc = readLe32(b, at + 16);
  h.replyCrc = readLe32(b, at + 20);
  h.replyTo = readLe32(b, at + 24);
  h.replyFirst = readLe32(b, at + 28);
  h.replyNext = readLe32(b, at + 32);
  h.dateWritten = readLe32(b, at + 36);
  h.dateReceived = readLe32(b, at + 40);
  h.dateProcessed = readLe32(b, at + 44);
  h.messageNumber = readLe32(b, at + 48);
  h.attribute = readLe32(b, at + 52);
  h.attribute2 = readLe32(b, at + 56);
  h.textOffset = readLe32(b, at + 60);
  h.textLength = readLe32(b, at + 64);
  h.passwordCrc = readLe32(b, at + 68);
  h.cost = readLe32(b, at + 72);
  return h;
}

}  // namespace

// Only A to Z are folded, whatever the locale. An empty text returns the starting register, all
// ones, so a message without a recipient name has an index CRC of all ones and differs from a
// removed one only by its offset.
uint32_t jamCrc(std::string_view text) {
  uint32_t crc = kAllOnes;
  for (const char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc & 1u) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return crc;
}

RawJamBase::Files RawJamBase::files() const {
  Files f;
  std::string& jhr = f.jhr;
  jhr = "JAM" + std::string(1, '\0') + le32(info_.createTime) + le32(info_.modCounter) +
        le32(static_cast<uint32_t>(messages_.size())) + le32(info_.passwordCrc) +
        le32(static_cast<uint32_t>(baseNumber_));
  // Cut or padded to exactly 1000 bytes, which with the 24 bytes before it puts the first message
  // header at offset 1024.
  std::string reserved = info_.reserved.substr(0, 1000);
  reserved.resize(1000, '\0');
  jhr += reserved;
  uint32_t number = static_cast<uint32_t>(baseNumber_);
  for (const JamRawMessage& m : messages_) {
    std::string subs;
    std::string to;
    for (const auto& [id, data] : m.subfields) {
      subs += subfield(id, data);
      // With several recipient subfields the last one decides the index CRC. Recipients inside
      // rawSubfieldBytes are not seen here.
      if (id == kJamSubRecipientName) to = data;
    }
    subs += m.rawSubfieldBytes;
    // Taken before anything of this message is appended. One subfield with 3 data bytes makes a
    // message take 76 + 8 + 3 = 87 bytes, so after a first header at 1024 the next starts at 1111.
    const auto headerOffset = static_cast<uint32_t>(jhr.size());
    jhr += "JAM" + std::string(1, '\0') + le16(1) + le16(0);
    jhr += le32(m.subfieldLength >= 0 ? static_cast<uint32_t>(m.subfieldLength)
                                      : static_cast<uint32_t>(subs.size()));
    jhr += le32(0) + le32(kAllOnes) + le32(kAllOnes) + le32(0) + le32(0) + le32(0);
    jhr += le32(m.dateWritten) + le32(0) + le32(0) + le32(number) + le32(m.attribute) + le32(0);
    jhr += le32(m.textOffset >= 0 ? static_cast<uint32_t>(m.textOffset)
                                  : static_cast<uint32_t>(f.jdt.size()));
    jhr += le32(m.textLength >= 0 ? static_cast<uint32_t>(m.textLength)
                                  : static_cast<uint32_t>(m.text.size()));
    jhr += le32(kAllOnes) + le32(0);
    jhr += subs;
    f.jdt += m.text;
    // A removed message keeps its header, text and number; only its index record loses the CRC and
    // offset.
    if (m.removed) {
      f.jdx += le32(kAllOnes) + le32(kAllOnes);
    } else {
      f.jdx += le32(jamCrc(to)) +
               le32(m.indexOffset >= 0 ? static_cast<uint32_t>(m.indexOffset) : headerOffset);
    }
    ++number;
  }
  // These records come after those of the messages, so they take the next numbers: with base
  // number 1 and two messages the first is number 3.
  for (const auto& [crc, offset] : extraIndex_) f.jdx += le32(crc) + le32(offset);
  return f;
}

void RawJamBase::writeTo(const ScopedTempDir& tmp, const std::string& relBase) const {
  const Files f = files();
  tmp.writeFile(relBase + ".JHR", f.jhr);
  tmp.writeFile(relBase + ".JDT", f.jdt);
  tmp.writeFile(relBase + ".JDX", f.jdx);
  tmp.writeFile(relBase + ".JLR", f.jlr);
}

void RawJamBase::writeTo(const fs::path& base) const {
  const Files f = files();
  // Appending to the string keeps a dot in the base name, where replace_extension would drop what
  // follows it.
  putFile(base.string() + ".JHR", f.jhr);
  putFile(base.string() + ".JDT", f.jdt);
  putFile(base.string() + ".JDX", f.jdx);
  putFile(base.string() + ".JLR", f.jlr);
}

fs::path jamFile(const fs::path& base, std::string_view ext) {
  const std::string wanted = upper(base.filename().string() + std::string(ext));
  const fs::path dir = base.has_parent_path() ? base.parent_path() : fs::path(".");
  std::error_code ec;
  // With an error code, a directory that cannot be opened yields no entries, and the upper-case
  // name is returned. If several names match, the first one listed wins.
  for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
    if (upper(e.path().filename().string()) == wanted) return e.path();
  }
  return dir / wanted;
}

std::optional<JamReadBase> readJamBase(const fs::path& base) {
  const fs::path headerFile = jamFile(base, ".JHR");
  if (!fs::exists(headerFile)) return std::nullopt;
  const std::string jhr = fileBytes(headerFile);
  const std::string jdt = fileBytes(jamFile(base, ".JDT"));
  const std::string jdx = fileBytes(jamFile(base, ".JDX"));
  const std::string jlr = fileBytes(jamFile(base, ".JLR"));
  JamReadBase out;
  out.headerFileSize = jhr.size();
  out.textFileSize = jdt.size();
  out.indexFileSize = jdx.size();
  out.lastReadFileSize = jlr.size();
  if (jhr.size() < kInfoSize) out.faults.push_back(".JHR shorter than its header info");
  out.info.signature = jhr.substr(0, 4);
  out.info.createTime = readLe32(jhr, 4);
  out.info.modCounter = readLe32(jhr, 8);
  out.info.activeMessages = readLe32(jhr, 12);
  out.info.passwordCrc = readLe32(jhr, 16);
  out.info.baseNumber = static_cast<int32_t>(readLe32(jhr, 20));
  // substr throws when it starts past the end, so the start is held to the size of a short file.
  out.info.reserved = jhr.substr(std::min<std::size_t>(24, jhr.size()), 1000);
  if (jdx.size() % 8 != 0) out.faults.push_back(".JDX not a whole number of records");
  for (std::size_t at = 0; at + 8 <= jdx.size(); at += 8) {
    JamReadMessage m;
    // Unsigned addition wraps in a defined way for a negative base number. With base number 1 the
    // record at byte 16 is number 3.
    m.number = static_cast<uint32_t>(out.info.baseNumber) + static_cast<uint32_t>(at / 8);
    m.indexCrc = readLe32(jdx, at);
    m.headerOffset = readLe32(jdx, at + 4);
    const std::string where = "message " + std::to_string(m.number);
    m.empty = m.indexCrc == kAllOnes && m.headerOffset == kAllOnes;
    if (m.empty) {
      out.messages.push_back(std::move(m));
      continue;
    }
    const std::size_t h = m.headerOffset;
    // An offset below 1024 would point into the header info. The message is still added, without
    // header or text, so that the list keeps one entry per index record.
    if (h < kInfoSize || h + kFixedHeaderSize > jhr.size()) {
      out.faults.push_back(where + ": header outside the .JHR file");
      out.messages.push_back(std::move(m));
      continue;
    }
    m.header = decodeHeader(jhr, h);
    const std::size_t subsFrom = h + kFixedHeaderSize;
    const std::size_t subsEnd = subsFrom + m.header.subfieldLength;
    if (subsEnd > jhr.size()) out.faults.push_back(where + ": subfields past the .JHR file");
    std::size_t s = subsFrom;
    bool cut = false;
    while (!cut && s + 8 <= std::min(subsEnd, jhr.size())) {
      JamReadSubfield sub;
      sub.id = readLe16(jhr, s);
      sub.reserved = readLe16(jhr, s + 2);
      const std::size_t length = readLe32(jhr, s + 4);
      if (s + 8 + length > subsEnd || s + 8 + length > jhr.size()) {
        out.faults.push_back(where + ": a subfield runs past its header");
        cut = true;
        continue;
      }
      sub.data = jhr.substr(s + 8, length);
      m.subfields.push_back(std::move(sub));
      s += 8 + length;
    }
    // A declared length of 13 with one subfield of 3 data bytes leaves 2 bytes over, too few for
    // another 8-byte subfield head.
    if (!cut && s != subsEnd) out.faults.push_back(where + ": subfield length not used up");
    const std::size_t t = m.header.textOffset;
    const std::size_t n = m.header.textLength;
    // The offset is tested first so that the subtraction cannot wrap below zero.
    if (t > jdt.size() || n > jdt.size() - t) {
      out.faults.push_back(where + ": text outside the .JDT file");
    } else {
      m.text = jdt.substr(t, n);
    }
    out.messages.push_back(std::move(m));
  }
  return out;
}

std::vector<std::string> strictJamFaults(const JamReadBase& base) {
  std::vector<std::string> faults = base.faults;
  const std::string signature = std::string("JAM") + '\0';
  if (base.info.signature != signature) faults.push_back("header info without its signature");
  uint32_t active = 0;
  for (const JamReadMessage& m : base.messages) {
    // These records have no decoded header to judge; offsets outside the file were already noted
    // by readJamBase.
    if (m.empty || m.headerOffset < kInfoSize || m.headerOffset >= base.headerFileSize) continue;
    if (m.header.signature != signature) {
      faults.push_back("message " + std::to_string(m.number) + ": header without its signature");
    }
    if ((m.header.attribute & kJamAttrDeleted) == 0) ++active;
  }
  if (active != base.info.activeMessages) {
    faults.push_back("active count " + std::to_string(base.info.activeMessages) + ", index holds " +
                     std::to_string(active));
  }
  return faults;
}

}  // namespace norvask::testing
