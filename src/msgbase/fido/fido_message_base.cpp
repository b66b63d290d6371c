// Map: construction and the base as a whole; the bitmap and the walk; header
// fields and attributes; composing and storing; reading (readHeader, the date
// forms, the kludges, readChar, readLine); deleting; the last-read file.
#include "msgbase/fido/fido_message_base.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "fileio/buffered_file.h"
#include "fileio/dos_file.h"
#include "fileio/file_helpers.h"
#include "msgbase/fido/fido_header.h"
#include "platform/clock.h"
#include "msgbase/fido/fido_names.h"
#include "platform/dos_error.h"
#include "util/date_time.h"
#include "util/text_utils.h"

namespace norvask {

using namespace fido;

namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kSoftReturn = '\x8D';
constexpr char kBlank = ' ';
// Message files are opened for reading and writing, sharing with every
// other process allowed.
constexpr uint8_t kShareReadWrite = kOpenReadWriteDenyNone;
// readHeader reads the text in lines of this width while it looks for the
// addressing kludges.
constexpr uint16_t kKludgeScanWidth = 128;
constexpr uint16_t kMaxLineWidth = 254;
// readLine looks ahead this many bytes at a time.
constexpr int32_t kLookAhead = 255;

// What readLine does with a byte of the text.
enum class ByteClass : uint8_t { kKept, kBlank, kDropped, kReturn };

constexpr std::array<ByteClass, 256> makeByteClasses() {
  std::array<ByteClass, 256> classes{};
  classes[static_cast<uint8_t>(kBlank)] = ByteClass::kBlank;
  classes[0] = ByteClass::kDropped;
  classes[static_cast<uint8_t>(kLineFeed)] = ByteClass::kDropped;
  classes[static_cast<uint8_t>(kSoftReturn)] = ByteClass::kDropped;
  classes[static_cast<uint8_t>(kCarriageReturn)] = ByteClass::kReturn;
  return classes;
}
constexpr std::array<ByteClass, 256> kByteClasses = makeByteClasses();

// The first position from `from` on, below `limit`, of a byte that is
// dropped or ends a line (zero, line feed, soft return, carriage return);
// `limit` when there is none. Sixteen bytes at a time where the processor
// compares vectors, then eight at a time: in each word, a byte equal to one
// of the four leaves its high bit in the combined test, and the lowest such
// bit is exact (a false one can only follow a true one).
std::size_t firstLineMark(const uint8_t* bytes, std::size_t from, std::size_t limit) {
  std::size_t j = from;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i lineFeed = _mm_set1_epi8(kLineFeed);
  const __m128i carriageReturn = _mm_set1_epi8(kCarriageReturn);
  const __m128i softReturn = _mm_set1_epi8(kSoftReturn);
  for (; j + 16 <= limit; j += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + j));
    const __m128i marks = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, zero), _mm_cmpeq_epi8(v, lineFeed)),
                                       _mm_or_si128(_mm_cmpeq_epi8(v, carriageReturn), _mm_cmpeq_epi8(v, softReturn)));
    const auto found = static_cast<unsigned>(_mm_movemask_epi8(marks));
    if (found != 0) return j + static_cast<std::size_t>(std::countr_zero(found));
  }
#endif
  if constexpr (std::endian::native == std::endian::little) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHighs = 0x8080808080808080ull;
    const auto zeroIn = [](uint64_t v) { return (v - kOnes) & ~v & kHighs; };
    for (; j + 8 <= limit; j += 8) {
      uint64_t word = 0;
      std::memcpy(&word, bytes + j, 8);
      const uint64_t marks = zeroIn(word) | zeroIn(word ^ (kOnes * static_cast<uint8_t>(kLineFeed))) |
                             zeroIn(word ^ (kOnes * static_cast<uint8_t>(kCarriageReturn))) |
                             zeroIn(word ^ (kOnes * static_cast<uint8_t>(kSoftReturn)));
      if (marks != 0) return j + static_cast<std::size_t>(std::countr_zero(marks)) / 8;
    }
  }
  while (j < limit && kByteClasses[bytes[j]] < ByteClass::kDropped) ++j;
  return j;
}

// The keyword at the start of a kludge line, compared without regard to case.
bool startsWithKeyword(std::string_view line, std::string_view keyword) {
  if (line.size() < keyword.size()) return false;
  for (std::size_t i = 0; i < keyword.size(); ++i) {
    if (upperCaseChar(line[i]) != keyword[i]) return false;
  }
  return true;
}

// Whether the bytes might give a line that starts with an addressing
// kludge: they hold INTL, TOPT or FMPT in any case, or a byte to drop
// before their end (a dropped byte joins what stands around it, so that
// "IN\nTL" reads as INTL). Bytes to drop at the very end join nothing. A
// false answer is certain; a true one only means that the lines must be
// read.
bool mayHoldAddressKludge(const uint8_t* bytes, std::size_t count) {
  while (count > 0 && kByteClasses[bytes[count - 1]] == ByteClass::kDropped) --count;
  std::size_t i = 0;
#if defined(__SSE2__)
  // Letters are folded to lower case by setting bit 5, which folds no
  // other byte onto the letters sought.
  const __m128i lowerBit = _mm_set1_epi8(0x20);
  const auto eq = [](__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
  for (; i + 16 + 3 <= count; i += 16) {
    const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    const __m128i a2 = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + 2)), lowerBit);
    const __m128i a3 = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + 3)), lowerBit);
    const __m128i tail = _mm_and_si128(eq(a2, 'p'), eq(a3, 't'));  // TOPT and FMPT end so
    const __m128i tl = _mm_and_si128(eq(a2, 't'), eq(a3, 'l'));    // and INTL so
    const __m128i dropped = _mm_or_si128(_mm_or_si128(eq(raw, '\0'), eq(raw, kLineFeed)), eq(raw, kSoftReturn));
    // Most stretches of text hold neither ending: nothing more to look at.
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(tail, tl), dropped)) == 0) continue;
    const __m128i a0 = _mm_or_si128(raw, lowerBit);
    const __m128i a1 = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + 1)), lowerBit);
    const __m128i topt = _mm_and_si128(_mm_and_si128(eq(a0, 't'), eq(a1, 'o')), tail);
    const __m128i fmpt = _mm_and_si128(_mm_and_si128(eq(a0, 'f'), eq(a1, 'm')), tail);
    const __m128i intl = _mm_and_si128(_mm_and_si128(eq(a0, 'i'), eq(a1, 'n')), tl);
    const __m128i any = _mm_or_si128(_mm_or_si128(topt, fmpt), _mm_or_si128(intl, dropped));
    if (_mm_movemask_epi8(any) != 0) return true;
  }
#endif
  for (; i < count; ++i) {
    if (kByteClasses[bytes[i]] == ByteClass::kDropped) return true;
    if (i + 4 <= count) {
      const std::string_view four(reinterpret_cast<const char*>(bytes + i), 4);
      if (startsWithKeyword(four, "INTL") || startsWithKeyword(four, "TOPT") || startsWithKeyword(four, "FMPT")) {
        return true;
      }
    }
  }
  return false;
}

// The fixed texts that mark a date field none of the known forms fits.
constexpr std::string_view kUnreadableDate = "09-06-89";
constexpr std::string_view kUnreadableTime = "19:76";

// Characters from..from+count-1, counted from 1 as the system's texts do.
Text copyText(const Text& s, std::size_t from, std::size_t count) { return s.substr(from - 1, count); }

int monthNumber(const Text& name) {
  static constexpr std::string_view kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                 "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  const Text upper = upperCase(name);
  for (int m = 0; m < 12; ++m) {
    if (upper.view() == kMonths[m]) return m + 1;
  }
  return 0;
}

Text kludgeLine(std::string_view keyword, const Text& value) {
  return Text(std::string_view(&kKludgeMark, 1)) + Text(keyword) + value;
}

}  // namespace

// --- Construction and the base as a whole -----------------------------------

FidoMessageBase::FidoMessageBase() : msgFile_(kBufferSize) {}

FidoMessageBase::~FidoMessageBase() {
  if (messageOpen_) msgFile_.closeFile();
  if (composing_) discardNewMessage();
}

void FidoMessageBase::setPath(const Text& path) {
  basePath_ = path.substr(0, kBasePathLimit);
  addBackslash(basePath_);
}

bool FidoMessageBase::exists() { return fileExists(directoryProbeName(basePath_)); }

uint16_t FidoMessageBase::create(uint16_t, uint16_t) {
  return ensureDirectory(basePath_) ? 0 : kCreateFailed;
}

uint16_t FidoMessageBase::open() {
  rebuildPresentBits();
  return exists() ? 0 : kOpenNoDirectory;
}

uint16_t FidoMessageBase::close() { return 0; }

Text FidoMessageBase::messageName(int32_t number) const { return messageFileName(basePath_, number); }

// --- The bitmap and the walk ------------------------------------------------

void FidoMessageBase::rebuildPresentBits() {
  presentBits_.fill(0);
  // One pass over the directory's regular files, streamed: no list of the
  // names is built. The pattern matches without regard to case, so messages
  // other programs stored as '17.msg' count as well.
  visitDirectoryFiles(messageListPattern(basePath_), [this](std::string_view name) {
    const int32_t number = messageNumberOfName(name);
    if (number != 0) setPresent(number, true);
  });
}

bool FidoMessageBase::isPresent(int32_t number) const {
  if (number < kLowestNumber || number > kHighestNumber) return false;
  return (presentBits_[static_cast<std::size_t>(number) / 8] >> (number % 8)) & 1u;
}

void FidoMessageBase::setPresent(int32_t number, bool on) {
  if (number < 0 || static_cast<std::size_t>(number) >= kPresentBytes * 8) return;
  const auto mask = static_cast<uint8_t>(1u << (number % 8));
  uint8_t& byte = presentBits_[static_cast<std::size_t>(number) / 8];
  byte = on ? static_cast<uint8_t>(byte | mask) : static_cast<uint8_t>(byte & ~mask);
}

void FidoMessageBase::seekFirst(int32_t n) {
  currentNumber_ = n <= std::numeric_limits<int32_t>::min() ? n : n - 1;
  seekNext();
}

void FidoMessageBase::seekNext() {
  // A walk that starts below 1 skips straight to 1; numbers above 31999 are
  // never present.
  int32_t n = std::max(currentNumber_, kLowestNumber - 1);
  if (n >= kHighestNumber) {
    currentNumber_ = 0;
    return;
  }
  do {
    ++n;
  } while (!isPresent(n) && n <= kHighestNumber);
  currentNumber_ = isPresent(n) ? n : 0;
}

void FidoMessageBase::seekPrior() {
  if (currentNumber_ <= 0) {
    currentNumber_ = 0;
    return;
  }
  int32_t n = std::min(currentNumber_, kHighestNumber + 1);
  do {
    --n;
  } while (!isPresent(n) && n > 0);
  currentNumber_ = n;
}

bool FidoMessageBase::seekFound() { return currentNumber_ != 0; }

int32_t FidoMessageBase::highestMsgNumber() {
  for (std::size_t i = kPresentBytes; i-- > 0;) {
    if (presentBits_[i] != 0) {
      return static_cast<int32_t>(i * 8) + (7 - std::countl_zero(presentBits_[i]));
    }
  }
  return 0;
}

int32_t FidoMessageBase::activeCount() {
  int32_t count = 0;
  for (uint8_t byte : presentBits_) count += std::popcount(byte);
  return count;
}

int32_t FidoMessageBase::position() { return msgNumber(); }
void FidoMessageBase::setPosition(int32_t position) { currentNumber_ = position; }
int32_t FidoMessageBase::msgNumber() { return currentNumber_; }

void FidoMessageBase::findAddressed(const Text& name1, const Text& name2) {
  wantedName1_ = upperCase(name1).substr(0, kNameMaxLength);
  wantedName2_ = upperCase(name2).substr(0, kNameMaxLength);
  currentNumber_ = 0;
  findNextAddressed();
}

void FidoMessageBase::findNextAddressed() {
  bool found = false;
  seekFirst(currentNumber_ + 1);
  while (currentNumber_ != 0 && !found) {
    readHeader();
    const Text to = upperCase(toName());
    found = to == wantedName1_ || to == wantedName2_;
    if (isReceived()) found = false;
    if (!found) seekNext();
  }
}

bool FidoMessageBase::addressedFound() { return seekFound(); }

// --- Header fields and attributes -------------------------------------------

uint8_t FidoMessageBase::headerByte(uint16_t offset) {
  const uint8_t* at = nullptr;
  if (msgFile_.peek(offset, 1, at)) return *at;
  uint8_t byte = 0;
  uint16_t transferred = 0;
  if (!msgFile_.setPos(offset)) return 0;
  if (!msgFile_.readBlock(&byte, 1, transferred) || transferred != 1) return 0;
  return byte;
}

uint16_t FidoMessageBase::headerWord(uint16_t offset) {
  return static_cast<uint16_t>(headerByte(offset) + 256u * headerByte(static_cast<uint16_t>(offset + 1)));
}

Text FidoMessageBase::headerText(uint16_t offset, uint16_t maximum) {
  uint8_t bytes[Text::kMaxLength] = {};
  uint16_t transferred = 0;
  const uint16_t count = std::min<uint16_t>(maximum, Text::kMaxLength);
  if (!msgFile_.setPos(offset)) return Text();
  if (!msgFile_.readBlock(bytes, count, transferred)) transferred = 0;
  std::size_t length = 0;
  while (length < transferred && bytes[length] != 0) ++length;
  return Text(std::string_view(reinterpret_cast<const char*>(bytes), length));
}

void FidoMessageBase::writeHeaderBytes(uint16_t offset, const uint8_t* bytes, uint16_t count) {
  // Failures of positioning or writing leave the field as it was; the caller
  // is not told, as with every header write of this base.
  if (msgFile_.setPos(offset)) msgFile_.writeBlock(bytes, count);
}

void FidoMessageBase::writeHeaderWord(uint16_t offset, uint16_t value) {
  const uint8_t bytes[2] = {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)};
  writeHeaderBytes(offset, bytes, 2);
}

void FidoMessageBase::writeHeaderLong(uint16_t offset, uint32_t value) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>((value >> 8) & 0xFF),
                            static_cast<uint8_t>((value >> 16) & 0xFF), static_cast<uint8_t>(value >> 24)};
  writeHeaderBytes(offset, bytes, 4);
}

void FidoMessageBase::writeHeaderText(uint16_t offset, const Text& text, std::size_t width) {
  // The characters and one zero byte; bytes of the field behind the zero
  // keep what they held.
  uint8_t bytes[Text::kMaxLength + 1] = {};
  const std::size_t length = std::min(text.length(), width);
  std::copy_n(text.view().data(), length, reinterpret_cast<char*>(bytes));
  writeHeaderBytes(offset, bytes, static_cast<uint16_t>(length + 1));
}

void FidoMessageBase::setFromName(const Text& name) { writeHeaderText(kFromNameOffset, name, kNameMaxLength); }
void FidoMessageBase::setToName(const Text& name) { writeHeaderText(kToNameOffset, name, kNameMaxLength); }
void FidoMessageBase::setSubject(const Text& subject) {
  writeHeaderText(kSubjectOffset, subject, kSubjectMaxLength);
}
void FidoMessageBase::setCost(uint16_t cost) { writeHeaderWord(kCostOffset, cost); }
void FidoMessageBase::setReplyTo(int32_t number) {
  writeHeaderWord(kReplyToOffset, static_cast<uint16_t>(number & 0xFFFF));
}
void FidoMessageBase::setReplyFirst(int32_t number) {
  writeHeaderWord(kNextReplyOffset, static_cast<uint16_t>(number & 0xFFFF));
}

Text FidoMessageBase::fromName() { return headerText(kFromNameOffset, kNameMaxLength); }
Text FidoMessageBase::toName() { return headerText(kToNameOffset, kNameMaxLength); }
Text FidoMessageBase::subject() { return headerText(kSubjectOffset, kSubjectMaxLength); }
uint16_t FidoMessageBase::cost() { return headerWord(kCostOffset); }
int32_t FidoMessageBase::replyTo() { return headerWord(kReplyToOffset); }
int32_t FidoMessageBase::replyFirst() { return headerWord(kNextReplyOffset); }
Text FidoMessageBase::dateText() { return msgDate_; }
Text FidoMessageBase::timeText() { return msgTime_; }

void FidoMessageBase::setDateText(const Text& date) {
  msgDate_ = date.substr(0, 8);
  const int month = static_cast<int>(textToLong(copyText(date, 1, 2)));
  // 'DD Mon YY  ', blanks where the given text is short.
  Text field = copyText(date, 4, 2) + Text(" ") + monthName(month) + Text(" ") + copyText(date, 7, 2) + Text("  ");
  field = padRight(field, kBlank, kDateFieldSize);
  writeHeaderBytes(kDateTimeOffset, reinterpret_cast<const uint8_t*>(field.view().data()), kDateFieldSize);
}

void FidoMessageBase::setTimeText(const Text& time) {
  msgTime_ = time.substr(0, 5);
  // 'HH:MM' becomes 'HH:MM:00', 'HH:MM:SS' keeps its seconds; then a zero
  // byte, which ends the date field at offset 163 at the latest.
  writeHeaderText(kTimeOffset, (time + Text(":00")).substr(0, 8), 8);
}

void FidoMessageBase::changeAttribute(uint16_t bit, bool on) {
  // Only the byte that holds the bit is read and written back.
  const auto offset = static_cast<uint16_t>(kAttributeOffset + bit / 8);
  const auto mask = static_cast<uint8_t>(1u << (bit % 8));
  uint8_t byte = headerByte(offset);
  byte = on ? static_cast<uint8_t>(byte | mask) : static_cast<uint8_t>(byte & ~mask);
  writeHeaderBytes(offset, &byte, 1);
}

bool FidoMessageBase::testAttribute(uint16_t bit) {
  return (headerByte(static_cast<uint16_t>(kAttributeOffset + bit / 8)) >> (bit % 8)) & 1u;
}

void FidoMessageBase::setLocal(bool on) { changeAttribute(kAttrLocal, on); }
void FidoMessageBase::setReceived(bool on) { changeAttribute(kAttrReceived, on); }
void FidoMessageBase::setPrivate(bool on) { changeAttribute(kAttrPrivate, on); }
void FidoMessageBase::setCrash(bool on) { changeAttribute(kAttrCrash, on); }
void FidoMessageBase::setKillSent(bool on) { changeAttribute(kAttrKillSent, on); }
void FidoMessageBase::setSent(bool on) { changeAttribute(kAttrSent, on); }
void FidoMessageBase::setFileAttach(bool on) { changeAttribute(kAttrFileAttach, on); }
void FidoMessageBase::setReceiptRequest(bool on) { changeAttribute(kAttrReceiptRequest, on); }
void FidoMessageBase::setAuditRequest(bool on) { changeAttribute(kAttrAuditRequest, on); }
void FidoMessageBase::setIsReceipt(bool on) { changeAttribute(kAttrIsReceipt, on); }
void FidoMessageBase::setFileRequest(bool on) { changeAttribute(kAttrFileRequest, on); }

bool FidoMessageBase::isLocal() { return testAttribute(kAttrLocal); }
bool FidoMessageBase::isCrash() { return testAttribute(kAttrCrash); }
bool FidoMessageBase::isKillSent() { return testAttribute(kAttrKillSent); }
bool FidoMessageBase::isSent() { return testAttribute(kAttrSent); }
bool FidoMessageBase::isFileAttach() { return testAttribute(kAttrFileAttach); }
bool FidoMessageBase::isReceiptRequest() { return testAttribute(kAttrReceiptRequest); }
bool FidoMessageBase::isAuditRequest() { return testAttribute(kAttrAuditRequest); }
bool FidoMessageBase::isIsReceipt() { return testAttribute(kAttrIsReceipt); }
bool FidoMessageBase::isFileRequest() { return testAttribute(kAttrFileRequest); }
bool FidoMessageBase::isReceived() { return testAttribute(kAttrReceived); }
bool FidoMessageBase::isPrivate() { return testAttribute(kAttrPrivate); }

bool FidoMessageBase::isDeleted() { return !fileExists(messageName(currentNumber_)); }
bool FidoMessageBase::isEchoed() { return true; }

void FidoMessageBase::setMailType(uint8_t kind) { kindOfMail_ = kind; }
uint16_t FidoMessageBase::mailType() { return 0; }
void FidoMessageBase::rewriteHeader() {}

// --- Addresses ----------------------------------------------------------------

NetAddress FidoMessageBase::origAddress() { return origAddr_; }
NetAddress FidoMessageBase::destAddress() { return destAddr_; }
void FidoMessageBase::setDefaultZone(uint16_t zone) { defaultZone_ = zone; }

void FidoMessageBase::endCurrentTextLine() {
  if (textPos_ != kTextOffset && byteAtText(textPos_ - 1) != static_cast<uint8_t>(kCarriageReturn)) {
    writeChar(kCarriageReturn);
  }
}

void FidoMessageBase::writeIntlLine() {
  endCurrentTextLine();
  writeLine(kludgeLine("INTL ", addressToTextNoPoint(destAddr_) + Text(" ") + addressToTextNoPoint(origAddr_)));
}

void FidoMessageBase::setDestAddress(const NetAddress& address) {
  destAddr_ = address;
  writeHeaderWord(kDestNetOffset, address.net);
  writeHeaderWord(kDestNodeOffset, address.node);
  if (kindOfMail_ != kMailTypeNet) return;
  if (address.point != 0) {
    endCurrentTextLine();
    writeLine(kludgeLine("TOPT ", Text(std::to_string(address.point))));
  }
  if (origAddr_.zone != 0) writeIntlLine();
}

void FidoMessageBase::setOrigAddress(const NetAddress& address) {
  origAddr_ = address;
  writeHeaderWord(kOrigNetOffset, address.net);
  writeHeaderWord(kOrigNodeOffset, address.node);
  if (kindOfMail_ != kMailTypeNet) return;
  if (address.point != 0) {
    endCurrentTextLine();
    writeLine(kludgeLine("FMPT ", Text(std::to_string(address.point))));
  }
  if (destAddr_.zone != 0) writeIntlLine();
}

// --- Composing and storing ----------------------------------------------------

void FidoMessageBase::closeMessageFile() {
  if (messageOpen_ && msgFile_.closeFile()) messageOpen_ = false;
}

void FidoMessageBase::discardNewMessage() {
  msgFile_.closeFile();
  deleteFile(tempName_);
  composing_ = false;
}

void FidoMessageBase::startNewMessage() {
  loadStatus_ = 0;
  textPos_ = kTextOffset;
  destAddr_.zone = destAddr_.point = 0;
  origAddr_.zone = origAddr_.point = 0;
  if (composing_) {
    discardNewMessage();
  } else {
    closeMessageFile();
  }
  tempName_ = tempFileName(basePath_).substr(0, kTempNameLimit);
  if (tempName_.empty()) {
    loadStatus_ = kComposeNoTempName;
  } else if (msgFile_.openFile(tempName_, kShareReadWrite)) {
    composing_ = true;
  } else {
    loadStatus_ = kComposeCannotOpen;
  }
  const uint8_t blankHeader[FidoHeader::kEncodedSize] = {};
  writeHeaderBytes(0, blankHeader, FidoHeader::kEncodedSize);
}

void FidoMessageBase::writeChar(char c) {
  if (msgFile_.setPos(textPos_)) msgFile_.writeBlock(&c, 1);
  if (textPos_ < std::numeric_limits<int32_t>::max()) ++textPos_;
}

void FidoMessageBase::writeString(const Text& text) {
  for (std::size_t i = 0; i < text.length(); ++i) writeChar(text[i]);
}

void FidoMessageBase::writeLine(const Text& text) {
  writeString(text);
  writeChar(kCarriageReturn);
}

uint16_t FidoMessageBase::writeMessage() {
  // Nothing to store: answer why, take no number.
  if (loadStatus_ == kComposeNoTempName || loadStatus_ == kComposeCannotOpen) return loadStatus_;
  if (!composing_) return kNotComposing;

  // The number: the highest in the bitmap plus one, checked once against the
  // directory, since the tosser or an editor may have stored messages since
  // the listing.
  int32_t n = highestMsgNumber() + 1;
  if (fileExists(messageName(n))) {
    rebuildPresentBits();
    n = highestMsgNumber() + 1;
  }
  // The walk never reaches numbers above 31999; a message stored there would
  // be lost to every reader of this base.
  if (n > kHighestNumber) return kNoFreeNumber;

  writeChar('\0');
  writeHeaderLong(kDateStoredOffset, platform::currentDosDateTime());
  const auto part = [](const Text& t, std::size_t from) {
    return static_cast<uint16_t>(textToLong(copyText(t, from, 2)));
  };
  DateTime written{};
  const uint16_t year = part(msgDate_, 7);
  written.year = static_cast<uint16_t>(year <= 79 ? year + 2000 : year + 1900);
  written.month = part(msgDate_, 1);
  written.day = part(msgDate_, 4);
  written.hour = part(msgTime_, 1);
  written.minute = part(msgTime_, 4);
  written.second = 0;
  writeHeaderLong(kDateWrittenOffset, packDosDateTime(written));

  setPresent(n, true);
  uint16_t status = 0;
  if (msgFile_.closeFile()) {
    status = renameFile(tempName_, messageName(n));
    if (status == 0) composing_ = false;
  } else {
    status = fileServices().lastFileError != 0 ? fileServices().lastFileError : kErrShortWrite;
  }
  currentNumber_ = n;
  return status;
}

// --- Reading ------------------------------------------------------------------

uint8_t FidoMessageBase::byteAtText(int32_t offset) {
  const uint8_t* at = nullptr;
  if (offset >= 0 && msgFile_.peek(offset, 1, at)) return *at;
  uint8_t byte = 0;
  uint16_t transferred = 0;
  if (offset < 0 || !msgFile_.setPos(offset)) return 0;
  if (!msgFile_.readBlock(&byte, 1, transferred) || transferred != 1) return 0;
  return byte;
}

void FidoMessageBase::readHeader() {
  closeMessageFile();
  if (composing_) discardNewMessage();
  lineWrapped_ = false;
  // One existence check (answered from the listing cache), then an open
  // that creates nothing; a file that another program removed since the
  // listing is missing all the same.
  const Text name = messageName(currentNumber_);
  loadStatus_ = fileExists(name) ? 0 : kLoadMissing;
  if (loadStatus_ == 0) {
    if (msgFile_.openExistingFile(name, kShareReadWrite)) {
      messageOpen_ = true;
    } else {
      loadStatus_ = fileServices().lastFileError == platform::kDosFileNotFound ? kLoadMissing : kLoadCannotOpen;
    }
  }
  if (messageOpen_) {
    // Loads the window at the start of the file, so that the header fields
    // below and the first 3810 bytes of text are served from it.
    uint8_t header[FidoHeader::kEncodedSize];
    uint16_t transferred = 0;
    if (msgFile_.setPos(0)) msgFile_.readBlock(header, FidoHeader::kEncodedSize, transferred);
  }
  atEnd_ = false;
  textEnd_ = messageOpen_ ? std::max<int32_t>(msgFile_.endMark(), 0) : 0;  // the size at open
  nulPos_ = 0;
  textStart_ = kTextOffset;

  destAddr_ = NetAddress{defaultZone_, headerWord(kDestNetOffset), headerWord(kDestNodeOffset), 0};
  origAddr_ = NetAddress{defaultZone_, headerWord(kOrigNetOffset), headerWord(kOrigNodeOffset), 0};
  textPos_ = kTextOffset;
  if (loadStatus_ != 0) return;

  if (!parseHeaderDate()) {
    msgDate_ = kUnreadableDate;
    msgTime_ = kUnreadableTime;
  }

  // The addressing kludges may stand anywhere in the text. The first line is
  // read; when it did not end at a carriage return the bytes after it are
  // walked one by one, and a zero byte met there ends the text. From the
  // first carriage return on, every line is read and parsed.
  char line[kMaxLineWidth];
  scanKludges(collectLine(kKludgeScanWidth, line));
  --textPos_;
  uint8_t probe = byteAtText(textPos_);
  bool lookedAhead = false;
  while (nulPos_ == 0 && textPos_ < textEnd_) {
    if (probe == 0) {
      nulPos_ = textPos_;
    } else if (probe == static_cast<uint8_t>(kCarriageReturn)) {
      if (!lookedAhead) {
        // The rest of the text, when the window holds it, is looked over
        // once: without a kludge in it, reading its lines changes nothing.
        lookedAhead = true;
        const int32_t rest = textEnd_ - textPos_;
        const uint8_t* bytes = nullptr;
        if (rest <= std::numeric_limits<uint16_t>::max() &&
            msgFile_.peek(textPos_, static_cast<uint16_t>(rest), bytes) &&
            !mayHoldAddressKludge(bytes, static_cast<std::size_t>(rest))) {
          break;
        }
      }
      ++textPos_;
      std::string_view got;
      if (!quickLine(kKludgeScanWidth, got)) got = collectLine(kKludgeScanWidth, line);
      scanKludges(got);
      if (!got.empty()) --textPos_;
    } else {
      ++textPos_;
      probe = byteAtText(textPos_);
    }
  }
  if (nulPos_ == 0) nulPos_ = textEnd_;
  textEnd_ = nulPos_;

  textStart_ = kTextOffset;
  textPos_ = kTextOffset;
  atEnd_ = false;
  lineWrapped_ = false;
}

bool FidoMessageBase::parseHeaderDate() {
  // The field up to its zero byte, filled with blanks to its 20 bytes.
  std::array<char, kDateTimeFieldSize> s;
  s.fill(kBlank);
  const Text field = headerText(kDateTimeOffset, kDateTimeFieldSize);
  std::copy_n(field.view().data(), std::min<std::size_t>(field.length(), s.size()), s.begin());
  // Characters from..from+count-1 of the field, counted from 1.
  const auto put = [&s](char* to, std::size_t from, std::size_t count) {
    std::copy_n(s.begin() + static_cast<std::ptrdiff_t>(from - 1), count, to);
  };
  const auto putMonth = [&s](char* to, std::size_t from) {
    const Text name(std::string_view(s.data() + from - 1, 3));
    const int month = monthNumber(name);
    to[0] = static_cast<char>('0' + month / 10);
    to[1] = static_cast<char>('0' + month % 10);
  };
  char date[8];
  char time[5];
  if (s[2] == kBlank) {
    // 'DD Mon YY  HH:MM:SS'
    put(time, s[10] == kBlank ? 12 : 11, 5);
    putMonth(date, 4);
    date[2] = '-';
    put(date + 3, 1, 2);
    date[5] = '-';
    put(date + 6, 8, 2);
  } else if (s[3] == kBlank) {
    // 'Www DD Mon YY HH:MM'
    put(time, 15, 5);
    putMonth(date, 8);
    date[2] = '-';
    put(date + 3, 5, 2);
    date[5] = '-';
    put(date + 6, 12, 2);
  } else if (s[2] == '-') {
    // 'DD-MM-YYYY HH:MM': day and month change places
    put(time, 12, 5);
    put(date, 4, 3);
    put(date + 3, 1, 3);
    put(date + 6, 9, 2);
  } else {
    return false;
  }
  std::replace(std::begin(time), std::end(time), kBlank, '0');
  std::replace(std::begin(date), std::end(date), kBlank, '0');
  msgTime_ = Text(std::string_view(time, sizeof time));
  msgDate_ = Text(std::string_view(date, sizeof date));
  return true;
}

namespace {

// The line without a leading line feed and then without a leading ^A.
std::string_view withoutLineMarks(std::string_view line) {
  if (!line.empty() && line.front() == kLineFeed) line.remove_prefix(1);
  if (!line.empty() && line.front() == kKludgeMark) line.remove_prefix(1);
  return line;
}

}  // namespace

void FidoMessageBase::parseKludgeLine(const Text& line) {
  const Text rest(withoutLineMarks(line.view()));
  parseIntlKludge(rest);
  parsePointKludge(rest);
}

void FidoMessageBase::scanKludges(std::string_view line) {
  // Every line of every message passes here while it is loaded; most are no
  // addressing kludge, and those cost no copy.
  const std::string_view rest = withoutLineMarks(line);
  if (rest.empty()) return;
  const char first = upperCaseChar(rest.front());
  if (first != 'I' && first != 'T' && first != 'F') return;
  if (startsWithKeyword(rest, "INTL") || startsWithKeyword(rest, "TOPT") || startsWithKeyword(rest, "FMPT")) {
    parseKludgeLine(Text(line));
  }
}

void FidoMessageBase::parseIntlKludge(const Text& line) {
  if (!startsWithKeyword(line.view(), "INTL")) return;
  const auto zoneOf = [](const Text& word) {
    const Text w = trim(word);
    const std::size_t colon = w.view().find(':');
    const Text before = colon == std::string_view::npos ? Text() : w.substr(0, colon);
    return static_cast<uint16_t>(textToLong(before) & 0xFFFF);
  };
  destAddr_.zone = zoneOf(wordAt(line, 2));
  origAddr_.zone = zoneOf(wordAt(line, 3));
}

void FidoMessageBase::parsePointKludge(const Text& line) {
  int32_t point = 0;
  if (startsWithKeyword(line.view(), "TOPT") && tryTextToLong(trim(wordAt(line, 2)), point)) {
    destAddr_.point = static_cast<uint16_t>(point & 0xFFFF);
  }
  if (startsWithKeyword(line.view(), "FMPT") && tryTextToLong(trim(wordAt(line, 2)), point)) {
    origAddr_.point = static_cast<uint16_t>(point & 0xFFFF);
  }
}

void FidoMessageBase::startText() {
  textStart_ = kTextOffset;
  textPos_ = kTextOffset;
  atEnd_ = false;
  lineWrapped_ = false;
}

void FidoMessageBase::skipLineMarks() {
  if (byteAtText(textPos_) == static_cast<uint8_t>(kLineFeed)) ++textPos_;
  if (byteAtText(textPos_) == static_cast<uint8_t>(kKludgeMark)) ++textPos_;
}

char FidoMessageBase::readChar() {
  if (textPos_ < textEnd_) {
    const uint8_t byte = byteAtText(textPos_);
    if (byte != 0) {
      ++textPos_;
      return static_cast<char>(byte);
    }
  }
  atEnd_ = true;
  return '\0';
}

bool FidoMessageBase::endOfText() { return atEnd_; }
bool FidoMessageBase::wasWrapped() { return lineWrapped_; }
int32_t FidoMessageBase::textPosition() { return textPos_; }
void FidoMessageBase::setTextPosition(int32_t position) { textPos_ = position; }

std::string_view FidoMessageBase::collectLine(uint16_t width, char* line) {
  // Width 0 would return the empty line without moving, and a caller that
  // reads until end of text would never get there.
  width = std::clamp<uint16_t>(width, 1, kMaxLineWidth);
  const bool previousWrapped = lineWrapped_;
  lineWrapped_ = true;
  if (textPos_ >= textEnd_ || textPos_ < 0) {
    atEnd_ = true;
    if (textPos_ < std::numeric_limits<int32_t>::max()) ++textPos_;
    return {};
  }

  // The bytes are looked at in windows of 255 from the read position; a line
  // that has reached neither its carriage return nor its width when a window
  // runs out (possible only when many bytes were dropped) goes on in the next
  // window, up to the end of the text.
  std::size_t length = 0;
  std::size_t keptToBlank = 0;  // length of the line up to its last blank
  int32_t lastBlank = -1;       // file offset of that blank
  bool dropBlank = previousWrapped;
  int32_t at = textPos_;  // file offset of the next byte to look at
  uint8_t copied[kLookAhead];
  while (at < textEnd_) {
    const auto wanted = static_cast<uint16_t>(std::min<int32_t>(kLookAhead, textEnd_ - at));
    // The bytes are looked at in the file's window where it holds them all,
    // else copied out of it.
    const uint8_t* window = nullptr;
    uint16_t k = wanted;
    if (!msgFile_.peek(at, wanted, window)) {
      window = copied;
      if (!msgFile_.setPos(at) || !msgFile_.readBlock(copied, wanted, k)) k = 0;
    }
    if (length == 0 && at == textPos_) {
      // The common line: no dropped byte, a carriage return within the
      // width. One tight scan finds it.
      const std::size_t first = (dropBlank && k > 0 && window[0] == static_cast<uint8_t>(kBlank)) ? 1 : 0;
      const std::size_t limit = std::min<std::size_t>(k, first + width);
      const std::size_t j = firstLineMark(window, first, limit);
      if (j < limit && kByteClasses[window[j]] == ByteClass::kReturn) {
        lineWrapped_ = false;
        textPos_ = at + static_cast<int32_t>(j) + 1;
        const auto* start = reinterpret_cast<const char*>(window) + first;
        if (window != copied) return std::string_view(start, j - first);  // in the file's window
        std::copy_n(start, j - first, line);
        return std::string_view(line, j - first);
      }
    }
    for (uint16_t i = 0; i < k && length < width; ++i, ++at) {
      const char c = static_cast<char>(window[i]);
      const ByteClass kind = kByteClasses[window[i]];
      if (kind >= ByteClass::kDropped) {
        if (kind == ByteClass::kReturn) {
          lineWrapped_ = false;
          textPos_ = at + 1;
          return std::string_view(line, length);
        }
        continue;
      }
      const bool blank = kind == ByteClass::kBlank;
      if (length == 0 && blank && dropBlank) {
        dropBlank = false;
        continue;
      }
      // Without branches: blanks are common and fall at random.
      lastBlank = blank ? at : lastBlank;
      keptToBlank = blank ? length + 1 : keptToBlank;
      line[length++] = c;
    }
    if (length == width) {
      if (lastBlank >= 0) {
        // Cut just after the last blank, which stays the last character.
        textPos_ = lastBlank + 1;
        return std::string_view(line, keptToBlank);
      }
      textPos_ = at;
      return std::string_view(line, length);
    }
    if (k < wanted) {
      // The file is shorter than when it was loaded (another program cut
      // it): the text ends where the bytes end, so that the next call
      // reports the end instead of finding nothing again and again.
      textEnd_ = at;
      break;
    }
  }
  // The text ran out before a carriage return or the width.
  textPos_ = at;
  return std::string_view(line, length);
}

bool FidoMessageBase::quickLine(uint16_t width, std::string_view& got) {
  if (textPos_ < 0 || textPos_ >= textEnd_) return false;
  width = std::clamp<uint16_t>(width, 1, kMaxLineWidth);
  const auto wanted = static_cast<uint16_t>(std::min<int32_t>(kLookAhead, textEnd_ - textPos_));
  const uint8_t* window = nullptr;
  if (!msgFile_.peek(textPos_, wanted, window)) return false;
  const std::size_t first = (lineWrapped_ && window[0] == static_cast<uint8_t>(kBlank)) ? 1 : 0;
  const std::size_t limit = std::min<std::size_t>(wanted, first + width);
  const std::size_t j = firstLineMark(window, first, limit);
  if (j >= limit || window[j] != static_cast<uint8_t>(kCarriageReturn)) return false;
  lineWrapped_ = false;
  textPos_ += static_cast<int32_t>(j) + 1;
  got = std::string_view(reinterpret_cast<const char*>(window) + first, j - first);
  return true;
}

Text FidoMessageBase::readLine(uint16_t width) {
  std::string_view got;
  if (quickLine(width, got)) return Text(got);
  char line[kMaxLineWidth];
  return Text(collectLine(width, line));
}

// --- Deleting -------------------------------------------------------------------

void FidoMessageBase::deleteMessage() {
  closeMessageFile();
  deleteFile(messageName(currentNumber_));
  setPresent(currentNumber_, false);
}

// --- The last-read file ----------------------------------------------------------

int32_t FidoMessageBase::lastRead(int32_t userSlot) {
  if (userSlot < 0) return 0;
  const int64_t offset = 2 * static_cast<int64_t>(userSlot);
  if (offset + 2 > std::numeric_limits<int32_t>::max()) return 0;
  const Text name = lastReadFileName(basePath_);
  if (fileSizeOf(name) < offset + 2) return 0;
  uint8_t bytes[2] = {};
  if (readFileAt(name, bytes, 2, static_cast<int32_t>(offset)) != 0) return 0;
  return bytes[0] + 256 * bytes[1];
}

void FidoMessageBase::setLastRead(int32_t userSlot, int32_t value) {
  if (userSlot < 0) return;
  const int64_t offset = 2 * static_cast<int64_t>(userSlot);
  if (offset + 2 > std::numeric_limits<int32_t>::max()) return;
  const Text name = lastReadFileName(basePath_);
  if (fileSizeOf(name) < offset + 2) extendFile(name, static_cast<int32_t>(offset + 2));
  uint8_t bytes[2] = {};
  if (readFileAt(name, bytes, 2, static_cast<int32_t>(offset)) != 0) return;
  bytes[0] = static_cast<uint8_t>(value & 0xFF);
  bytes[1] = static_cast<uint8_t>((value >> 8) & 0xFF);
  writeFileAt(name, bytes, 2, static_cast<int32_t>(offset));
}

}  // namespace norvask
