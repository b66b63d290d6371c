// Composing a new message, storing it under the base lock, the export lists,
// writing a header back and deleting a message.
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "fileio/dos_file.h"
#include "fileio/file_helpers.h"
#include "msgbase/hudson/hudson_message_base.h"
#include "msgbase/hudson/hudson_names.h"
#include "platform/dos_error.h"
#include "util/le_coding.h"
#include "util/text_utils.h"

namespace norvask {

using namespace hudson;

namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kSoftReturn = '\x8D';
constexpr std::string_view kBlankText = "* Blank *";
constexpr std::string_view kNoTime = "00:00";
constexpr std::string_view kNoDate = "00-00-00";

// Sizes of the four per-message files before a message is appended, in
// their own records; -1 where not known.
struct FileSizes {
  int32_t index = -1;
  int32_t names = -1;
  int32_t text = -1;
  int32_t headers = -1;
};

// The length of the file, and the file positioned at its end.
uint16_t seekToEnd(DosFile& file, int32_t& records) {
  uint16_t error = fileLength(file, records);
  if (error == 0) error = seekFile(file, records);
  if (error != 0) records = -1;
  return error;
}

// Cuts a file back to `records` when it grew beyond them.
void cutTo(DosFile& file, int32_t records) {
  int32_t now = 0;
  if (records < 0 || fileLength(file, now) != 0 || now <= records) return;
  if (seekFile(file, records) == 0) truncateFile(file);
}

// The file's length in bytes.
uint16_t byteLength(DosFile& file, int64_t& bytes) {
  bytes = 0;
  return platform::sizeOf(file.handle(), bytes);
}

// Cuts a file of `bytes` bytes to `records` whole records when it holds more.
uint16_t cutBytesTo(DosFile& file, int64_t bytes, int32_t records) {
  if (bytes <= static_cast<int64_t>(records) * file.recordSize()) return 0;
  uint16_t error = seekFile(file, records);
  if (error == 0) error = truncateFile(file);
  return error;
}

// The block just past a header's text.
int32_t textEnd(const HudsonHeader& header) {
  return static_cast<int32_t>(header.startBlock) + header.blockCount;
}

// Header records read at a time when looking for the furthest text.
constexpr uint16_t kHeaderWindow = 32;

// Cuts an export list back to `records`; a list the store made stays
// empty.
void cutListTo(platform::Env& env, const Text& path, int32_t records) {
  DosFile list;
  if (bindFile(list, path) != 0) return;
  if (openRetry(env, list, kOpenReadWriteDenyNone, kExportRecordSize) != 0) return;
  cutTo(list, records);
  closeFile(list);
}

}  // namespace

// --- Composing ----------------------------------------------------------------

void HudsonMessageBase::startNewMessage() {
  blockIndex_ = 1;
  charPos_ = 0;
  header_ = HudsonHeader{};
  messageNumber_ = 0;
  echoed_ = false;
  header_.postTime = kNoTime;
  header_.postDate = kNoDate;
  header_.whoTo = kBlankText;
  header_.whoFrom = kBlankText;
  header_.subjectLine = kBlankText;
  lastWasCR_ = true;
}

void HudsonMessageBase::setFromName(const Text& name) {
  header_.whoFrom = name.substr(0, kNameMaxLength);
}
void HudsonMessageBase::setToName(const Text& name) {
  header_.whoTo = name.substr(0, kNameMaxLength);
}
void HudsonMessageBase::setSubject(const Text& subject) {
  header_.subjectLine = subject.substr(0, kSubjectMaxLength);
}
void HudsonMessageBase::setCost(uint16_t cost) { header_.cost = cost; }
void HudsonMessageBase::setReplyTo(int32_t number) {
  header_.prevReply = static_cast<uint16_t>(number & 0xFFFF);
}
void HudsonMessageBase::setReplyFirst(int32_t number) {
  header_.nextReply = static_cast<uint16_t>(number & 0xFFFF);
}

void HudsonMessageBase::setDateText(const Text& date) {
  std::string field = padLeft(date, '0', kDateLength).str();
  field[2] = '-';
  field[5] = '-';
  header_.postDate = field;
}

void HudsonMessageBase::setTimeText(const Text& time) {
  std::string field = padLeft(time, '0', kTimeLength).str();
  field[2] = ':';
  header_.postTime = field;
}

void HudsonMessageBase::changeMsgAttr(uint8_t bit, bool on) {
  header_.msgAttr = on ? static_cast<uint8_t>(header_.msgAttr | bit)
                       : static_cast<uint8_t>(header_.msgAttr & ~bit);
}

void HudsonMessageBase::changeNetAttr(uint8_t bit, bool on) {
  header_.netAttr = on ? static_cast<uint8_t>(header_.netAttr | bit)
                       : static_cast<uint8_t>(header_.netAttr & ~bit);
}

void HudsonMessageBase::setLocal(bool on) { changeMsgAttr(kMsgAttrLocal, on); }
void HudsonMessageBase::setReceived(bool on) { changeMsgAttr(kMsgAttrReceived, on); }
void HudsonMessageBase::setPrivate(bool on) { changeMsgAttr(kMsgAttrPrivate, on); }
void HudsonMessageBase::setCrash(bool on) { changeNetAttr(kNetAttrCrash, on); }
void HudsonMessageBase::setKillSent(bool on) { changeNetAttr(kNetAttrKillSent, on); }
void HudsonMessageBase::setSent(bool on) { changeNetAttr(kNetAttrSent, on); }
void HudsonMessageBase::setFileAttach(bool on) { changeNetAttr(kNetAttrFileAttach, on); }
void HudsonMessageBase::setReceiptRequest(bool on) { changeNetAttr(kNetAttrReceiptRequest, on); }
void HudsonMessageBase::setAuditRequest(bool on) { changeNetAttr(kNetAttrAuditRequest, on); }
void HudsonMessageBase::setIsReceipt(bool on) { changeNetAttr(kNetAttrIsReceipt, on); }
void HudsonMessageBase::setFileRequest(bool on) { changeNetAttr(kNetAttrFileRequest, on); }

void HudsonMessageBase::writePointLine(std::string_view keyword, uint16_t point) {
  // The header has no points: netmail carries them in a kludge line of the
  // body, written where the body stands now.
  if (point != 0 && kindOfMail_ == kMailTypeNet) {
    writeLine(Text(std::string_view(&kKludgeMark, 1)) + Text(keyword) + longToText(point));
  }
}

void HudsonMessageBase::setDestAddress(const NetAddress& address) {
  header_.destZone = static_cast<uint8_t>(address.zone & 0xFF);
  header_.destNet = address.net;
  header_.destNode = address.node;
  destPoint_ = address.point;
  writePointLine("TOPT ", address.point);
}

void HudsonMessageBase::setOrigAddress(const NetAddress& address) {
  header_.origZone = static_cast<uint8_t>(address.zone & 0xFF);
  header_.origNet = address.net;
  header_.origNode = address.node;
  origPoint_ = address.point;
  writePointLine("FMPT ", address.point);
}

void HudsonMessageBase::setMailType(uint8_t kind) { kindOfMail_ = kind; }
void HudsonMessageBase::setEchoed(bool on) { echoed_ = on; }

void HudsonMessageBase::writeChar(char c) {
  if (blockIndex_ >= kMaxMessageBlocks && charPos_ >= kBlockTextLength) return;  // the body is full
  // A composing position set from outside is brought back into the blocks.
  blockIndex_ = std::clamp<int32_t>(blockIndex_, 1, kMaxMessageBlocks);
  charPos_ = std::clamp<int32_t>(charPos_, 0, kBlockTextLength);
  if (charPos_ == kBlockTextLength) {
    textBuffer_[static_cast<std::size_t>(blockIndex_ - 1) * kTextBlockSize] = kBlockTextLength;
    ++blockIndex_;
    charPos_ = 0;
  }
  if (c == kCarriageReturn) {
    lastWasCR_ = true;
  } else if (c != kLineFeed && c != kSoftReturn) {
    lastWasCR_ = false;
  }
  ++charPos_;
  textBuffer_[static_cast<std::size_t>(blockIndex_ - 1) * kTextBlockSize +
              static_cast<std::size_t>(charPos_)] = static_cast<uint8_t>(c);
}

int32_t HudsonMessageBase::bodyRoomLeft() {
  const int32_t block = std::clamp<int32_t>(blockIndex_, 1, kMaxMessageBlocks);
  const int32_t pos = std::clamp<int32_t>(charPos_, 0, kBlockTextLength);
  return (kMaxMessageBlocks - block + 1) * kBlockTextLength - pos;
}

void HudsonMessageBase::writeString(const Text& text) {
  for (char c : text.view()) writeChar(c);
}

void HudsonMessageBase::writeLine(const Text& text) {
  writeString(text);
  writeChar(kCarriageReturn);
}

// --- Storing ------------------------------------------------------------------

uint16_t HudsonMessageBase::writeMessage() {
  if (readOnly_) return kOpenedReadOnly;
  if (!boardInRange()) return kBoardOutOfRange;

  if (!lastWasCR_) writeChar(kCarriageReturn);
  blockIndex_ = std::clamp<int32_t>(blockIndex_, 1, kMaxMessageBlocks);
  charPos_ = std::clamp<int32_t>(charPos_, 0, kBlockTextLength);
  header_.blockCount = static_cast<uint16_t>(blockIndex_);
  textBuffer_[static_cast<std::size_t>(blockIndex_ - 1) * kTextBlockSize] =
      static_cast<uint8_t>(charPos_);

  switch (kindOfMail_) {
    case 0:
      header_.msgAttr &=
          static_cast<uint8_t>(~(kMsgAttrNetPending | kMsgAttrNetMail | kMsgAttrEchoPending));
      break;
    case kMailTypeEcho:
      header_.msgAttr &= static_cast<uint8_t>(~(kMsgAttrNetPending | kMsgAttrNetMail));
      if (echoed_) header_.msgAttr |= kMsgAttrEchoPending;
      break;
    case kMailTypeNet:
      header_.msgAttr &= static_cast<uint8_t>(~kMsgAttrEchoPending);
      header_.msgAttr |= kMsgAttrNetMail;
      if (echoed_) header_.msgAttr |= kMsgAttrNetPending;
      break;
    default:
      break;
  }
  header_.board = static_cast<uint8_t>(boardNo_ & 0xFF);

  const bool wasLocked = baseLock_.held();
  if (!wasLocked && !lock()) return kLockFailed;
  if (const uint16_t error = tailRepaired_ ? 0 : repairTornTail(); error != 0) {
    if (!wasLocked) releaseLock(false);
    return error;
  }
  tailRepaired_ = true;

  // The counters as the lock found them, for a store that does not complete.
  const HudsonInfo before = info_;
  const uint16_t numberBefore = header_.number;
  const uint16_t startBefore = header_.startBlock;
  int32_t headerRecord = -1;
  // A lock this call took is given back with the counters written by
  // appendMessage: counters that did not reach the disk would give the new
  // message's number out again.
  uint16_t status = appendMessage(headerRecord, !wasLocked);
  if (status != 0) {
    // A cut back that failed leaves a tail to repair.
    tailRepaired_ = false;
    info_ = before;
    header_.number = numberBefore;
    header_.startBlock = startBefore;
    if (!wasLocked) releaseLock(false);
    return status;
  }
  if (!wasLocked && !releaseLock(false)) status = kLockFailed;
  if (status == 0) {
    for (DosFile* file :
         {&infoFile_, &textFile_, &headerFile_, &infoFile_, &nameIndexFile_, &indexFile_}) {
      commitFile(*file);
    }
  }
  recordNo_ = headerRecord;
  messageNumber_ = header_.number;
  return status;
}

uint16_t HudsonMessageBase::appendMessage(int32_t& headerRecord, bool writeCounters) {
  FileSizes sizes;
  uint16_t status = seekToEnd(indexFile_, sizes.index);
  if (status == 0) status = seekToEnd(nameIndexFile_, sizes.names);
  if (status == 0) status = seekToEnd(textFile_, sizes.text);
  if (status == 0) status = seekToEnd(headerFile_, sizes.headers);
  if (status != 0) return status;
  // Block numbers of the header are 16-bit; so are the numbers of the export
  // lists' records and the message numbers, of which 65535 marks deletion.
  if (sizes.text > kMaxTextBlocks) return kTextFileFull;
  if (sizes.headers > 0xFFFF || info_.highNumber >= kDeletedNumber - 1) return kNoFreeNumber;

  const HudsonInfo countersBefore = info_;
  header_.startBlock = static_cast<uint16_t>(sizes.text);
  ++info_.highNumber;
  header_.number = info_.highNumber;
  ++info_.totalActive;
  ++info_.boardActive[header_.board - 1];

  std::array<uint8_t, kHeaderRecordSize> headerBytes{};
  header_.encodeTo(headerBytes);
  std::array<uint8_t, kNameRecordSize> nameBytes{};
  encodeNameRecord(nameBytes, header_.whoTo);
  std::array<uint8_t, kIndexRecordSize> indexBytes{};
  IndexRecord{header_.number, header_.board}.encodeTo(indexBytes);

  // Each record is written only once what it refers to is there: the text,
  // the header, the index record that makes the message part of the walk,
  // the name record of the search, the export entry, the counters last.
  status = writeRetry(textFile_, textBuffer_.data(), header_.blockCount);
  if (status == 0) status = writeRetry(headerFile_, headerBytes.data(), 1);
  if (status == 0) status = writeRetry(indexFile_, indexBytes.data(), 1);
  if (status == 0) status = writeRetry(nameIndexFile_, nameBytes.data(), 1);
  Text listName;
  int32_t listRecords = 0;
  if (status == 0 && echoed_ && (kindOfMail_ == kMailTypeEcho || kindOfMail_ == kMailTypeNet)) {
    listName = Text(kindOfMail_ == kMailTypeEcho ? kEchoMailListName : kNetMailListName);
    listRecords = std::max(fileSizeOf(env_, fileName(listName.view())), 0) / kExportRecordSize;
    status = appendExportList(listName, static_cast<uint16_t>(sizes.headers));
  }
  if (status == 0 && writeCounters) {
    if (const uint16_t error = writeInfo(); error != 0) {
      status = error;
      // The counters as they were go back, in case the failed write reached
      // the disk in part.
      info_ = countersBefore;
      writeInfo();
    }
  }
  if (status != 0) {
    // What this store appended is cut off again, last written first, so
    // that the per-message files keep agreeing in record count for every
    // program; a cut that fails leaves a torn tail the next store repairs.
    if (!listName.empty()) cutListTo(env_, fileName(listName.view()), listRecords);
    cutTo(nameIndexFile_, sizes.names);
    cutTo(indexFile_, sizes.index);
    cutTo(headerFile_, sizes.headers);
    cutTo(textFile_, sizes.text);
    return status;
  }
  headerRecord = sizes.headers;
  return 0;
}

uint16_t HudsonMessageBase::repairTornTail() {
  // Under the lock every writer holds while it changes the files, what
  // disagrees at the tails is what a stopped writer left.
  const std::pair<DosFile*, uint16_t> perMessage[] = {{&headerFile_, kHeaderRecordSize},
                                                      {&indexFile_, kIndexRecordSize},
                                                      {&nameIndexFile_, kNameRecordSize}};
  std::array<int64_t, 3> bytes{};
  int64_t wholeMessages = kDeletedNumber;
  int64_t mostMessages = 0;
  uint16_t status = 0;
  for (std::size_t i = 0; i < bytes.size() && status == 0; ++i) {
    status = byteLength(*perMessage[i].first, bytes[i]);
    wholeMessages = std::min(wholeMessages, bytes[i] / perMessage[i].second);
    mostMessages = std::max(mostMessages, bytes[i] / perMessage[i].second);
  }
  int64_t textBytes = 0;
  if (status == 0) status = byteLength(textFile_, textBytes);
  if (status != 0) return status;
  // One stopped writer leaves one record more at most: anything else is
  // damage, of which nothing is cut (the open refuses such a base, but the
  // files may have changed since).
  if (mostMessages - wholeMessages > 1) return kDamaged;
  auto whole = static_cast<int32_t>(wholeMessages);
  const auto blocks =
      static_cast<int32_t>(std::min<int64_t>(textBytes / kTextBlockSize, INT32_MAX));

  // The text end of the last whole message. A last message whose text did
  // not all reach MSGTXT.BBS (a power loss can keep a later write and lose
  // an earlier one) is the stopped writer's and goes with its records; a
  // second one without its text is damage.
  int32_t lastEnd = 0;
  for (int pass = 0; pass < 2 && whole > 0; ++pass) {
    std::array<uint8_t, kHeaderRecordSize> record{};
    uint16_t got = 0;
    status = seekFile(headerFile_, whole - 1);
    if (status == 0) status = readRetry(headerFile_, record.data(), 1, got);
    if (status == 0 && got != 1) status = platform::kDosReadFault;
    if (status != 0) return status;
    HudsonHeader last;
    last.decodeFrom(record);
    lastEnd = textEnd(last);
    if (lastEnd <= blocks) break;
    if (pass == 1 || mostMessages - (whole - 1) > 1) return kDamaged;
    --whole;
    lastEnd = 0;
  }
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (const uint16_t error = cutBytesTo(*perMessage[i].first, bytes[i], whole); error != 0)
      return error;
  }

  // Blocks past the text of every header are what a writer stopped before
  // its header left. The last header's text normally ends the file; only
  // when it does not are all headers asked, since in a base never packed,
  // or one whose messages were rewritten, an earlier header's text may lie
  // behind it.
  int32_t keep = blocks;
  if (lastEnd < blocks) {
    int32_t furthest = lastEnd;
    std::array<uint8_t, kHeaderWindow * kHeaderRecordSize> window{};
    for (int32_t first = 0; first < whole; first += kHeaderWindow) {
      const auto count = static_cast<uint16_t>(std::min<int32_t>(kHeaderWindow, whole - first));
      uint16_t got = 0;
      status = seekFile(headerFile_, first);
      if (status == 0) status = readRetry(headerFile_, window.data(), count, got);
      if (status == 0 && got != count) status = platform::kDosReadFault;
      if (status != 0) return status;
      for (uint16_t i = 0; i < got; ++i) {
        HudsonHeader header;
        header.decodeFrom(std::span<const uint8_t>(window).subspan(
            static_cast<std::size_t>(i) * kHeaderRecordSize, kHeaderRecordSize));
        furthest = std::max(furthest, textEnd(header));
      }
    }
    keep = std::min(blocks, furthest);
  }
  if (const uint16_t error = cutBytesTo(textFile_, textBytes, keep); error != 0) return error;

  // The counters, recounted from the index when they disagree with it: the
  // writer stopped before it wrote them. The high number never goes down,
  // so that no number is given twice.
  HudsonInfo counted = info_;
  counted.totalActive = 0;
  counted.boardActive.fill(0);
  uint16_t highest = 0;
  uint16_t lowest = kDeletedNumber;
  std::array<uint8_t, kIndexWindow * kIndexRecordSize> window{};
  status = seekFile(indexFile_, 0);
  for (uint16_t got = 0; status == 0;) {
    status = readRetry(indexFile_, window.data(), kIndexWindow, got);
    if (status != 0 || got == 0) break;
    for (uint16_t i = 0; i < got; ++i) {
      const IndexRecord r = IndexRecord::at(window, i);
      if (r.number == kDeletedNumber) continue;
      ++counted.totalActive;
      if (r.board >= kFirstBoard && r.board <= kLastHudsonBoard) ++counted.boardActive[r.board - 1];
      highest = std::max(highest, r.number);
      lowest = std::min(lowest, r.number);
    }
  }
  if (status != 0) return status;
  if (highest > info_.highNumber || counted.totalActive != info_.totalActive ||
      counted.boardActive != info_.boardActive) {
    counted.highNumber = std::max(info_.highNumber, highest);
    if (counted.totalActive > 0) counted.lowNumber = lowest;
    info_ = counted;
  }
  return 0;
}

uint16_t HudsonMessageBase::appendExportList(const Text& name, uint16_t record) {
  DosFile list;
  const Text path = fileName(name.view());
  if (bindFile(list, path) != 0) return platform::kDosPathNotFound;
  uint16_t error = platform::kDosFileNotFound;
  if (fileExists(env_, path))
    error = openRetry(env_, list, kOpenReadWriteDenyNone, kExportRecordSize);
  // Missing, or gone since it was listed: made anew.
  if (error == platform::kDosFileNotFound) error = createFile(env_, list, kExportRecordSize);
  int32_t records = 0;
  if (error == 0) error = seekToEnd(list, records);
  if (error == 0) {
    std::array<uint8_t, kExportRecordSize> bytes{};
    putLe16(bytes, 0, record);
    error = writeOnce(list, bytes.data(), 1);
  }
  if (error == 0) error = closeFile(list);
  return error;
}

// --- Changing stored messages -------------------------------------------------

void HudsonMessageBase::rewriteHeader() {
  if (readOnly_ || !baseOpen_) return;
  // Only a record that exists is written: a position beyond the files would
  // grow them with a message nobody stored.
  int32_t headers = 0;
  if (fileLength(headerFile_, headers) != 0 || recordNo_ < 0 || recordNo_ >= headers) return;
  if (seekRecord(recordNo_) != 0) return;
  Text name = isReceived() ? Text(kReceivedName) : header_.whoTo;
  uint16_t number = header_.number;
  if (isDeleted()) {
    name = Text(kDeletedName);
    number = kDeletedNumber;
  }
  std::array<uint8_t, kHeaderRecordSize> headerBytes{};
  header_.encodeTo(headerBytes);
  std::array<uint8_t, kNameRecordSize> nameBytes{};
  encodeNameRecord(nameBytes, name);
  std::array<uint8_t, kIndexRecordSize> indexBytes{};
  IndexRecord{number, header_.board}.encodeTo(indexBytes);
  if (writeRetry(headerFile_, headerBytes.data(), 1) == 0 &&
      writeRetry(nameIndexFile_, nameBytes.data(), 1) == 0) {
    writeRetry(indexFile_, indexBytes.data(), 1);
  }
}

void HudsonMessageBase::deleteMessage() {
  if (readOnly_ || !baseOpen_) return;
  const uint8_t board = header_.board;
  if (!lock()) return;
  const HudsonInfo before = info_;

  int32_t headers = 0;
  uint16_t status = fileLength(headerFile_, headers);
  if (status == 0 && (recordNo_ < 0 || recordNo_ >= headers)) status = platform::kDosReadFault;
  if (status == 0) status = seekRecord(recordNo_);
  if (status == 0) {
    std::array<uint8_t, kHeaderRecordSize> record{};
    uint16_t got = 0;
    if (const uint16_t error = readRetry(headerFile_, record.data(), 1, got); error != 0) {
      status = error;
    } else if (got != 1) {
      status = platform::kDosReadFault;
    } else {
      header_.decodeFrom(record);
    }
  }
  if (status == 0) {
    if ((header_.msgAttr & kMsgAttrDeleted) == 0) {
      // Counters already at 0 (damaged by some program) stay there.
      if (info_.totalActive > 0) --info_.totalActive;
      if (header_.board >= kFirstBoard && header_.board <= kLastHudsonBoard &&
          info_.boardActive[header_.board - 1] > 0) {
        --info_.boardActive[header_.board - 1];
      }
    }
    header_.msgAttr |= kMsgAttrDeleted;

    std::array<uint8_t, kHeaderRecordSize> headerBytes{};
    header_.encodeTo(headerBytes);
    std::array<uint8_t, kNameRecordSize> nameBytes{};
    encodeNameRecord(nameBytes, Text(kDeletedName));
    std::array<uint8_t, kIndexRecordSize> indexBytes{};
    IndexRecord{kDeletedNumber, board}.encodeTo(indexBytes);
    status = seekRecord(recordNo_);
    if (status == 0) status = writeRetry(headerFile_, headerBytes.data(), 1);
    if (status == 0) status = writeRetry(nameIndexFile_, nameBytes.data(), 1);
    if (status == 0) status = writeRetry(indexFile_, indexBytes.data(), 1);
  }
  // The lock is given back in either case, also one the caller took; the
  // counters reach the disk only when the message was marked deleted.
  if (status == 0) {
    unlock();
  } else {
    info_ = before;
    releaseLock(false);
  }
}

}  // namespace norvask
