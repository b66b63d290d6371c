/*
 * Builds a whole JAM base in memory and then writes its four files. The loop lets the header, text
 * and index strings grow side by side, so an offset is simply the length its string has at that
 * moment. The header info comes to 1024 bytes: 24 of fields and 1000 of zeros.
 */
#include "jam_fixture.h"

#include "util/crc32.h"

namespace norvask::testing {

void RawJamBase::writeTo(const ScopedTempDir& tmp, const std::string& relBase) const {
  std::string jhr = "JAM" + std::string(1, '\0') + le32(820000000) + le32(0) +
                    le32(static_cast<uint32_t>(messages_.size())) + le32(0xFFFFFFFF) +
                    le32(static_cast<uint32_t>(baseNumber_));
  jhr.append(1000, '\0');
  std::string jdt;
  std::string jdx;
  uint32_t number = static_cast<uint32_t>(baseNumber_);
  for (const JamRawMessage& m : messages_) {
    std::string subs;
    std::string to;
    for (const auto& [id, data] : m.subfields) {
      subs += subfield(id, data);
      if (id == 3) to = data;
    }
    const uint32_t headerOffset = static_cast<uint32_t>(jhr.size());
    jhr += "JAM" + std::string(1, '\0') + le16(1) + le16(0);
    // A negative length or offset in the message means the true value; any other is written as
    // given, which lets a test store a header that lies.
    jhr += le32(m.subfieldLength >= 0 ? static_cast<uint32_t>(m.subfieldLength)
                                      : static_cast<uint32_t>(subs.size()));
    jhr += le32(0) + le32(0xFFFFFFFF) + le32(0xFFFFFFFF) + le32(0) + le32(0) + le32(0);
    jhr += le32(m.dateWritten) + le32(0) + le32(0) + le32(static_cast<uint32_t>(number)) +
           le32(m.attribute) + le32(0);
    jhr += le32(m.textOffset >= 0 ? static_cast<uint32_t>(m.textOffset)
                                  : static_cast<uint32_t>(jdt.size()));
    jhr += le32(m.textLength >= 0 ? static_cast<uint32_t>(m.textLength)
                                  : static_cast<uint32_t>(m.text.size()));
    jhr += le32(0xFFFFFFFF) + le32(0);
    jhr += subs;
    jdt += m.text;
    // A removed message loses only its index entry: its header and text are still written, and it
    // still uses up a number.
    if (m.removed) {
      jdx += le32(0xFFFFFFFF) + le32(0xFFFFFFFF);
    } else {
      jdx += le32(lowerCaseCrc32(Text(to))) + le32(headerOffset);
    }
    ++number;
  }
  for (const auto& [crc, offset] : extraIndex_) jdx += le32(crc) + le32(offset);
  tmp.writeFile(relBase + ".JHR", jhr);
  tmp.writeFile(relBase + ".JDT", jdt);
  tmp.writeFile(relBase + ".JDX", jdx);
  tmp.writeFile(relBase + ".JLR", "");
}

}  // namespace norvask::testing
