#include "hudson_fixture.h"

#include <algorithm>

namespace norvask::testing {

uint16_t le16(std::string_view bytes, std::size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes.at(at)) |
                               static_cast<uint8_t>(bytes.at(at + 1)) << 8);
}

std::string le16Bytes(uint16_t value) {
  return std::string{static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

std::string pascalField(std::string_view text, std::size_t room) {
  std::string field(1 + room, '\0');
  const std::size_t length = std::min(text.size(), room);
  field[0] = static_cast<char>(length);
  std::copy_n(text.begin(), length, field.begin() + 1);
  return field;
}

std::string pascalAt(std::string_view bytes, std::size_t at) {
  return std::string(bytes.substr(at + 1, static_cast<uint8_t>(bytes.at(at))));
}

RawMessage message(uint16_t number, uint8_t board, std::string body, uint16_t indexNumber) {
  RawMessage m;
  m.number = number;
  m.board = board;
  m.body = std::move(body);
  m.indexNumber = indexNumber;
  return m;
}

std::string rawHeader(const RawMessage& m, uint16_t startBlock, uint16_t blockCount) {
  std::string h;
  h += le16Bytes(m.number);
  h += le16Bytes(0);  // prevReply
  h += le16Bytes(0);  // nextReply
  h += le16Bytes(0);  // timesRead
  h += le16Bytes(startBlock);
  h += le16Bytes(blockCount);
  h += le16Bytes(0);  // destNet
  h += le16Bytes(0);  // destNode
  h += le16Bytes(m.origNet);
  h += le16Bytes(m.origNode);
  h += '\0';  // destZone
  h += static_cast<char>(m.origZone);
  h += le16Bytes(0);  // cost
  h += static_cast<char>(m.msgAttr);
  h += static_cast<char>(m.netAttr);
  h += static_cast<char>(m.board);
  h += pascalField(m.time, 5);
  h += pascalField(m.date, 8);
  h += pascalField(m.to, 35);
  h += pascalField(m.from, 35);
  h += pascalField(m.subject, 72);
  return h;
}

std::string rawBlocks(std::string_view body) {
  std::string blocks;
  do {
    const std::string_view part = body.substr(0, 255);
    body.remove_prefix(part.size());
    std::string block(256, '\0');
    block[0] = static_cast<char>(part.size());
    std::copy(part.begin(), part.end(), block.begin() + 1);
    blocks += block;
  } while (!body.empty());
  return blocks;
}

HudsonFixture::HudsonFixture()
    : savedRetries_(fileServices().fileRetries), savedWait_(fileServices().lockWaitMs) {
  tmp_.makeDir("HUDSON");
}

HudsonFixture::~HudsonFixture() {
  fileServices().fileRetries = savedRetries_;
  fileServices().lockWaitMs = savedWait_;
}

std::string HudsonFixture::pathOf(uint16_t board) {
  std::string digits = std::to_string(board);
  return std::string(3 - std::min<std::size_t>(3, digits.size()), '0') + digits + kDir;
}

std::string HudsonFixture::hostFile(std::string_view name) const {
  return tmp_.sub("HUDSON/" + std::string(name));
}

void HudsonFixture::writeBase(const std::vector<RawMessage>& messages) {
  RawBase b;
  uint16_t high = 0;
  uint16_t total = 0;
  uint16_t perBoard[201] = {};
  for (const RawMessage& m : messages) {
    const std::string blocks = rawBlocks(m.body);
    const auto count = static_cast<uint16_t>(blocks.size() / 256);
    const uint16_t start = static_cast<uint16_t>(b.text.size() / 256);
    b.headers += rawHeader(
        m, start, m.blockCountOverride >= 0 ? static_cast<uint16_t>(m.blockCountOverride) : count);
    b.text += blocks;
    const uint16_t indexNumber = m.indexNumber != 0 ? m.indexNumber : m.number;
    b.index += le16Bytes(indexNumber) + std::string(1, static_cast<char>(m.board));
    b.names += pascalField(indexNumber == 65535 ? "* Deleted *" : m.to, 35);
    high = std::max(high, m.number);
    if (indexNumber != 65535) {
      ++total;
      if (m.board >= 1 && m.board <= 200) ++perBoard[m.board];
    }
  }
  b.info = le16Bytes(1) + le16Bytes(high) + le16Bytes(total);
  for (int board = 1; board <= 200; ++board) b.info += le16Bytes(perBoard[board]);
  putFile("MSGINFO.BBS", b.info);
  putFile("MSGIDX.BBS", b.index);
  putFile("MSGTOIDX.BBS", b.names);
  putFile("MSGHDR.BBS", b.headers);
  putFile("MSGTXT.BBS", b.text);
}

RawBase HudsonFixture::readBase() const {
  return RawBase{fileBytes("MSGINFO.BBS"), fileBytes("MSGIDX.BBS"), fileBytes("MSGTOIDX.BBS"),
                 fileBytes("MSGHDR.BBS"), fileBytes("MSGTXT.BBS")};
}

std::string HudsonFixture::fileBytes(std::string_view name) const {
  return tmp_.readFile("HUDSON/" + std::string(name));
}

void HudsonFixture::putFile(std::string_view name, std::string_view bytes) {
  tmp_.writeFile("HUDSON/" + std::string(name), bytes);
  // The listing cache learns of files written behind its back when the
  // drive map is set again.
  platform::clearDirectoryCache();
}

std::unique_ptr<HudsonMessageBase> HudsonFixture::makeBase(uint16_t board, bool openIt) {
  auto base = std::make_unique<HudsonMessageBase>();
  base->setPath(Text(pathOf(board)));
  if (openIt) {
    EXPECT_EQ(base->open(), 0);
  }
  return base;
}

void HudsonFixture::shortenRetries(uint16_t tries, uint16_t waitMs) {
  fileServices().fileRetries = tries;
  fileServices().lockWaitMs = waitMs;
}

}  // namespace norvask::testing
