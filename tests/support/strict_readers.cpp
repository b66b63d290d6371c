/*
 * Reads JAM, Hudson and *.MSG message bases and gathers disagreements as fault texts instead of
 * stopping at the first. Each reader fills a StrictBase with the faults and the texts of the live
 * messages it could reach. The JAM reader starts from what readJamBase parsed and adds its own
 * checks; the Hudson reader loads its files into memory and compares them with the index, record
 * by record; the *.MSG reader looks at each file alone. Damage that would make a later read go out
 * of bounds skips that record or check.
 */
#include "support/strict_readers.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string_view>

#include "support/hudson_files.h"
#include "support/jam_files.h"

namespace norvask::testing {

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kAllOnes = 0xFFFFFFFFu;
constexpr uint16_t kHudsonDeletedNumber = 65535;
constexpr std::size_t kMsgHeaderSize = 190;

std::string upper(std::string s) {
  // toupper is undefined for negative values, which a plain char above 127 can be, hence the cast
  // to unsigned char.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The file of `dir` whose name is `name` in any letter case; nothing when
// there is none.
std::optional<fs::path> fileNamed(const fs::path& dir, std::string_view name) {
  // Only the name found on disk is put in upper case, so the name asked for must already be. A
  // directory that cannot be opened gives an empty loop and so no file.
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
    if (upper(e.path().filename().string()) == name) return e.path();
  }
  return std::nullopt;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string bytesOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Answers an empty string when the size fits. 7 bytes of 3-byte records leave 1 over and give a
// fault; 0 bytes count as whole.
std::string wholeRecords(std::string_view file, std::size_t size, std::size_t recordSize) {
  if (size % recordSize == 0) return {};
  return std::string(file) + " is " + std::to_string(size) + " bytes, not whole " +
         std::to_string(recordSize) + "-byte records";
}

}  // namespace

StrictBase readJamStrictly(const fs::path& base) {
  StrictBase out;
  for (const char* ext : {".JHR", ".JDT", ".JDX"}) {
    // Checked before parsing, so that a missing file is named even when readJamBase gives nothing
    // back.
    if (!fs::exists(jamFile(base, ext))) out.faults.push_back(std::string("no ") + ext + " file");
  }
  const std::optional<JamReadBase> read = readJamBase(base);
  if (!read) return out;
  out.faults.insert(out.faults.end(), read->faults.begin(), read->faults.end());
  // The length 4 is needed: without it the string would end before the NUL and never equal a
  // four-byte signature.
  if (read->info.signature != std::string("JAM\0", 4))
    out.faults.push_back("header info without the signature JAM\\0");
  uint32_t live = 0;
  for (const JamReadMessage& m : read->messages) {
    if (m.empty) continue;
    const std::string where = "message " + std::to_string(m.number);
    if (m.headerOffset + std::size_t{76} > read->headerFileSize) continue;  // a fault above
    if (m.header.signature != std::string("JAM\0", 4)) {
      out.faults.push_back(where + ": the .JDX points at no header (no signature at " +
                           std::to_string(m.headerOffset) + ")");
      continue;
    }
    // A wrong number is a fault, but the message still counts as live and its text is still
    // returned.
    if (m.header.messageNumber != m.number) {
      out.faults.push_back(where + ": its header says message " +
                           std::to_string(m.header.messageNumber));
    }
    // Deleted messages have passed the signature and number checks by now; they are left out of
    // the count and the texts.
    if ((m.header.attribute & kJamAttrDeleted) != 0) continue;
    ++live;
    out.messages.push_back({0, m.text});
  }
  // Messages skipped above for a bad header are not in live, so one damaged header can bring a
  // second fault here.
  if (read->info.activeMessages != live) {
    out.faults.push_back("header info counts " + std::to_string(read->info.activeMessages) +
                         " active messages, the headers " + std::to_string(live));
  }
  return out;
}

StrictBase readHudsonStrictly(const fs::path& dir) {
  StrictBase out;
  std::map<std::string, std::string> files;
  for (const char* name :
       {"MSGINFO.BBS", "MSGIDX.BBS", "MSGTOIDX.BBS", "MSGHDR.BBS", "MSGTXT.BBS"}) {
    const std::optional<fs::path> file = fileNamed(dir, name);
    if (!file) out.faults.push_back(std::string("no ") + name);
    // A missing file is kept as an empty one, so the checks below need no special case for it and
    // see zero records.
    files[name] = file ? bytesOf(*file) : std::string();
  }
  const std::string& info = files["MSGINFO.BBS"];
  const std::string& index = files["MSGIDX.BBS"];
  const std::string& names = files["MSGTOIDX.BBS"];
  const std::string& headers = files["MSGHDR.BBS"];
  const std::string& text = files["MSGTXT.BBS"];
  if (info.size() != kHudsonInfoSize) {
    out.faults.push_back("MSGINFO.BBS is " + std::to_string(info.size()) + " bytes, not " +
                         std::to_string(kHudsonInfoSize));
  }
  for (const std::string& fault : {wholeRecords("MSGIDX.BBS", index.size(), kHudsonIndexSize),
                                   wholeRecords("MSGTOIDX.BBS", names.size(), kHudsonNameSize),
                                   wholeRecords("MSGHDR.BBS", headers.size(), kHudsonHeaderSize),
                                   wholeRecords("MSGTXT.BBS", text.size(), kHudsonBlockSize)}) {
    if (!fault.empty()) out.faults.push_back(fault);
  }
  // The division drops an incomplete last record, already reported above: 10 bytes of index give 3
  // records, and the loop never reads past them.
  const std::size_t records = index.size() / kHudsonIndexSize;
  if (names.size() / kHudsonNameSize != records || headers.size() / kHudsonHeaderSize != records) {
    out.faults.push_back("record counts differ: MSGIDX " + std::to_string(records) + ", MSGTOIDX " +
                         std::to_string(names.size() / kHudsonNameSize) + ", MSGHDR " +
                         std::to_string(headers.size() / kHudsonHeaderSize));
  }
  const std::size_t blocks = text.size() / kHudsonBlockSize;
  std::set<uint16_t> numbers;
  std::array<uint16_t, 200> boards{};
  uint16_t high = 0;
  for (std::size_t r = 0; r < records; ++r) {
    const uint16_t number = le16(index, r * kHudsonIndexSize);
    const uint8_t board = static_cast<uint8_t>(index[r * kHudsonIndexSize + 2]);
    // Deleted records are skipped before anything is tallied, so they touch neither the numbers,
    // the board counts nor the high number.
    if (number == kHudsonDeletedNumber) continue;
    const std::string where =
        "record " + std::to_string(r) + " (message " + std::to_string(number) + ")";
    // The set holds a repeated number once while the board tally counts both records: message 5
    // twice on board 1 gives a total of 1 and a board count of 2.
    if (!numbers.insert(number).second) out.faults.push_back(where + ": number used twice");
    // Boards run from 1 to 200 and the array from 0. A board outside that range is left out of the
    // tally.
    if (board >= 1 && board <= boards.size()) ++boards[board - 1];
    if (number > high) high = number;
    // MSGHDR.BBS may hold fewer records than the index. Record 2 needs 3 * 187 = 561 bytes; with
    // fewer, reading its header would run past the end.
    if ((r + 1) * kHudsonHeaderSize > headers.size()) {
      out.faults.push_back(where + ": no header");
      continue;
    }
    const StoredHeader h = headerAt(headers, r);
    if (h.number != number || h.board != board) {
      out.faults.push_back(where + ": the header says message " + std::to_string(h.number) +
                           " of board " + std::to_string(h.board) + ", the index board " +
                           std::to_string(board));
    }
    // The end is exclusive: with 12 blocks, start 10 and count 2 reach 12 and fit, while count 3
    // reaches 13 and is a fault.
    if (std::size_t{h.startBlock} + h.blockCount > blocks) {
      out.faults.push_back(where + ": text blocks " + std::to_string(h.startBlock) + "+" +
                           std::to_string(h.blockCount) + " outside MSGTXT.BBS (" +
                           std::to_string(blocks) + " blocks)");
      continue;
    }
    out.messages.push_back({board, blocksText(text, h.startBlock, h.blockCount)});
  }
  // The fields are read at fixed offsets, so this waits for the right size. The last board
  // counter, for b = 199, lies at 6 + 398 = 404 and takes the final two of the 406 bytes.
  if (info.size() == kHudsonInfoSize) {
    if (le16(info, 2) != high) {
      out.faults.push_back("MSGINFO high number " + std::to_string(le16(info, 2)) + ", the index " +
                           std::to_string(high));
    }
    if (le16(info, 4) != numbers.size()) {
      out.faults.push_back("MSGINFO total active " + std::to_string(le16(info, 4)) +
                           ", the index " + std::to_string(numbers.size()));
    }
    for (std::size_t b = 0; b < boards.size(); ++b) {
      const uint16_t counted = le16(info, 6 + 2 * b);
      if (counted != boards[b]) {
        out.faults.push_back("MSGINFO counts " + std::to_string(counted) + " messages on board " +
                             std::to_string(b + 1) + ", the index " + std::to_string(boards[b]));
      }
    }
  }
  return out;
}

StrictBase readMsgDirectoryStrictly(const fs::path& dir) {
  StrictBase out;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    out.faults.push_back("no directory " + dir.string());
    return out;
  }
  for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
    const std::string name = upper(e.path().filename().string());
    if (name.size() <= 4 || !name.ends_with(".MSG")) continue;
    // The first character that is no digit must be the dot of the extension. "12.MSG" has it at 2,
    // which is 6 - 4, and is taken; "A1.MSG" has one at 0 and is passed over.
    if (name.find_first_not_of("0123456789") != name.size() - 4) continue;
    const std::string bytes = bytesOf(e.path());
    if (bytes.size() < kMsgHeaderSize) {
      out.faults.push_back(e.path().filename().string() + " is " + std::to_string(bytes.size()) +
                           " bytes, shorter than its header");
      continue;
    }
    // The search starts behind the header, whose own bytes may be NUL. Without a terminator the
    // text runs to the end of the file; a file of exactly 190 bytes gives an empty text.
    const std::size_t end = bytes.find('\0', kMsgHeaderSize);
    out.messages.push_back(
        {0, bytes.substr(kMsgHeaderSize,
                         end == std::string::npos ? std::string::npos : end - kMsgHeaderSize)});
  }
  return out;
}

}  // namespace norvask::testing
