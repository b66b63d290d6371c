// Reading the current message: its header through the .JHR window, the
// subfields turned into header texts, addresses and control lines; the
// body's reading functions hand over to the body reader
// (jam_body_reader.h).
#include <algorithm>
#include <cstdint>
#include <string_view>

#include "msgbase/jam/jam_file_io.h"
#include "msgbase/jam/jam_message_base.h"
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
  subfieldsPending_ = false;
  body_.forgetMessage();
}

void JamMessageBase::readHeader() {
  lastStatus_ = 0;
  body_.clearWrap();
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
    body_.setText(header_.textOffset, header_.textLength);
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
          body_.addControlLine(prefix,
                               sub.data.first(std::min(sub.data.size(), kControlLineLimit)));
        }
        break;
    }
  }
}

void JamMessageBase::settleDateTexts() {
  if (!datesPending_) return;
  datesPending_ = false;
  const DateTime written = unixToDateTime(static_cast<int32_t>(header_.dateWritten));
  dateText_ = formatDateTime(written, "MM-DD-YY");
  timeText_ = formatDateTime(written, "HH:II");
}

// --- The body ---------------------------------------------------------------

void JamMessageBase::startText() { body_.start(subfieldsPending_); }
bool JamMessageBase::endOfText() { return body_.endOfText(); }
char JamMessageBase::readChar() { return body_.readChar(); }
Text JamMessageBase::readLine(uint16_t width) { return body_.readLine(width); }

Text JamMessageBase::readLineSkipKludges(uint16_t width) {
  body_.passControlLines();
  return MessageBase::readLineSkipKludges(width);
}

bool JamMessageBase::wasWrapped() { return body_.wasWrapped(); }
int32_t JamMessageBase::textPosition() { return body_.textPosition(); }
void JamMessageBase::setTextPosition(int32_t position) {
  // While composing, the position is the text's length: it may not reach
  // past the bytes written (the text would take bytes of no one) nor back
  // into the bytes already moved to the spill file.
  if (composition_.active()) {
    jam::BodyPlace& place = body_.place();
    place.position = composition_.movedLength(position, place.position);
    return;
  }
  body_.setTextPosition(position);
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
