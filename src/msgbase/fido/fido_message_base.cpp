// Map: construction and the base as a whole; the bitmap and the walk; header
// fields and attributes; addresses; composing and storing; deleting; the
// last-read file. Loading a message and reading its text are in
// fido_text.cpp, the date field's forms in fido_date.cpp.
#include "msgbase/fido/fido_message_base.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <string>

#include "fileio/buffered_file.h"
#include "fileio/dos_file.h"
#include "fileio/file_helpers.h"
#include "msgbase/fido/fido_date.h"
#include "msgbase/fido/fido_header.h"
#include "msgbase/fido/fido_names.h"
#include "msgbase/fido/fido_text.h"
#include "platform/clock.h"
#include "platform/dos_error.h"
#include "util/date_time.h"
#include "util/le_coding.h"
#include "util/text_utils.h"

namespace norvask {

using namespace fido;

namespace {

Text kludgeLine(std::string_view keyword, const Text& value) {
  return Text(std::string_view(&kKludgeMark, 1)) + Text(keyword) + value;
}

}  // namespace

// --- Construction and the base as a whole -----------------------------------

FidoMessageBase::FidoMessageBase(platform::Env& env) : env_(env), msgFile_(kBufferSize) {}

FidoMessageBase::~FidoMessageBase() {
  if (messageOpen_) msgFile_.closeFile();
  if (composing_) discardNewMessage();
}

void FidoMessageBase::setPath(const Text& path) {
  basePath_ = path.substr(0, kBasePathLimit);
  addBackslash(basePath_);
}

bool FidoMessageBase::exists() { return fileExists(env_, directoryProbeName(basePath_)); }

uint16_t FidoMessageBase::create(uint16_t, uint16_t) {
  return ensureDirectory(env_, basePath_) ? 0 : kCreateFailed;
}

uint16_t FidoMessageBase::open() {
  rebuildPresentBits();
  return exists() ? 0 : kOpenNoDirectory;
}

uint16_t FidoMessageBase::close() { return 0; }

Text FidoMessageBase::messageName(int32_t number) const {
  return messageFileName(basePath_, number);
}

// --- The bitmap and the walk ------------------------------------------------

void FidoMessageBase::rebuildPresentBits() {
  presentBits_.fill(0);
  // One pass over the directory's regular files, streamed: no list of the
  // names is built. The pattern matches without regard to case, so messages
  // other programs stored as '17.msg' count as well.
  visitDirectoryFiles(env_, messageListPattern(basePath_), [this](std::string_view name) {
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
  const uint8_t bytes[2] = {headerByte(offset), headerByte(static_cast<uint16_t>(offset + 1))};
  return getLe16(bytes, 0);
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

bool FidoMessageBase::messageWritable() {
  if (!messageOpen_ || msgFile_.writable()) return true;
  return msgFile_.reopenForWriting(kShareReadWrite);
}

void FidoMessageBase::writeAt(int32_t offset, const void* bytes, uint16_t count) {
  // Failures of positioning or writing leave the bytes as they were; the
  // caller is not told, as with every header write of this base. A new
  // message that missed bytes is not stored (writeMessage).
  if (messageWritable() && msgFile_.setPos(offset) && msgFile_.writeBlock(bytes, count)) return;
  if (composing_ && composeError_ == 0) {
    composeError_ = msgFile_.error() != 0 ? msgFile_.error() : kErrShortWrite;
  }
}

void FidoMessageBase::writeHeaderBytes(uint16_t offset, const uint8_t* bytes, uint16_t count) {
  writeAt(offset, bytes, count);
}

void FidoMessageBase::writeHeaderWord(uint16_t offset, uint16_t value) {
  uint8_t bytes[2];
  putLe16(bytes, 0, value);
  writeHeaderBytes(offset, bytes, 2);
}

void FidoMessageBase::writeHeaderStamp(uint16_t offset, uint32_t packed) {
  uint8_t bytes[4];
  putStamp(bytes, 0, packed);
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

void FidoMessageBase::setFromName(const Text& name) {
  writeHeaderText(kFromNameOffset, name, kNameMaxLength);
}
void FidoMessageBase::setToName(const Text& name) {
  writeHeaderText(kToNameOffset, name, kNameMaxLength);
}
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
  const Text field = dateFieldOf(date);
  writeHeaderBytes(kDateTimeOffset, reinterpret_cast<const uint8_t*>(field.view().data()),
                   kDateFieldSize);
}

void FidoMessageBase::setTimeText(const Text& time) {
  msgTime_ = time.substr(0, 5);
  // Then a zero byte, which ends the date field at offset 163 at the latest.
  writeHeaderText(kTimeOffset, timeFieldOf(time), 8);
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

bool FidoMessageBase::isDeleted() { return !fileExists(env_, messageName(currentNumber_)); }
bool FidoMessageBase::isEchoed() { return true; }

void FidoMessageBase::setMailType(uint8_t kind) { kindOfMail_ = kind; }
uint16_t FidoMessageBase::mailType() { return 0; }
void FidoMessageBase::rewriteHeader() {}

// --- Addresses ----------------------------------------------------------------

NetAddress FidoMessageBase::origAddress() {
  findAddressKludges();
  return origAddr_;
}
NetAddress FidoMessageBase::destAddress() {
  findAddressKludges();
  return destAddr_;
}

void FidoMessageBase::endCurrentTextLine() {
  if (textPos_ != kTextOffset &&
      byteAtText(textPos_ - 1) != static_cast<uint8_t>(kCarriageReturn)) {
    writeChar(kCarriageReturn);
  }
}

void FidoMessageBase::writeIntlLine() {
  endCurrentTextLine();
  writeLine(kludgeLine(
      "INTL ", addressToTextNoPoint(destAddr_) + Text(" ") + addressToTextNoPoint(origAddr_)));
}

void FidoMessageBase::setDestAddress(const NetAddress& address) {
  findAddressKludges();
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
  findAddressKludges();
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
  // Nothing more is written into a file that goes.
  msgFile_.abandon();
  (void)deleteFile(env_, tempName_);
  composing_ = false;
}

uint16_t FidoMessageBase::failStore(uint16_t status) {
  discardNewMessage();
  return status;
}

void FidoMessageBase::startNewMessage() {
  loadStatus_ = 0;
  kludgesPending_ = false;  // zones and points start at 0
  textPos_ = kTextOffset;
  destAddr_.zone = destAddr_.point = 0;
  origAddr_.zone = origAddr_.point = 0;
  if (composing_) {
    discardNewMessage();
  } else {
    closeMessageFile();
  }
  composeError_ = 0;
  tempName_ = tempFileName(env_, basePath_).substr(0, kTempNameLimit);
  if (tempName_.empty()) {
    loadStatus_ = kComposeNoTempName;
  } else if (msgFile_.openFile(env_, tempName_, kShareReadWrite)) {
    composing_ = true;
  } else {
    // The open may have made the file before it failed.
    (void)deleteFile(env_, tempName_);
    loadStatus_ = kComposeCannotOpen;
  }
  const uint8_t blankHeader[FidoHeader::kEncodedSize] = {};
  writeHeaderBytes(0, blankHeader, FidoHeader::kEncodedSize);
}

void FidoMessageBase::writeChar(char c) {
  // The kludges are found in the text as it was loaded.
  findAddressKludges();
  writeAt(textPos_, &c, 1);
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
  if (fileExists(env_, messageName(n))) {
    rebuildPresentBits();
    n = highestMsgNumber() + 1;
  }
  // The walk never reaches numbers above 31999; a message stored there would
  // be lost to every reader of this base.
  if (n > kHighestNumber) return failStore(kNoFreeNumber);

  writeChar('\0');
  writeHeaderStamp(kDateStoredOffset, platform::currentDosDateTime(env_));
  writeHeaderStamp(kDateWrittenOffset, packedDateTimeOf(msgDate_, msgTime_));

  // Everything is written into the temporary file, whose name the Env's
  // notes heard of before it was made; only the rename below shows the
  // message under its number, whole. A store that fails on the way takes
  // no number and leaves no temporary file behind.
  if (composeError_ != 0) return failStore(composeError_);
  if (!msgFile_.closeFile()) {
    // Not written whole (a full disk, a failed write or close).
    return failStore(msgFile_.error() != 0 ? msgFile_.error() : kErrShortWrite);
  }
  // Another program may store a message of that number between the check
  // and the rename: the rename refuses a taken name, and the next number
  // is taken instead.
  uint16_t status = 0;
  for (;;) {
    status = renameFile(env_, tempName_, messageName(n));
    if (status != platform::kDosAccessDenied || !fileExists(env_, messageName(n))) break;
    setPresent(n, true);
    if (++n > kHighestNumber) return failStore(kNoFreeNumber);
  }
  if (status != 0) return failStore(status);
  composing_ = false;
  setPresent(n, true);
  currentNumber_ = n;
  return 0;
}

// --- Deleting -------------------------------------------------------------------

void FidoMessageBase::deleteMessage() {
  findAddressKludges();  // the addresses stay what the message gave
  closeMessageFile();
  deleteFile(env_, messageName(currentNumber_));
  setPresent(currentNumber_, false);
}

// --- The last-read file ----------------------------------------------------------

int32_t FidoMessageBase::lastRead(int32_t userSlot) {
  if (userSlot < 0) return 0;
  const int64_t offset = 2 * static_cast<int64_t>(userSlot);
  if (offset + 2 > std::numeric_limits<int32_t>::max()) return 0;
  const Text name = lastReadFileName(basePath_);
  if (fileSizeOf(env_, name) < offset + 2) return 0;
  uint8_t bytes[2] = {};
  if (readFileAt(env_, name, bytes, 2, static_cast<int32_t>(offset)) != 0) return 0;
  return getLe16(bytes, 0);
}

void FidoMessageBase::setLastRead(int32_t userSlot, int32_t value) {
  if (userSlot < 0) return;
  const int64_t offset = 2 * static_cast<int64_t>(userSlot);
  if (offset + 2 > std::numeric_limits<int32_t>::max()) return;
  const Text name = lastReadFileName(basePath_);
  if (fileSizeOf(env_, name) < offset + 2) extendFile(env_, name, static_cast<int32_t>(offset + 2));
  uint8_t bytes[2] = {};
  if (readFileAt(env_, name, bytes, 2, static_cast<int32_t>(offset)) != 0) return;
  putLe16(bytes, 0, static_cast<uint16_t>(value & 0xFFFF));
  writeFileAt(env_, name, bytes, 2, static_cast<int32_t>(offset));
}

}  // namespace norvask