// Reading the current message: its header through the .JHR window, the
// subfields turned into header texts, addresses and control lines, and the
// body (control lines, then the text from the .JDT window) by readChar and
// readLine.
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

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kSoftReturn = '\x8D';
constexpr char kBlank = ' ';
constexpr std::size_t kAddressLimit = 128;
constexpr std::size_t kControlLineLimit = 240;

Text textOf(std::span<const uint8_t> data, std::size_t limit) {
  const std::size_t n = std::min(data.size(), limit);
  return Text(std::string_view(reinterpret_cast<const char*>(data.data()), n));
}

NetAddress addressOf(std::span<const uint8_t> data) {
  NetAddress address{};
  // A part that does not parse stays 0; nothing is reported.
  (void)parseAddress(textOf(data, kAddressLimit), NetAddress{}, address);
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

uint16_t JamMessageBase::headerBytesAt(int64_t offset, std::span<const uint8_t>& bytes) {
  bytes = {};
  if (offset < 0 || offset > INT32_MAX) return kErrOffsetRange;
  const auto inWindow = [this, offset](int64_t count) {
    return offset >= headerWindowStart_ &&
           offset + count <= headerWindowStart_ + headerWindowCount_;
  };
  bool loaded = false;
  const auto load = [&]() -> uint16_t {
    loaded = true;
    headerWindowStart_ = offset;
    headerWindowCount_ = 0;
    uint16_t got = 0;
    const uint16_t error = readBytesAt(jhr_, offset, headerWindow_.data(), kHeaderWindowSize, got);
    if (error == 0) headerWindowCount_ = got;
    return error;
  };
  if (!inWindow(MessageHeader::kEncodedSize)) {
    const uint16_t error = load();
    if (error != 0) return error;
  }
  const auto from = static_cast<std::size_t>(offset - headerWindowStart_);
  std::span<const uint8_t> atHand(headerWindow_.data() + from, headerWindowCount_ - from);
  if (atHand.size() < MessageHeader::kEncodedSize) return kDamagedHeader;
  const uint32_t claimed = getLe32(atHand, 8);
  const int64_t wanted = MessageHeader::kEncodedSize + std::min<int64_t>(claimed, kSubfieldRoom);
  if (!inWindow(wanted) && !loaded) {
    // The subfields reach past the window: read again from the header on.
    const uint16_t error = load();
    if (error != 0) return error;
    atHand = std::span<const uint8_t>(headerWindow_.data(), headerWindowCount_);
    if (atHand.size() < MessageHeader::kEncodedSize) return kDamagedHeader;
  }
  bytes = atHand.first(std::min<std::size_t>(atHand.size(), static_cast<std::size_t>(wanted)));
  return 0;
}

void JamMessageBase::clearReadFields() {
  lineWrapped_ = false;
  fromName_.clear();
  toName_.clear();
  subject_.clear();
  origAddr_ = NetAddress{};
  destAddr_ = NetAddress{};
  kludgeLength_ = 0;
  msgTextOffset_ = 0;
  msgTextLength_ = 0;
}

void JamMessageBase::readHeader() {
  lastStatus_ = 0;
  clearReadFields();
  if (!seekFound()) return;
  IndexRecord record;
  lastStatus_ = indexRecordOf(currentNumber_, record);
  if (lastStatus_ != 0) return;
  if (record.empty()) {
    lastStatus_ = kErrOffsetRange;
    return;
  }
  std::span<const uint8_t> bytes;
  lastStatus_ = headerBytesAt(record.headerOffset, bytes);
  if (lastStatus_ != 0) return;
  header_.decodeFrom(bytes);
  datesPending_ = true;
  // A text that starts before the file or has a negative length is no text.
  if (header_.textOffset >= 0 && header_.textLength > 0) {
    msgTextOffset_ = header_.textOffset;
    msgTextLength_ = header_.textLength;
  }

  SubfieldWalk walk(bytes.subspan(MessageHeader::kEncodedSize), header_.subfieldLength,
                    kSubfieldRoom - 1);
  SubfieldView sub;
  while (walk.next(sub)) {
    switch (sub.id) {
      case kSubOrigAddress:
        origAddr_ = addressOf(sub.data);
        break;
      case kSubDestAddress:
        destAddr_ = addressOf(sub.data);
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
        if (testAttribute(kAttrFileAttach)) subject_ = textOf(sub.data, kSubjectLimit);
        break;
      case kSubRequestedFile:
        if (testAttribute(kAttrFileRequest)) subject_ = textOf(sub.data, kSubjectLimit);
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
  const auto put = [this](char c) {
    if (kludgeLength_ < static_cast<int32_t>(kKludgeLimit)) kludgeLines_[kludgeLength_++] = c;
  };
  put(kKludgeMark);
  for (char c : prefix) put(c);
  for (uint8_t b : data) put(static_cast<char>(b));
  put(kCarriageReturn);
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
  textPos_ = kludgeLength_ > 0 ? -static_cast<int64_t>(kludgeLength_) : msgTextOffset_;
}

bool JamMessageBase::textEnded() const {
  return textPos_ >= 0 && (textPos_ < msgTextOffset_ || textPos_ > textEnd_);
}

bool JamMessageBase::endOfText() { return textEnded(); }

uint8_t JamMessageBase::nextTextByte() {
  if (textPos_ < 0) {
    const auto at = static_cast<std::size_t>(kludgeLength_ + textPos_);
    const auto byte = static_cast<uint8_t>(kludgeLines_[at]);
    if (++textPos_ == 0) textPos_ = msgTextOffset_;
    return byte;
  }
  if (textPos_ < textWindowStart_ || textPos_ >= textWindowStart_ + textWindowCount_) {
    // Starting before the wanted byte keeps a step back (after a cut line)
    // inside the window.
    textWindowStart_ = std::max<int64_t>(textPos_ - kTextLookBehind, 0);
    textWindowCount_ = 0;
    uint16_t got = 0;
    lastStatus_ = readBytesAt(jdt_, textWindowStart_, textWindow_.data(), kTextWindowSize, got);
    if (lastStatus_ == 0) textWindowCount_ = got;
    if (textPos_ >= textWindowStart_ + textWindowCount_) {
      // The text claims bytes the file does not have: it ends here.
      textPos_ = textEnd_ + 1;
      return 0;
    }
  }
  const uint8_t byte = textWindow_[static_cast<std::size_t>(textPos_ - textWindowStart_)];
  ++textPos_;
  return byte;
}

char JamMessageBase::readChar() {
  // No byte is taken past the end: the end of the body answers 0.
  if (textEnded()) return 0;
  return static_cast<char>(nextTextByte());
}

Text JamMessageBase::readLine(uint16_t width) {
  const std::size_t limit = std::clamp<std::size_t>(width, 1, Text::kMaxLength);
  bool previousWrapped = lineWrapped_;
  lineWrapped_ = true;
  char line[Text::kMaxLength];
  std::size_t length = 0;
  std::size_t lengthAtBlank = 0;
  int64_t posAfterBlank = 0;
  bool full = false;
  for (;;) {
    if (textEnded()) break;
    if (length >= limit) {
      full = true;
      break;
    }
    const char c = readChar();
    if (c == kCarriageReturn) {
      lineWrapped_ = false;
      break;
    }
    if (c == kLineFeed || c == kSoftReturn || c == '\0') continue;
    if (c == kBlank) {
      if (length == 0 && previousWrapped) {
        previousWrapped = false;
        continue;
      }
      line[length++] = c;
      lengthAtBlank = length;
      posAfterBlank = textPos_;
      continue;
    }
    line[length++] = c;
  }
  if (full && lengthAtBlank > 0) {
    length = lengthAtBlank;
    textPos_ = posAfterBlank;
  }
  return Text(std::string_view(line, length));
}

bool JamMessageBase::wasWrapped() { return lineWrapped_; }

int32_t JamMessageBase::textPosition() {
  return static_cast<int32_t>(std::clamp<int64_t>(textPos_, INT32_MIN, INT32_MAX));
}

void JamMessageBase::setTextPosition(int32_t position) {
  // A position inside the control lines must name one of their bytes.
  textPos_ =
      position < 0 && -static_cast<int64_t>(position) > kludgeLength_ ? msgTextOffset_ : position;
}

// --- Header fields of the current message -----------------------------------

Text JamMessageBase::fromName() { return fromName_; }
Text JamMessageBase::toName() { return toName_; }
Text JamMessageBase::subject() { return subject_; }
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
NetAddress JamMessageBase::origAddress() { return origAddr_; }
NetAddress JamMessageBase::destAddress() { return destAddr_; }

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
