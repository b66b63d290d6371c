/*
 * Builds the five files of a Hudson base in memory, moves them to and from disk, and decodes or
 * checks their bytes. encodeBase turns messages into a RawBase through rawHeader, rawBlocks and
 * rawInfo, and writeBaseFiles stores the result. In the other direction readBaseFiles loads a
 * RawBase, headerAt and blocksText decode parts of it, and strictProblems compares its files with
 * one another. The functions share no state, but rawHeader and headerAt each spell out the same
 * record layout, so a change to one needs the same change in the other.
 */
#include "support/hudson_files.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>

namespace norvask::testing {
namespace fs = std::filesystem;

namespace {

void putFile(const fs::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::string fileText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

// Both bytes pass through uint8_t, since a char of 0x80 or more may be negative and would spread
// its sign bits. The bytes 34 12 (hex) give 0x1234; at() throws std::out_of_range when either is
// missing.
uint16_t le16(std::string_view bytes, std::size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes.at(at)) |
                               static_cast<uint8_t>(bytes.at(at + 1)) << 8);
}

std::string le16Bytes(uint16_t value) {
  return std::string{static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

// Text longer than the room is cut and shorter text is padded with zero bytes, so the field size
// never varies: "Al" with room 5 gives 2, 'A', 'l' and three zeros. The room must not exceed 255,
// as the length has one byte.
std::string pascalField(std::string_view text, std::size_t room) {
  std::string field(1 + room, '\0');
  const std::size_t length = std::min(text.size(), room);
  field[0] = static_cast<char>(length);
  std::copy_n(text.begin(), length, field.begin() + 1);
  return field;
}

// substr clips a length that runs past the end of the view, so such a text comes back shorter
// instead of throwing.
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

// The order is the layout: 27 bytes of numbers and flags, then text fields of 6, 9, 36, 36 and 73
// bytes, together 187. The number written is m.number even for a deleted message; indexNumber is
// not used here.
std::string rawHeader(const RawMessage& m, uint16_t startBlock, uint16_t blockCount) {
  std::string h;
  h += le16Bytes(m.number);
  h += le16Bytes(0);  // prevReply
  h += le16Bytes(0);  // nextReply
  h += le16Bytes(0);  // timesRead
  h += le16Bytes(startBlock);
  h += le16Bytes(blockCount);
  h += le16Bytes(m.destNet);
  h += le16Bytes(m.destNode);
  h += le16Bytes(m.origNet);
  h += le16Bytes(m.origNode);
  h += static_cast<char>(m.destZone);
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
  // The body is tested after the first pass, which gives an empty body its one zeroed block. A
  // body of 300 characters gives blocks of 255 and 45, one of exactly 255 gives a single block.
  do {
    const std::string_view part = body.substr(0, 255);
    body.remove_prefix(part.size());
    std::string block(kHudsonBlockSize, '\0');
    block[0] = static_cast<char>(part.size());
    std::copy(part.begin(), part.end(), block.begin() + 1);
    blocks += block;
  } while (!body.empty());
  return blocks;
}

std::string rawInfo(uint16_t low, uint16_t high, uint16_t total,
                    const std::array<uint16_t, 200>& boards) {
  std::string info = le16Bytes(low) + le16Bytes(high) + le16Bytes(total);
  for (const uint16_t count : boards) info += le16Bytes(count);
  return info;
}

RawBase encodeBase(const std::vector<RawMessage>& messages) {
  RawBase b;
  uint16_t high = 0;
  uint16_t total = 0;
  std::array<uint16_t, 200> perBoard{};
  for (const RawMessage& m : messages) {
    const std::string blocks = rawBlocks(m.body);
    const auto count = static_cast<uint16_t>(blocks.size() / kHudsonBlockSize);
    // Taken before this message's blocks are appended, so it is the block where they will begin:
    // bodies of 300 and 10 characters start at blocks 0 and 2.
    const auto start = static_cast<uint16_t>(b.text.size() / kHudsonBlockSize);
    // An override, 0 included, changes only the count in the header; the text file still receives
    // the real blocks.
    b.headers += rawHeader(
        m, start, m.blockCountOverride >= 0 ? static_cast<uint16_t>(m.blockCountOverride) : count);
    b.text += blocks;
    const uint16_t indexNumber = m.indexNumber != 0 ? m.indexNumber : m.number;
    b.index += le16Bytes(indexNumber) + std::string(1, static_cast<char>(m.board));
    b.names += pascalField(indexNumber == 65535 ? "* Deleted *" : m.to, 35);
    // Deleted messages still raise the highest number, while the counters below leave them out.
    high = std::max(high, m.number);
    if (indexNumber != 65535) {
      ++total;
      // Boards outside 1 to 200 have no counter and show up only in the total.
      if (m.board >= 1 && m.board <= 200) ++perBoard[m.board - 1];
    }
  }
  b.info = rawInfo(1, high, total, perBoard);
  return b;
}

void writeBaseFiles(const fs::path& dir, const RawBase& base) {
  fs::create_directories(dir);
  putFile(dir / "MSGINFO.BBS", base.info);
  putFile(dir / "MSGIDX.BBS", base.index);
  putFile(dir / "MSGTOIDX.BBS", base.names);
  putFile(dir / "MSGHDR.BBS", base.headers);
  putFile(dir / "MSGTXT.BBS", base.text);
}

RawBase readBaseFiles(const fs::path& dir) {
  return RawBase{fileText(dir / "MSGINFO.BBS"), fileText(dir / "MSGIDX.BBS"),
                 fileText(dir / "MSGTOIDX.BBS"), fileText(dir / "MSGHDR.BBS"),
                 fileText(dir / "MSGTXT.BBS")};
}

StoredHeader headerAt(std::string_view headers, std::size_t record) {
  const std::string_view h = headers.substr(record * kHudsonHeaderSize, kHudsonHeaderSize);
  // substr shortens a cut last record without complaint and throws by itself only when the record
  // starts past the end, hence the size test.
  if (h.size() != kHudsonHeaderSize) throw std::out_of_range("no whole header record");
  const auto byte = [&h](std::size_t at) { return static_cast<uint8_t>(h[at]); };
  StoredHeader s;
  s.number = le16(h, 0);
  s.prevReply = le16(h, 2);
  s.nextReply = le16(h, 4);
  s.timesRead = le16(h, 6);
  s.startBlock = le16(h, 8);
  s.blockCount = le16(h, 10);
  s.destNet = le16(h, 12);
  s.destNode = le16(h, 14);
  s.origNet = le16(h, 16);
  s.origNode = le16(h, 18);
  s.destZone = byte(20);
  s.origZone = byte(21);
  s.cost = le16(h, 22);
  s.msgAttr = byte(24);
  s.netAttr = byte(25);
  s.board = byte(26);
  s.postTime = pascalAt(h, 27);
  s.postDate = pascalAt(h, 33);
  s.whoTo = pascalAt(h, 42);
  s.whoFrom = pascalAt(h, 78);
  s.subject = pascalAt(h, 114);
  return s;
}

std::string blocksText(std::string_view text, std::size_t start, std::size_t count) {
  std::string out;
  for (std::size_t b = start; b < start + count; ++b) {
    const std::string_view block = text.substr(b * kHudsonBlockSize, kHudsonBlockSize);
    if (block.size() != kHudsonBlockSize) throw std::out_of_range("no whole text block");
    // The cast keeps lengths of 128 to 255 positive where char is signed.
    out += block.substr(1, static_cast<uint8_t>(block[0]));
  }
  return out;
}

std::vector<std::string> strictProblems(const RawBase& b) {
  std::vector<std::string> problems;
  const auto problem = [&problems](std::string text) { problems.push_back(std::move(text)); };
  if (b.info.size() != kHudsonInfoSize) {
    problem("MSGINFO.BBS holds " + std::to_string(b.info.size()) + " bytes");
    return problems;
  }
  const std::size_t records = b.headers.size() / kHudsonHeaderSize;
  if (b.headers.size() % kHudsonHeaderSize != 0) problem("MSGHDR.BBS ends in a cut record");
  if (b.index.size() != records * kHudsonIndexSize)
    problem("MSGIDX.BBS holds " + std::to_string(b.index.size()) + " bytes for " +
            std::to_string(records) + " headers");
  if (b.names.size() != records * kHudsonNameSize)
    problem("MSGTOIDX.BBS holds " + std::to_string(b.names.size()) + " bytes for " +
            std::to_string(records) + " headers");
  if (b.text.size() % kHudsonBlockSize != 0) problem("MSGTXT.BBS ends in a cut block");
  // The loop below uses one record number for both the headers and the index file, so it can run
  // only when the sizes agree.
  if (!problems.empty()) return problems;

  const std::size_t blocks = b.text.size() / kHudsonBlockSize;
  const uint16_t low = le16(b.info, 0);
  const uint16_t high = le16(b.info, 2);
  std::array<uint16_t, 200> live{};
  uint16_t total = 0;
  uint16_t lowest = 65535;
  std::set<uint16_t> numbers;
  for (std::size_t r = 0; r < records; ++r) {
    const std::string at = "record " + std::to_string(r) + ": ";
    const StoredHeader h = headerAt(b.headers, r);
    if (std::size_t{h.startBlock} + h.blockCount > blocks)
      problem(at + "text past the end of MSGTXT.BBS");
    // Checked before deleted records are skipped, so a deleted message's header number also counts
    // as taken.
    if (!numbers.insert(h.number).second)
      problem(at + "number " + std::to_string(h.number) + " twice");
    if (h.number > high) problem(at + "number above highNumber");
    const uint16_t indexNumber = le16(b.index, r * kHudsonIndexSize);
    const auto board = static_cast<uint8_t>(b.index[r * kHudsonIndexSize + 2]);
    if (board != h.board) problem(at + "index board differs from the header's");
    if (indexNumber == 65535) continue;
    if (indexNumber != h.number) problem(at + "index number differs from the header's");
    ++total;
    lowest = std::min(lowest, indexNumber);
    if (board >= 1 && board <= 200) ++live[board - 1];
  }
  if (total > 0 && low > lowest) problem("lowNumber above the lowest live number");
  if (le16(b.info, 4) != total)
    problem("totalActive " + std::to_string(le16(b.info, 4)) + ", live " + std::to_string(total));
  for (std::size_t board = 0; board < live.size(); ++board) {
    // The counters follow three 16-bit numbers: board 1 is at offset 6, board 200 at 404.
    if (le16(b.info, 6 + 2 * board) != live[board])
      problem("board " + std::to_string(board + 1) + " counts " +
              std::to_string(le16(b.info, 6 + 2 * board)) + ", live " +
              std::to_string(live[board]));
  }
  return problems;
}

}  // namespace norvask::testing
