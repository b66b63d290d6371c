// Composing and storing: startNewMessage, the setters, the text with its
// spill file, writeKludge's subfields, writeMessage under the base lock;
// rewriteHeader and deleteMessage.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "msgbase/base_lock.h"
#include "msgbase/jam/jam_file_io.h"
#include "msgbase/jam/jam_message_base.h"
#include "msgbase/jam/jam_names.h"
#include "msgbase/line_marks.h"
#include "platform/clock.h"
#include "platform/dos_error.h"
#include "util/crc32.h"
#include "util/date_time.h"
#include "util/text_utils.h"

namespace norvask {

using namespace jam;

namespace {

constexpr std::size_t kPidLimit = 40;
constexpr std::size_t kIdLimit = 100;

// Characters from..from+count-1, counted from 1 as the system's texts do.
int32_t numberAt(const Text& text, std::size_t from, std::size_t count) {
  return textToLong(text.substr(from - 1, count));
}

// The data of a control line after its keyword: leading ':' removed, then
// blanks on both sides.
Text kludgeData(const Text& line, std::size_t keywordLength, std::size_t limit) {
  return trim(trimLeft(line.substr(keywordLength), ':')).substr(0, limit);
}

std::span<const uint8_t> bytesOf(const Text& text) {
  return {reinterpret_cast<const uint8_t*>(text.view().data()), text.length()};
}

}  // namespace

// --- Starting, abandoning ---------------------------------------------------

void JamMessageBase::abandonComposition() { composition_.abandon(); }

void JamMessageBase::startNewMessage() {
  composition_.start(body_.place());
  header_ = MessageHeader{};
  header_.revision = 0;
  header_.signature = {};
  // What was loaded for reading no longer applies.
  clearReadFields();
  const uint32_t now = platform::currentDosDateTime(env_);
  dateText_ = dosDateText(now);
  timeText_ = dosTimeText(now).substr(0, 5);
  datesPending_ = false;
}

// --- Setters ----------------------------------------------------------------

void JamMessageBase::setDestAddress(const NetAddress& address) {
  destAddr_ = address;
  destAddrPending_ = false;
}

void JamMessageBase::setOrigAddress(const NetAddress& address) {
  origAddr_ = address;
  origAddrPending_ = false;
}
void JamMessageBase::setFromName(const Text& name) { fromName_ = name.substr(0, kNameLimit); }
void JamMessageBase::setToName(const Text& name) { toName_ = name.substr(0, kNameLimit); }
void JamMessageBase::setSubject(const Text& subject) {
  subject_ = subject.substr(0, kSubjectLimit);
}
void JamMessageBase::setCost(uint16_t cost) { header_.cost = (header_.cost & 0xFFFF0000u) | cost; }
void JamMessageBase::setReplyTo(int32_t number) { header_.replyTo = number; }
void JamMessageBase::setReplyFirst(int32_t number) { header_.replyFirst = number; }
void JamMessageBase::setReplyNext(int32_t number) { header_.replyNext = number; }

void JamMessageBase::setDateText(const Text& date) {
  settleDateTexts();
  dateText_ = date.substr(0, 8);
}

void JamMessageBase::setTimeText(const Text& time) {
  settleDateTexts();
  timeText_ = time.substr(0, 5);
}

void JamMessageBase::setAttributeBits(uint32_t bits, bool on) {
  header_.attribute = on ? header_.attribute | bits : header_.attribute & ~bits;
}

void JamMessageBase::setLocal(bool on) { setAttributeBits(kAttrLocal, on); }
void JamMessageBase::setReceived(bool on) { setAttributeBits(kAttrReceived, on); }
void JamMessageBase::setPrivate(bool on) { setAttributeBits(kAttrPrivate, on); }
void JamMessageBase::setCrash(bool on) { setAttributeBits(kAttrCrash, on); }
void JamMessageBase::setKillSent(bool on) { setAttributeBits(kAttrKillSent, on); }
void JamMessageBase::setSent(bool on) { setAttributeBits(kAttrSent, on); }
void JamMessageBase::setFileAttach(bool on) { setAttributeBits(kAttrFileAttach, on); }
void JamMessageBase::setReceiptRequest(bool on) { setAttributeBits(kAttrReceiptRequest, on); }
void JamMessageBase::setAuditRequest(bool on) { setAttributeBits(kAttrAuditRequest, on); }
void JamMessageBase::setIsReceipt(bool) {}
void JamMessageBase::setFileRequest(bool on) { setAttributeBits(kAttrFileRequest, on); }
void JamMessageBase::setMailType(uint8_t kind) { kindOfMail_ = kind; }

// --- The text ---------------------------------------------------------------

void JamMessageBase::writeChar(char c) {
  composition_.put(body_.place(), static_cast<uint8_t>(c), kBaseFull, lastStatus_);
}

void JamMessageBase::writeString(const Text& text) {
  for (char c : text.view()) writeChar(c);
}

void JamMessageBase::writeLine(const Text& text) {
  writeString(text);
  writeChar(kCarriageReturn);
}

// --- Control lines ----------------------------------------------------------

void JamMessageBase::addSubfield(uint16_t id, const Text& data) {
  composition_.addSubfield(header_.subfieldLength, id, bytesOf(data));
}

void JamMessageBase::writeKludge(const Text& text) {
  const Text line = !text.empty() && text[0] == kKludgeMark ? text.substr(1) : text;
  if (line.startsWith("PID")) {
    addSubfield(kSubPid, kludgeData(line, 3, kPidLimit));
  } else if (line.startsWith("MSGID")) {
    const Text data = kludgeData(line, 5, kIdLimit);
    addSubfield(kSubMsgId, data);
    header_.msgIdCrc = lowerCaseCrc32(data);
  } else if (line.startsWith("INTL") || line.startsWith("TOPT") || line.startsWith("FMPT")) {
    // The addresses travel in the address subfields.
  } else if (line.startsWith("REPLY")) {
    const Text data = kludgeData(line, 5, kIdLimit);
    addSubfield(kSubReply, data);
    header_.replyCrc = lowerCaseCrc32(data);
  } else if (line.startsWith("PATH")) {
    addSubfield(kSubPath, kludgeData(line, 4, Text::kMaxLength));
  } else {
    addSubfield(kSubKludge, trim(line));
  }
}

// --- Storing ----------------------------------------------------------------

uint16_t JamMessageBase::writeMessage() {
  if (!composition_.active()) return kNotComposing;
  if (body_.place().lineWrapped) {
    writeChar(kCarriageReturn);
    writeChar(kLineFeed);
  }
  // A text that could not be kept whole is not stored as if it were.
  if (composition_.spillError() != 0) {
    const uint16_t error = composition_.spillError();
    abandonComposition();
    return error;
  }
  header_.signature = kSignature;
  header_.revision = 1;
  if (kindOfMail_ == 0) header_.attribute |= kAttrTypeLocal;
  if (kindOfMail_ == kMailTypeEcho) header_.attribute |= kAttrTypeEcho;
  if (kindOfMail_ == kMailTypeNet) header_.attribute |= kAttrTypeNet;
  header_.dateProcessed = static_cast<uint32_t>(dosToUnix(platform::currentDosDateTime(env_)));
  settleDateTexts();
  DateTime written;
  const int32_t year = numberAt(dateText_, 7, 2);
  written.year = static_cast<uint16_t>(year < 80 ? 2000 + year : 1900 + year);
  written.month = static_cast<uint16_t>(numberAt(dateText_, 1, 2));
  written.day = static_cast<uint16_t>(numberAt(dateText_, 4, 2));
  written.hour = static_cast<uint16_t>(numberAt(timeText_, 1, 2));
  written.minute = static_cast<uint16_t>(numberAt(timeText_, 4, 2));
  header_.dateWritten = static_cast<uint32_t>(dateTimeToUnix(written));

  // Every offset and the number are taken while the lock is held, after
  // the tail a stopped writer may have left is repaired.
  if (!lock()) return kLockFailed;
  dropWindows();
  uint16_t status = tailRepaired_ ? 0 : repairTail();
  if (status == 0) {
    tailRepaired_ = true;
    addNameSubfields();
    status = storeLocked();
  }
  // The header info on disk is as the store or the repair left it (written
  // or rewritten as it was): the outer lock gives the byte back without
  // writing it again.
  if (--lockCount_ == 0) (void)baseLock_.release(false);
  abandonComposition();
  if (status != 0) header_.messageNumber = 0;
  return status;
}

void JamMessageBase::addNameSubfields() {
  if (!toName_.empty()) addSubfield(kSubRecipientName, toName_);
  if (!fromName_.empty()) addSubfield(kSubSenderName, fromName_);
  if (!subject_.empty())
    addSubfield(testAttribute(kAttrFileRequest) ? kSubRequestedFile : kSubSubject, subject_);
  const NetAddress dest = destAddress();
  const NetAddress orig = origAddress();
  if (dest != NetAddress{}) addSubfield(kSubDestAddress, addressToText(dest));
  if (orig != NetAddress{}) addSubfield(kSubOrigAddress, addressToText(orig));
}

uint16_t JamMessageBase::storeLocked() {
  int32_t textSize = 0;
  int32_t indexSize = 0;
  int32_t headerSize = 0;
  const int64_t textLength = body_.place().position;  // what was composed
  uint16_t status = sizeInBytes(jdt_, textSize);
  if (status == 0) status = sizeInBytes(jdx_, indexSize);
  if (status == 0) status = sizeInBytes(jhr_, headerSize);
  if (status != 0) return status;
  const int64_t records = indexSize / static_cast<int32_t>(IndexRecord::kEncodedSize);
  const int64_t number = records + baseNumber();
  const int64_t headerEnd =
      static_cast<int64_t>(headerSize) + MessageHeader::kEncodedSize + header_.subfieldLength;
  if (static_cast<int64_t>(textSize) + textLength > INT32_MAX || number > INT32_MAX || number < 1 ||
      headerEnd > INT32_MAX ||
      (records + 1) * static_cast<int64_t>(IndexRecord::kEncodedSize) > INT32_MAX) {
    return kBaseFull;
  }
  header_.textOffset = textSize;
  header_.messageNumber = static_cast<int32_t>(number);
  header_.textLength = static_cast<int32_t>(textLength);

  // Text, header, index record, counters: a stop after any of them leaves
  // either the base as it was or the whole message, as no index record
  // points at a header before the header and its text are whole. What
  // fails part-way is cut back to what the files held before.
  StoreMark mark;
  mark.textSize = textSize;
  mark.headerSize = headerSize;
  mark.indexSize = static_cast<int32_t>(records * static_cast<int64_t>(IndexRecord::kEncodedSize));
  mark.info = info_;
  mark.stage = StoreMark::kText;
  status = composition_.store(jdt_, textSize, textLength, lastStatus_);
  if (status == 0) {
    mark.stage = StoreMark::kHeader;
    std::array<uint8_t, MessageHeader::kEncodedSize + kSubfieldRoom> bytes{};
    header_.encodeTo(bytes);
    std::copy_n(composition_.subfields().begin(), header_.subfieldLength,
                bytes.begin() + MessageHeader::kEncodedSize);
    status =
        writeBytesAt(jhr_, headerSize, bytes.data(),
                     static_cast<uint16_t>(MessageHeader::kEncodedSize + header_.subfieldLength));
  }
  if (status == 0) {
    // Behind the last whole record, so that a torn tail cannot shift the
    // record off the 8-byte stride.
    mark.stage = StoreMark::kIndex;
    IndexRecord record;
    record.nameCrc = lowerCaseCrc32(toName_);
    record.headerOffset = headerSize;
    std::array<uint8_t, IndexRecord::kEncodedSize> bytes{};
    record.encodeTo(bytes);
    status = writeBytesAt(jdx_, mark.indexSize, bytes.data(), static_cast<uint16_t>(bytes.size()));
  }
  if (status == 0) {
    mark.stage = StoreMark::kInfo;
    ++info_.activeMessages;
    ++info_.modCounter;
    status = writeHeaderInfo();
  }
  if (status != 0) undoStore(mark);
  return status;
}

void JamMessageBase::undoStore(const StoreMark& mark) {
  // Backwards, so that a stop during the undo leaves no index record
  // pointing at a header that is cut already.
  bool undone = true;
  if (mark.stage >= StoreMark::kIndex) undone = cutAt(jdx_, mark.indexSize) == 0 && undone;
  info_ = mark.info;
  if (mark.stage >= StoreMark::kInfo) undone = writeHeaderInfo() == 0 && undone;
  if (mark.stage >= StoreMark::kHeader) undone = cutAt(jhr_, mark.headerSize) == 0 && undone;
  undone = cutAt(jdt_, mark.textSize) == 0 && undone;
  // What could not be cut back is a torn tail: the next store repairs it.
  if (!undone) tailRepaired_ = false;
}

// --- Changing stored messages -----------------------------------------------

void JamMessageBase::rewriteHeader() {
  const LockScope scope(*this);
  if (!scope.held()) {
    lastStatus_ = kLockFailed;
    return;
  }
  IndexRecord record;
  lastStatus_ = indexRecordOf(currentNumber_, record);
  if (lastStatus_ == 0 && record.empty()) lastStatus_ = kErrOffsetRange;
  if (lastStatus_ == 0) {
    std::array<uint8_t, MessageHeader::kEncodedSize> bytes{};
    header_.encodeTo(bytes);
    lastStatus_ =
        writeBytesAt(jhr_, record.headerOffset, bytes.data(), static_cast<uint16_t>(bytes.size()));
  }
  headers_.forgetBytes();
}

void JamMessageBase::deleteMessage() {
  const LockScope scope(*this);
  if (!scope.held()) return;
  IndexRecord record;
  lastStatus_ = indexRecordOf(currentNumber_, record);
  std::array<uint8_t, MessageHeader::kEncodedSize> bytes{};
  uint16_t got = 0;
  if (lastStatus_ == 0 && record.empty()) lastStatus_ = kErrOffsetRange;
  // The fixed header is read afresh under the lock: the deleted bit goes
  // into what is on disk, not into whatever the object last held.
  if (lastStatus_ == 0) {
    lastStatus_ = readBytesAt(jhr_, record.headerOffset, bytes.data(),
                              static_cast<uint16_t>(bytes.size()), got);
  }
  MessageHeader onDisk;
  if (lastStatus_ == 0 && !onDisk.decodeFrom(std::span<const uint8_t>(bytes.data(), got))) {
    lastStatus_ = kDamagedHeader;
  }
  if (lastStatus_ == 0 && (onDisk.attribute & kAttrDeleted) == 0) {
    onDisk.attribute |= kAttrDeleted;
    onDisk.encodeTo(bytes);
    lastStatus_ =
        writeBytesAt(jhr_, record.headerOffset, bytes.data(), static_cast<uint16_t>(bytes.size()));
    if (lastStatus_ == 0) {
      // Only the message's own index record is written: the rest of the
      // window is a snapshot that other writers may have changed since.
      IndexRecord gone;
      gone.nameCrc = kNoCrc;
      gone.headerOffset = -1;
      std::array<uint8_t, IndexRecord::kEncodedSize> entry{};
      gone.encodeTo(entry);
      const int64_t r = currentNumber_ - baseNumber();
      lastStatus_ = writeBytesAt(jdx_, r * static_cast<int64_t>(IndexRecord::kEncodedSize),
                                 entry.data(), static_cast<uint16_t>(entry.size()));
    }
    if (lastStatus_ == 0) {
      if (info_.activeMessages > 0) --info_.activeMessages;
      ++info_.modCounter;
      if (header_.messageNumber == onDisk.messageNumber) header_.attribute |= kAttrDeleted;
    }
  }
  dropWindows();
}

}  // namespace norvask
