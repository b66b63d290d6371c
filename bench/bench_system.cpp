/*
 * Turns a GEcho system on disk into benchmark input and runs SCAN over it. placeBoard reads the
 * area file and setup into memory, points both at the bench board, writes them back, and then
 * hands an emptied directory to the writer for the chosen base type. The writers seed their number
 * generator with the message count, so boards of one size draw the same numbers in every run.
 * InProcessScan then works on that system either through run, or through start, scan and finish in
 * that order, which share the context and the kept exit code.
 */
#include "bench_system.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <stdexcept>
#include <utility>

#include "autocreate/scan.h"
#include "board_text.h"
#include "driver/program.h"
#include "host/area_file_image.h"
#include "host/host_setup.h"
#include "msgbase/base_type.h"
#include "platform/clock.h"
#include "run/exit_code.h"
#include "support/bad_echo_board.h"
#include "support/ge_system.h"
#include "support/hudson_files.h"
#include "support/jam_files.h"

namespace norvask::bench {
namespace fs = std::filesystem;
using testing::Bytes;

namespace {

constexpr const char* kBoardDir = "BOARD";

struct AreaFileContents {
  AreaFileHeader header;
  std::vector<AreaFileArea> areas;
};

// Walks the records by the sizes the header gives, so the export entries are found after the
// record's size on disk. With a header of 100 bytes and a stride of 50, a file of 220 bytes gives
// records at 100 and 150, and the 20 bytes left over are dropped.
AreaFileContents readAreaFile(const fs::path& root) {
  const Bytes b = testing::readBytes(root / "GECHO" / "AREAFILE.GE");
  if (b.size() < AreaFileHeader::kEncodedSize) {
    throw std::runtime_error("no AREAFILE.GE under " + root.string());
  }
  AreaFileContents out;
  out.header = AreaFileHeader::decodeFrom(b);
  const std::size_t stride = out.header.stride();
  for (std::size_t at = out.header.headerSize; at + stride <= b.size(); at += stride) {
    AreaFileArea area;
    area.record = AreaRecord::decodeFrom(std::span(b).subspan(at, AreaRecord::kEncodedSize));
    for (std::size_t e = 0; e < out.header.exportCount; ++e) {
      area.exports.push_back(ExportEntry::decodeFrom(std::span(b).subspan(
          at + out.header.recordSize + ExportEntry::kEncodedSize * e, ExportEntry::kEncodedSize)));
    }
    out.areas.push_back(std::move(area));
  }
  return out;
}

// Both files are encoded from the same contents, so the index keeps matching the records after an
// area is inserted or appended.
void writeAreaFile(const fs::path& root, const AreaFileContents& contents) {
  testing::writeBytes(root / "GECHO" / "AREAFILE.GE",
                      encodeAreaFile(contents.header, contents.areas));
  testing::writeBytes(root / "GECHO" / "AREAFILE.GEX",
                      encodeAreaIndex(contents.header, contents.areas));
}

HostSetup readSetup(const fs::path& root) {
  const Bytes b = testing::readBytes(root / "GECHO" / "SETUP.GE");
  // Only the base size is required here, because a setup may come with or without the extension
  // that placeBoard asks about.
  if (b.size() < HostSetup::kBaseSize)
    throw std::runtime_error("no SETUP.GE under " + root.string());
  return HostSetup::decodeFrom(b);
}

void writeSetup(const fs::path& root, const HostSetup& setup) {
  Bytes b(setup.encodedSize());
  setup.encodeTo(b);
  testing::writeBytes(root / "GECHO" / "SETUP.GE", b);
}

// The body after the AREA: and FROM: lines, lines ended by carriage returns.
std::string bodyText(const BoardLayout& layout, BoardNumbers& numbers) {
  if (!layout.longBodies) return "Hello from the net.\r";
  std::string text;
  // Long bodies aim at 100 to 199 bytes for Hudson and 400 to 2,999 otherwise; the last word may
  // run a little past the target.
  const std::size_t until =
      layout.type == BoardType::kHudson ? 100 + numbers.next() % 100 : 400 + numbers.next() % 2600;
  appendWordLines(text, until, numbers);
  return text + "\r";
}

std::vector<fs::path> writeMsgBoard(const fs::path& dir, const BoardLayout& layout) {
  BoardNumbers numbers(layout.count);
  std::vector<testing::BoardMessage> messages;
  messages.reserve(static_cast<std::size_t>(layout.count));
  for (int32_t i = 0; i < layout.count; ++i) {
    testing::BoardMessage m = testing::echoMessage(layout.tag(i), layout.sender, "");
    // Drops the last line echoMessage made from the empty text, so that the generated body takes
    // its place.
    m.lines.pop_back();
    std::string body = bodyText(layout, numbers);
    body.pop_back();  // writeMsgFiles ends every line
    // Splits the body at its carriage returns. The last piece has no return after it, so find
    // gives npos, substr stops at the end of the string, and the loop ends after storing that
    // piece.
    for (std::size_t from = 0;;) {
      const std::size_t end = body.find('\r', from);
      m.lines.push_back(body.substr(from, end - from));
      if (end == std::string::npos) break;
      from = end + 1;
    }
    m.lines.push_back("--- Editor 1.0");
    m.lines.push_back(" * Origin: Somewhere (" + addressToText(layout.sender).str() + ")");
    messages.push_back(std::move(m));
  }
  testing::writeMsgFiles(dir, messages);
  return testing::msgFilesIn(dir);
}

std::vector<fs::path> writeJamBoard(const fs::path& base, const BoardLayout& layout) {
  BoardNumbers numbers(layout.count);
  const std::string sender = addressToText(layout.sender).str();
  testing::RawJamBase jam;
  for (int32_t i = 0; i < layout.count; ++i) {
    testing::JamRawMessage m;
    // A braced list is evaluated from left to right, so the numbers for sender name, subject and
    // message id are drawn in a fixed order, before those of the body.
    m.subfields = {
        {testing::kJamSubOrigAddress, sender},
        {testing::kJamSubSenderName, "Some Body " + std::to_string(numbers.next() % 1000)},
        {testing::kJamSubRecipientName, "All"},
        {testing::kJamSubSubject, "Re: topic " + std::to_string(numbers.next() % 5000)},
        {testing::kJamSubMsgId, sender + " " + std::to_string(numbers.next())},
        {testing::kJamSubPid, "Editor 1.0"},
        {testing::kJamSubSeenBy, "450/1 451/2 452/3"},
        {testing::kJamSubPath, "450/1"},
    };
    m.text = "AREA:" + layout.tag(i) + "\rFROM: " + sender + "\r" + bodyText(layout, numbers) +
             "--- Editor 1.0\r * Origin: Somewhere (" + sender + ")\r";
    m.attribute = testing::kJamAttrTypeEcho;
    m.dateWritten = 1'000'000'000;
    jam.add(std::move(m));
  }
  jam.writeTo(base);
  std::vector<fs::path> files;
  for (const char* ext : {".JHR", ".JDT", ".JDX", ".JLR"})
    files.push_back(testing::jamFile(base, ext));
  return files;
}

std::vector<fs::path> writeHudsonBoard(const fs::path& dir, const BoardLayout& layout) {
  // Keeps i + 1 within the 16-bit message number used below.
  if (layout.count > 65000)
    throw std::runtime_error("a Hudson base holds at most 65,000 messages here");
  BoardNumbers numbers(layout.count);
  std::vector<testing::RawMessage> messages;
  messages.reserve(static_cast<std::size_t>(layout.count));
  for (int32_t i = 0; i < layout.count; ++i) {
    std::string body = "AREA:" + layout.tag(i) + "\r" + bodyText(layout, numbers);
    // Holds each message to one text block; a tag long enough to push the text past 255 bytes
    // costs the end of the body.
    if (body.size() > 255) body.resize(255);
    testing::RawMessage m = testing::message(static_cast<uint16_t>(i + 1), kBenchHudsonBoard, body);
    m.origZone = static_cast<uint8_t>(layout.sender.zone);
    m.origNet = layout.sender.net;
    m.origNode = layout.sender.node;
    messages.push_back(std::move(m));
  }
  testing::writeBaseFiles(dir, testing::encodeBase(messages));
  std::vector<fs::path> files;
  for (const char* name :
       {"MSGINFO.BBS", "MSGIDX.BBS", "MSGTOIDX.BBS", "MSGHDR.BBS", "MSGTXT.BBS"}) {
    files.push_back(dir / name);
  }
  return files;
}

}  // namespace

// Matches the exact lower-case names of boardTypeName, and leaves type untouched when no name
// fits.
bool parseBoardType(const std::string& word, BoardType& type) {
  for (BoardType t : {BoardType::kMsg, BoardType::kJam, BoardType::kHudson}) {
    if (word == boardTypeName(t)) {
      type = t;
      return true;
    }
  }
  return false;
}

const char* boardTypeName(BoardType type) {
  switch (type) {
    case BoardType::kMsg:
      return "msg";
    case BoardType::kJam:
      return "jam";
    case BoardType::kHudson:
      return "hudson";
  }
  return "?";
}

std::vector<fs::path> placeBoard(const fs::path& root, const BoardLayout& layout) {
  // Both files are read before anything is changed, so a system that lacks one throws with its old
  // board still in place.
  AreaFileContents contents = readAreaFile(root);
  HostSetup setup = readSetup(root);
  const uint16_t board = layout.type == BoardType::kHudson ? kBenchHudsonBoard : 0;
  // The board number has a wide field in the extension and an 8-bit one in the base part; 200 fits
  // either.
  if (setup.hasExtension()) {
    setup.badEchoBoard = board;
  } else {
    setup.legacyBadEchoBoard = static_cast<uint8_t>(board);
  }
  setup.hudsonDirectory = "C:\\BOARD\\";
  setup.legacyBadEchoDirectory = "C:\\BOARD\\";
  AreaFileArea* bad = nullptr;
  // The loop runs on after a match, so with several bad-echo records the last one is used.
  for (AreaFileArea& area : contents.areas) {
    if (area.record.areaKind == AreaRecord::kKindBadEcho) bad = &area;
  }
  if (bad == nullptr) {
    // The pointer is taken after the insert, since inserting may move the vector's elements;
    // nothing is added to the vector afterwards.
    contents.areas.insert(contents.areas.begin(), AreaFileArea{testing::badEchoAreaRecord(), {}});
    bad = &contents.areas.front();
  }
  bad->record.areaNumber = board;
  switch (layout.type) {
    case BoardType::kMsg:
      bad->record.baseType = baseTypeNumber(BaseType::kFido);
      bad->record.path = "C:\\BOARD\\";
      break;
    case BoardType::kJam:
      bad->record.baseType = baseTypeNumber(BaseType::kJam);
      bad->record.path = "C:\\BOARD\\BAD";
      break;
    case BoardType::kHudson:
      bad->record.baseType = baseTypeNumber(BaseType::kHudson);
      bad->record.path = "";
      break;
  }
  writeSetup(root, setup);
  writeAreaFile(root, contents);

  const fs::path dir = root / kBoardDir;
  // Clears files of an earlier board, which could otherwise be mixed with the new one when the
  // type changes or the count shrinks.
  fs::remove_all(dir);
  fs::create_directories(dir);
  switch (layout.type) {
    case BoardType::kMsg:
      return writeMsgBoard(dir, layout);
    case BoardType::kJam:
      return writeJamBoard(dir / "BAD", layout);
    case BoardType::kHudson:
      return writeHudsonBoard(dir, layout);
  }
  return {};
}

// Numbers start from 1000 on each call, so a second call on the same system repeats them. They fit
// 16 bits up to a count of 64,536.
void addKnownAreas(const fs::path& root, int32_t count,
                   const std::function<std::string(int32_t)>& tag) {
  AreaFileContents contents = readAreaFile(root);
  for (int32_t i = 0; i < count; ++i) {
    contents.areas.push_back(
        {testing::areaRecord(tag(i), BaseType::kPassthru, static_cast<uint16_t>(1000 + i)), {}});
  }
  writeAreaFile(root, contents);
}

// Pads to five digits: 42 gives NEW00042. The size test keeps the unsigned subtraction from
// wrapping, so 123456 gives the longer NEW123456.
std::string newTag(int32_t i) {
  std::string digits = std::to_string(i);
  return "NEW" + std::string(digits.size() < 5 ? 5 - digits.size() : 0, '0') + digits;
}

std::string knownTag(int32_t i) { return "ECHO." + std::to_string(i); }

// The caller's buffer size sets the block size. Answers -1 as soon as one file cannot be opened,
// whatever was counted before.
int64_t readFilesPlainly(const std::vector<fs::path>& files, std::vector<char>& buffer) {
  int64_t bytes = 0;
  for (const fs::path& file : files) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    for (ssize_t got; (got = ::read(fd, buffer.data(), buffer.size())) > 0;) bytes += got;
    ::close(fd);
  }
  return bytes;
}

// Members are built in the order the class declares them, which matters here: env_ needs calls_,
// and the drive map, console and context need env_ or out_.
InProcessScan::InProcessScan(const fs::path& root)
    : env_(calls_),
      drives_(env_.env(), {{'C', root.string()}}),
      here_(root / "NORVASK"),
      out_(std::fopen("/dev/null", "w")),
      console_(out_, false),
      ctx_(env_.env(), console_, {"SCAN"}) {}

InProcessScan::~InProcessScan() {
  if (out_ != nullptr) std::fclose(out_);
}

int InProcessScan::run() { return runProgram(ctx_); }

// Sets the start tick itself before start-up. When this answers false, skip scan and go straight
// to finish.
bool InProcessScan::start() {
  ctx_.startTicks = platform::tickCount(ctx_.env);
  return guarded([this] { startUp(ctx_); });
}

bool InProcessScan::scan() {
  return guarded([this] { scanBadEcho(ctx_); });
}

// Only FatalError is caught; other exceptions reach the caller. The kept code is not reset, so use
// a new object for each run.
bool InProcessScan::guarded(const std::function<void()>& part) {
  try {
    part();
    return true;
  } catch (const FatalError& e) {
    code_ = toInt(e.code());
    diagnostic_ = e.diagnostic();
    return false;
  }
}

// Passes code 0 and an empty diagnostic when no part failed.
int InProcessScan::finish() { return exitSummary(ctx_, code_, diagnostic_); }

}  // namespace norvask::bench
