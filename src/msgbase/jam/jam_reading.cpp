// Reading the current message: its header through the .JHR window, the
// subfields turned into header texts, addresses and control lines, and the
// body (control lines, then the text from the .JDT window) by readChar and
// readLine.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "msgbase/jam/jam_file_io.h"
#include "msgbase/jam/jam_message_base.h"
#include "msgbase/line_reader.h"
#include "util/date_time.h"
#include "util/le_coding.h"
#include "util/text_utils.h"

namespace norvask {

using namespace jam;

namespace {

constexpr std::size_t kAddressLimit = 128;
constexpr std::size_t kControlLineLimit = 240;

Text textOf(std::span<const uint8_t> data, std::size_t limit) {
  const std::size_t n = std::min(data.size(), limit);
  return Text(std::string_view(reinterpret_cast<const char*>(data.data()), n));
}

NetAddress addressOf(const Text& text) {
  NetAddress address{};
  // A part that does not parse stays 0; nothing is reported.
  (void)parseAddress(text, NetAddress{}, address);
  return address;
}

// The prefix of the control line each subfield id stands for; null for the
// ids that are no control line.
const char* controlPrefix(uint16_t id) {
  switch (id) {
    case kSubMsgId:
      return "MSGID: ";
    case kSubReply:
      return "REPLY: ";
    case kSubPid:
      return "PID: ";
    case kSubVia:
      return "Via ";
    case kSubKludge:
      return "";
    case kSubSeenBy:
      return "SEEN-BY: ";
    case kSubPath:
      return "PATH: ";
    case kSubFlags:
      return "FLAGS: ";
    default:
      return nullptr;
  }
}

}  // namespace

// --- The header -------------------------------------------------------------

void JamMessageBase::clearReadFields() {
  fromName_.clear();
  toName_.clear();
  subject_.clear();
  origAddr_ = NetAddress{};
  destAddr_ = NetAddress{};
  origAddrPending_ = false;
  destAddrPending_ = false;
  kludgeLength_ = 0;
  subfieldsPending_ = false;
  controlPending_ = false;
  msgTextOffset_ = 0;
  msgTextLength_ = 0;
}

void JamMessageBase::readHeader() {
  lastStatus_ = 0;
  lineWrapped_ = false;
  clearReadFields();
  // The record the walk stopped at is at hand; any other is looked up.
  IndexRecord record = index_.stopRecord();
  if (!atSeekStop()) {
    if (!seekFound()) return;
    lastStatus_ = indexRecordOf(currentNumber_, record);
    if (lastStatus_ != 0) return;
  }
  if (record.empty()) {
    lastStatus_ = kErrOffsetRange;
    return;
  }
  std::span<const uint8_t> bytes;
  lastStatus_ = headers_.bytesAt(jhr_, record.headerOffset, bytes);
  if (lastStatus_ != 0) return;
  header_.decodeFrom(bytes);
  datesPending_ = true;
  // A text that starts before the file or has a negative length is no text.
  if (header_.textOffset >= 0 && header_.textLength > 0) {
    msgTextOffset_ = header_.textOffset;
    msgTextLength_ = header_.textLength;
  }

  const std::span<const uint8_t> subfields = bytes.subspan(MessageHeader::kEncodedSize);
  readSubfields_ = subfields.first(std::min<std::size_t>(subfields.size(), kSubfieldRoom));
  readSubfieldLength_ = header_.subfieldLength;
  readAttribute_ = header_.attribute;
  subfieldsPending_ = true;
}

void JamMessageBase::settleSubfields() {
  if (!subfieldsPending_) return;
  subfieldsPending_ = false;
  // Decoded as readHeader found them, whatever the header became since.
  const auto attributeSet = [this](uint32_t bits) { return (readAttribute_ & bits) != 0; };
  SubfieldWalk walk(readSubfields_, readSubfieldLength_, kSubfieldRoom - 1);
  SubfieldView sub;
  while (walk.next(sub)) {
    switch (sub.id) {
      case kSubOrigAddress:
        origAddrText_ = textOf(sub.data, kAddressLimit);
        origAddrPending_ = true;
        break;
      case kSubDestAddress:
        destAddrText_ = textOf(sub.data, kAddressLimit);
        destAddrPending_ = true;
        break;
      case kSubSenderName:
        fromName_ = textOf(sub.data, kNameLimit);
        break;
      case kSubRecipientName:
        toName_ = textOf(sub.data, kNameLimit);
        break;
      case kSubSubject:
        subject_ = textOf(sub.data, kSubjectLimit);
        break;
      case kSubAttachedFile:
        if (attributeSet(kAttrFileAttach)) subject_ = textOf(sub.data, kSubjectLimit);
        break;
      case kSubRequestedFile:
        if (attributeSet(kAttrFileRequest)) subject_ = textOf(sub.data, kSubjectLimit);
        break;
      default:
        if (const char* prefix = controlPrefix(sub.id)) {
          appendKludgeLine(prefix, sub.data.first(std::min(sub.data.size(), kControlLineLimit)));
        }
        break;
    }
  }
}

void JamMessageBase::appendKludgeLine(std::string_view prefix, std::span<const uint8_t> data) {
  // Each piece as far as it fits; a line that does not fit is cut, and the
  // last one may then lack its carriage return.
  const auto put = [this](const char* bytes, std::size_t count) {
    const std::size_t room = kKludgeLimit - static_cast<std::size_t>(kludgeLength_);
    const std::size_t n = std::min(count, room);
    std::copy_n(bytes, n, kludgeLines_.data() + kludgeLength_);
    kludgeLength_ += static_cast<int32_t>(n);
  };
  put(&kKludgeMark, 1);
  put(prefix.data(), prefix.size());
  put(reinterpret_cast<const char*>(data.data()), data.size());
  put(&kCarriageReturn, 1);
}

void JamMessageBase::settleDateTexts() {
  if (!datesPending_) return;
  datesPending_ = false;
  const DateTime written = unixToDateTime(static_cast<int32_t>(header_.dateWritten));
  dateText_ = formatDateTime(written, "MM-DD-YY");
  timeText_ = formatDateTime(written, "HH:II");
}

// --- The body ---------------------------------------------------------------

void JamMessageBase::startText() {
  lineWrapped_ = false;
  textEnd_ = msgTextOffset_ + msgTextLength_ - 1;
  if (subfieldsPending_) {
    // The control lines are made when a reader first reaches for them.
    controlPending_ = true;
    textPos_ = msgTextOffset_;
    return;
  }
  controlPending_ = false;
  textPos_ = kludgeLength_ > 0 ? -static_cast<int64_t>(kludgeLength_) : msgTextOffset_;
}

void JamMessageBase::enterControlLines() {
  if (!controlPending_) return;
  controlPending_ = false;
  settleSubfields();
  if (kludgeLength_ > 0) textPos_ = -static_cast<int64_t>(kludgeLength_);
}

bool JamMessageBase::textEnded() const {
  return textPos_ >= 0 && (textPos_ < msgTextOffset_ || textPos_ > textEnd_);
}

bool JamMessageBase::endOfText() {
  // Control lines still to be made: a text not yet begun is no end.
  if (controlPending_ && !(msgTextLength_ > 0 && textPos_ == msgTextOffset_)) enterControlLines();
  return textEnded();
}

bool JamMessageBase::loadTextWindow() {
  lastStatus_ = text_.load(jdt_, textPos_);
  if (text_.holds(textPos_)) return true;
  // The text claims bytes the file does not have: it ends here.
  textPos_ = textEnd_ + 1;
  return false;
}

std::span<const uint8_t> JamMessageBase::bytesAtHand() {
  if (textPos_ < 0) {
    const auto from = static_cast<std::size_t>(kludgeLength_ + textPos_);
    return {reinterpret_cast<const uint8_t*>(kludgeLines_.data()) + from,
            static_cast<std::size_t>(-textPos_)};
  }
  if (!text_.holds(textPos_) && !loadTextWindow()) return {};
  return text_.from(textPos_, textEnd_ + 1);
}

int64_t JamMessageBase::advancedBy(int64_t position, std::size_t count) const {
  const int64_t next = position + static_cast<int64_t>(count);
  // Past the control lines the body goes on at the text.
  return position < 0 && next == 0 ? msgTextOffset_ : next;
}

char JamMessageBase::readChar() {
  enterControlLines();
  // No byte is taken past the end: the end of the body answers 0.
  if (textEnded()) return 0;
  const std::span<const uint8_t> run = bytesAtHand();
  if (run.empty()) return 0;
  textPos_ = advancedBy(textPos_, 1);
  return static_cast<char>(run[0]);
}

Text JamMessageBase::readLineSkipKludges(uint16_t width) {
  controlPending_ = false;  // they are passed over: no need to make them
  if (textPos_ < 0) {
    textPos_ = msgTextOffset_;
    lineWrapped_ = false;
  }
  return MessageBase::readLineSkipKludges(width);
}

// The control lines, then the text up to its end; the zero byte is dropped.
// The end is consulted before every byte, so a line that fills the width
// with the body's last byte is returned whole.
class JamMessageBase::TextSource {
 public:
  using Place = int64_t;
  static constexpr std::size_t kMaxWidth = Text::kMaxLength;
  static constexpr ByteClasses kClasses = makeByteClasses(ByteClass::kDropped);
  static constexpr bool kCutsFullLineAtEnd = false;

  explicit TextSource(JamMessageBase& base) : base_(base) {}

  bool ended() {
    base_.enterControlLines();
    return base_.textEnded();
  }
  void endAtStart() {}
  std::span<const uint8_t> run() {
    if (base_.textEnded()) return {};
    return base_.bytesAtHand();
  }
  void advance(std::size_t n) { base_.textPos_ = base_.advancedBy(base_.textPos_, n); }
  Place placeAfter(std::size_t n) const { return base_.advancedBy(base_.textPos_, n); }
  void resumeAt(Place place) { base_.textPos_ = place; }
  void endHere() {}
  void ranOut(bool) {}

 private:
  JamMessageBase& base_;
};

Text JamMessageBase::readLine(uint16_t width) {
  TextSource source(*this);
  LineChars line;
  return lineText(readLineFrom(source, width, lineWrapped_, line));
}

bool JamMessageBase::wasWrapped() { return lineWrapped_; }

int32_t JamMessageBase::textPosition() {
  enterControlLines();
  return static_cast<int32_t>(std::clamp<int64_t>(textPos_, INT32_MIN, INT32_MAX));
}

void JamMessageBase::setTextPosition(int32_t position) {
  enterControlLines();
  // A position inside the control lines must name one of their bytes.
  textPos_ =
      position < 0 && -static_cast<int64_t>(position) > kludgeLength_ ? msgTextOffset_ : position;
}

// --- Header fields of the current message -----------------------------------

Text JamMessageBase::fromName() {
  settleSubfields();
  return fromName_;
}
Text JamMessageBase::toName() {
  settleSubfields();
  return toName_;
}
Text JamMessageBase::subject() {
  settleSubfields();
  return subject_;
}
uint16_t JamMessageBase::cost() { return static_cast<uint16_t>(header_.cost & 0xFFFFu); }

Text JamMessageBase::dateText() {
  settleDateTexts();
  return dateText_;
}

Text JamMessageBase::timeText() {
  settleDateTexts();
  return timeText_;
}

int32_t JamMessageBase::replyTo() { return header_.replyTo; }
int32_t JamMessageBase::replyFirst() { return header_.replyFirst; }
int32_t JamMessageBase::replyNext() { return header_.replyNext; }
int32_t JamMessageBase::msgNumber() { return header_.messageNumber; }
NetAddress JamMessageBase::origAddress() {
  settleSubfields();
  // Parsed when asked for: the walk of the scan seldom needs it.
  if (origAddrPending_) origAddr_ = addressOf(origAddrText_);
  origAddrPending_ = false;
  return origAddr_;
}

NetAddress JamMessageBase::destAddress() {
  settleSubfields();
  if (destAddrPending_) destAddr_ = addressOf(destAddrText_);
  destAddrPending_ = false;
  return destAddr_;
}

bool JamMessageBase::isLocal() { return testAttribute(kAttrLocal); }
bool JamMessageBase::isCrash() { return testAttribute(kAttrCrash); }
bool JamMessageBase::isKillSent() { return testAttribute(kAttrKillSent); }
bool JamMessageBase::isSent() { return testAttribute(kAttrSent); }
bool JamMessageBase::isFileAttach() { return testAttribute(kAttrFileAttach); }
bool JamMessageBase::isReceiptRequest() { return testAttribute(kAttrReceiptRequest); }
bool JamMessageBase::isAuditRequest() { return testAttribute(kAttrAuditRequest); }
bool JamMessageBase::isIsReceipt() { return false; }
bool JamMessageBase::isFileRequest() { return testAttribute(kAttrFileRequest); }
bool JamMessageBase::isReceived() { return testAttribute(kAttrReceived); }
bool JamMessageBase::isPrivate() { return testAttribute(kAttrPrivate); }
bool JamMessageBase::isDeleted() { return testAttribute(kAttrDeleted); }
bool JamMessageBase::isEchoed() { return true; }

uint16_t JamMessageBase::mailType() { return 0; }

}  // namespace norvask
