/*
 * Writes echo messages as *.MSG files into a host directory and reads such files back for
 * checking. messageNumber decides which names count, and msgFilesIn applies it to list a directory
 * in number order; writeMsgFiles asks that list for the highest number before adding files.
 * readMsgFile takes one file apart again, and MsgFile::lines undoes the joining of lines that the
 * writer did.
 */
#include "support/bad_echo_board.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <stdexcept>

namespace norvask::testing {
namespace fs = std::filesystem;

namespace {

std::string addressText(const NetAddress& a) {
  std::string s =
      std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node);
  // 2:5020/2 has no point, while point 6 under 3:4/5 gives 3:4/5.6.
  if (a.point != 0) s += "." + std::to_string(a.point);
  return s;
}

// The number of a directory entry named N.MSG (any case), 0 for others.
int messageNumber(const fs::path& entry) {
  const std::string name = entry.filename().string();
  const std::size_t dot = name.find('.');
  // The first dot must stand four characters before the end, so 12.MSG passes and 1.2.MSG does
  // not.
  if (dot == std::string::npos || dot == 0 || name.size() - dot != 4) return 0;
  std::string ext = name.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (ext != "MSG") return 0;
  int n = 0;
  for (std::size_t i = 0; i < dot; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return 0;
    n = n * 10 + (name[i] - '0');
    // Stopping here keeps a long run of digits from overflowing the int.
    if (n > 99999) return 0;
  }
  return n;
}

}  // namespace

BoardMessage echoMessage(std::string_view areaText, const NetAddress& sender,
                         std::string_view body) {
  return BoardMessage{
      {"AREA:" + std::string(areaText), "FROM: " + addressText(sender), std::string(body)}};
}

AreaRecord badEchoAreaRecord() {
  AreaRecord r = areaRecord("BADECHO", BaseType::kFido, 0, "C:\\GECHO\\BAD\\");
  r.areaKind = AreaRecord::kKindBadEcho;
  return r;
}

std::vector<int> writeMsgFiles(const fs::path& dir, const std::vector<BoardMessage>& messages) {
  fs::create_directories(dir);
  int highest = 0;
  // Gaps are not filled: with 3.MSG and 7.MSG present, the next message becomes 8.MSG.
  for (const fs::path& p : msgFilesIn(dir)) highest = std::max(highest, messageNumber(p));
  std::vector<int> numbers;
  for (const BoardMessage& m : messages) {
    fido::FidoHeader header;
    header.fromName = "A. Writer";
    header.toName = "All";
    header.subject = "Hello";
    header.dateTime = "24 Dec 26  10:00:00";
    std::vector<uint8_t> bytes(fido::FidoHeader::kEncodedSize);
    header.encodeTo(bytes);
    for (const std::string& line : m.lines) {
      bytes.insert(bytes.end(), line.begin(), line.end());
      bytes.push_back('\r');
    }
    bytes.push_back(0);
    const int number = ++highest;
    std::ofstream out(dir / (std::to_string(number) + ".MSG"), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // A stream that could not be opened also fails the write, so this check covers both.
    if (!out) throw std::runtime_error("cannot write a message into " + dir.string());
    numbers.push_back(number);
  }
  return numbers;
}

std::vector<int> writeBadEchoBoard(const GeSystem& system,
                                   const std::vector<BoardMessage>& messages) {
  return writeMsgFiles(system.path("GECHO/BAD"), messages);
}

std::vector<std::string> MsgFile::lines() const {
  std::vector<std::string> out;
  std::size_t from = 0;
  while (from < text.size()) {
    // A carriage return ends a line rather than separating two: "a\r\rb" gives a, an empty line
    // and b, but "a\r" gives a alone.
    const std::size_t end = text.find('\r', from);
    if (end == std::string::npos) {
      out.push_back(text.substr(from));
      break;
    }
    out.push_back(text.substr(from, end - from));
    from = end + 1;
  }
  return out;
}

std::optional<MsgFile> readMsgFile(const fs::path& file) {
  const Bytes bytes = readBytes(file);
  // The step past the header below needs a full header; a file of exactly that size yields an
  // empty text.
  if (bytes.size() < fido::FidoHeader::kEncodedSize) return std::nullopt;
  std::vector<uint8_t> raw(bytes.size());
  std::transform(bytes.begin(), bytes.end(), raw.begin(),
                 [](std::byte b) { return static_cast<uint8_t>(b); });
  MsgFile m;
  if (!m.header.decodeFrom(raw)) return std::nullopt;
  const auto textBegin = raw.begin() + fido::FidoHeader::kEncodedSize;
  const auto textEnd = std::find(textBegin, raw.end(), uint8_t{0});
  m.text.assign(textBegin, textEnd);
  return m;
}

std::vector<fs::path> msgFilesIn(const fs::path& dir) {
  std::vector<std::pair<int, fs::path>> found;
  std::error_code ec;
  // With ec, a directory that cannot be opened is listed as empty instead of throwing.
  for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
    if (!e.is_regular_file()) continue;
    if (const int n = messageNumber(e.path()); n > 0) found.emplace_back(n, e.path());
  }
  // Directory order is unspecified. Sorting the pairs by number puts 10.MSG after 9.MSG, which
  // sorting by name would not.
  std::sort(found.begin(), found.end());
  std::vector<fs::path> paths;
  for (auto& [n, p] : found) paths.push_back(std::move(p));
  return paths;
}

}  // namespace norvask::testing
