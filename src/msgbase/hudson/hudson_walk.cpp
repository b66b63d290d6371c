// Walking the board through the index window, loading headers, the getters,
// reading the body, and the search of the whole base by recipient.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "fileio/dos_file.h"
#include "msgbase/hudson/hudson_message_base.h"
#include "msgbase/line_reader.h"
#include "util/text_utils.h"

namespace norvask {

using namespace hudson;

// --- The walk ----------------------------------------------------------------

void HudsonMessageBase::loadIndexBlock(uint16_t count) {
  count = std::min(count, kIndexWindow);
  uint16_t got = 0;
  seekFile(indexFile_, cacheStart_);
  if (readRetry(indexFile_, indexCache_.data(), count, got) != 0) got = 0;
  cacheCount_ = got;
}

bool HudsonMessageBase::headerPresent(int32_t record) {
  if (record < headerRecords_) return true;
  // Learnt afresh only past the length known: the base grows while open.
  if (fileLength(headerFile_, headerRecords_) != 0) headerRecords_ = 0;
  return record < headerRecords_;
}

void HudsonMessageBase::seekFirst(int32_t n) {
  headerRecords_ = 0;
  cacheStart_ = 0;
  cacheCount_ = 0;
  cacheIndex_ = 0;
  notFound_ = false;
  loadIndexBlock(kIndexWindow);
  currentNumber_ = static_cast<uint16_t>((n - 1) & 0xFFFF);
  seekNext();
}

void HudsonMessageBase::seekNext() {
  // Record numbers are kept in 32 bits, so that an index of more records
  // than the format can number still ends the walk.
  for (;;) {
    ++cacheIndex_;
    if (cacheIndex_ > cacheCount_) {
      cacheStart_ += cacheCount_;
      loadIndexBlock(kIndexWindow);
      cacheIndex_ = 1;
    }
    if (cacheCount_ == 0) {
      notFound_ = true;
      break;
    }
    const IndexRecord r = IndexRecord::at(indexCache_, static_cast<std::size_t>(cacheIndex_ - 1));
    if (r.number > currentNumber_ && r.number != kDeletedNumber && r.board == boardNo_) {
      // Index records past the last header are a torn tail: the walk ends
      // before them.
      if (!headerPresent(cacheStart_ + cacheIndex_ - 1)) {
        notFound_ = true;
        break;
      }
      currentNumber_ = r.number;
      messageNumber_ = r.number;
      break;
    }
  }
  recordNo_ = cacheStart_ + cacheIndex_ - 1;
}

void HudsonMessageBase::seekPrior() {
  notFound_ = false;
  for (;;) {
    --cacheIndex_;
    if (cacheIndex_ < 1) {
      if (cacheStart_ == 0) notFound_ = true;
      const auto count = static_cast<uint16_t>(std::min<int32_t>(cacheStart_, kIndexWindow));
      cacheStart_ -= count;
      loadIndexBlock(count);
      cacheIndex_ = cacheCount_;
    }
    if (notFound_) break;
    if (cacheIndex_ >= 1) {
      const IndexRecord r = IndexRecord::at(indexCache_, static_cast<std::size_t>(cacheIndex_ - 1));
      if (r.number < currentNumber_ && r.number != kDeletedNumber && r.board == boardNo_ &&
          headerPresent(cacheStart_ + cacheIndex_ - 1)) {
        currentNumber_ = r.number;
        messageNumber_ = r.number;
        break;
      }
    }
  }
  recordNo_ = cacheStart_ + cacheIndex_ - 1;
}

bool HudsonMessageBase::seekFound() { return !notFound_; }

int32_t HudsonMessageBase::position() { return recordNo_; }
void HudsonMessageBase::setPosition(int32_t position) { recordNo_ = position; }

// --- The header --------------------------------------------------------------

void HudsonMessageBase::readHeader() {
  origPoint_ = 0;
  destPoint_ = 0;
  if (seekRecord(recordNo_) != 0) return;
  std::array<uint8_t, kHeaderRecordSize> record{};
  uint16_t got = 0;
  // A header that does not arrive whole leaves the one loaded before.
  if (readRetry(headerFile_, record.data(), 1, got) == 0 && got == 1) {
    header_.decodeFrom(record);
    messageNumber_ = header_.number;
  }
}

Text HudsonMessageBase::fromName() { return header_.whoFrom; }
Text HudsonMessageBase::toName() { return header_.whoTo; }
Text HudsonMessageBase::subject() { return header_.subjectLine; }
uint16_t HudsonMessageBase::cost() { return header_.cost; }
Text HudsonMessageBase::dateText() { return header_.postDate; }
Text HudsonMessageBase::timeText() { return header_.postTime; }
int32_t HudsonMessageBase::replyTo() { return header_.prevReply; }
int32_t HudsonMessageBase::replyFirst() { return header_.nextReply; }
int32_t HudsonMessageBase::msgNumber() { return messageNumber_; }

NetAddress HudsonMessageBase::origAddress() {
  return NetAddress{header_.origZone, header_.origNet, header_.origNode, origPoint_};
}

NetAddress HudsonMessageBase::destAddress() {
  return NetAddress{header_.destZone, header_.destNet, header_.destNode, destPoint_};
}

bool HudsonMessageBase::isLocal() { return (header_.msgAttr & kMsgAttrLocal) != 0; }
bool HudsonMessageBase::isPrivate() { return (header_.msgAttr & kMsgAttrPrivate) != 0; }
bool HudsonMessageBase::isReceived() { return (header_.msgAttr & kMsgAttrReceived) != 0; }
bool HudsonMessageBase::isDeleted() { return (header_.msgAttr & kMsgAttrDeleted) != 0; }
bool HudsonMessageBase::isKillSent() { return (header_.netAttr & kNetAttrKillSent) != 0; }
bool HudsonMessageBase::isSent() { return (header_.netAttr & kNetAttrSent) != 0; }
bool HudsonMessageBase::isFileAttach() { return (header_.netAttr & kNetAttrFileAttach) != 0; }
bool HudsonMessageBase::isCrash() { return (header_.netAttr & kNetAttrCrash) != 0; }
bool HudsonMessageBase::isReceiptRequest() {
  return (header_.netAttr & kNetAttrReceiptRequest) != 0;
}
bool HudsonMessageBase::isAuditRequest() { return (header_.netAttr & kNetAttrAuditRequest) != 0; }
bool HudsonMessageBase::isIsReceipt() { return (header_.netAttr & kNetAttrIsReceipt) != 0; }
bool HudsonMessageBase::isFileRequest() { return (header_.netAttr & kNetAttrFileRequest) != 0; }
bool HudsonMessageBase::isEchoed() { return echoed_; }
uint16_t HudsonMessageBase::mailType() { return header_.board; }

// --- The body ----------------------------------------------------------------

void HudsonMessageBase::startText() {
  lineWrapped_ = false;
  const auto count =
      static_cast<uint16_t>(std::min<int32_t>(header_.blockCount, kMaxMessageBlocks));
  uint16_t got = 0;
  // Blocks that do not arrive (MSGTXT.BBS shorter than the header says, or
  // a failed read) end the body where the arrived ones end.
  if (count == 0 || seekFile(textFile_, header_.startBlock) != 0 ||
      readRetry(textFile_, textBuffer_.data(), count, got) != 0) {
    got = 0;
  }
  loadedBlocks_ = got;
  blockIndex_ = 1;
  charPos_ = 1;
  atEnd_ = false;
}

int32_t HudsonMessageBase::readableBlocks() const {
  return std::min<int32_t>({header_.blockCount, kMaxMessageBlocks, loadedBlocks_});
}

uint8_t HudsonMessageBase::blockLength(int32_t block) const {
  return textBuffer_[static_cast<std::size_t>(block - 1) * kTextBlockSize];
}

uint8_t HudsonMessageBase::blockChar(int32_t block, int32_t pos) const {
  return textBuffer_[static_cast<std::size_t>(block - 1) * kTextBlockSize +
                     static_cast<std::size_t>(pos)];
}

bool HudsonMessageBase::skipExhaustedBlocks() {
  // A position set from outside is brought back to the body's first
  // character rather than read outside the blocks.
  if (blockIndex_ < 1 || charPos_ < 1) {
    blockIndex_ = std::max(blockIndex_, 1);
    charPos_ = 1;
  }
  const int32_t blocks = readableBlocks();
  while (blockIndex_ <= blocks && blockLength(blockIndex_) < charPos_) {
    ++blockIndex_;
    charPos_ = 1;
  }
  return blockIndex_ > blocks;
}

char HudsonMessageBase::readChar() {
  if (!atEnd_ && skipExhaustedBlocks()) atEnd_ = true;
  const char c = atEnd_ ? '\0' : static_cast<char>(blockChar(blockIndex_, charPos_));
  ++charPos_;
  return c;
}

bool HudsonMessageBase::endOfText() { return atEnd_; }
bool HudsonMessageBase::wasWrapped() { return lineWrapped_; }

// The loaded blocks in order, each giving its characters up to its length;
// the position moves over exhausted blocks before each run. The zero byte
// is a character like any other.
class HudsonMessageBase::TextSource {
 public:
  struct Place {
    int32_t block = 1;
    int32_t pos = 1;
  };
  static constexpr std::size_t kMaxWidth = Text::kMaxLength;
  static constexpr ByteClasses kClasses = makeByteClasses(ByteClass::kKept);
  static constexpr bool kCutsFullLineAtEnd = true;

  explicit TextSource(HudsonMessageBase& base) : base_(base) {}

  bool ended() { return base_.skipExhaustedBlocks(); }
  void endAtStart() { base_.atEnd_ = true; }
  std::span<const uint8_t> run() {
    if (base_.skipExhaustedBlocks()) return {};
    const int32_t block = base_.blockIndex_;
    const int32_t pos = base_.charPos_;
    const uint8_t* start = base_.textBuffer_.data() +
                           static_cast<std::size_t>(block - 1) * kTextBlockSize +
                           static_cast<std::size_t>(pos);
    return {start, static_cast<std::size_t>(base_.blockLength(block) - pos + 1)};
  }
  void advance(std::size_t n) { base_.charPos_ += static_cast<int32_t>(n); }
  Place placeAfter(std::size_t n) const {
    return {base_.blockIndex_, base_.charPos_ + static_cast<int32_t>(n)};
  }
  // A line cut after its last blank resumes after it, over exhausted blocks.
  void resumeAt(Place place) {
    base_.blockIndex_ = place.block;
    base_.charPos_ = place.pos;
    base_.skipExhaustedBlocks();
  }
  void endHere() {}
  // The position stays at the end; the end is reported only for a line that
  // collected nothing.
  void ranOut(bool nothingCollected) {
    if (nothingCollected) base_.atEnd_ = true;
  }

 private:
  HudsonMessageBase& base_;
};

Text HudsonMessageBase::readLine(uint16_t width) {
  TextSource source(*this);
  LineChars line;
  return lineText(readLineFrom(source, width, lineWrapped_, line));
}

int32_t HudsonMessageBase::textPosition() { return blockIndex_ * 65536 + charPos_; }

void HudsonMessageBase::setTextPosition(int32_t position) {
  blockIndex_ = position / 65536;
  charPos_ = position % 65536;
}

// --- The search by recipient -------------------------------------------------

void HudsonMessageBase::findAddressed(const Text& name1, const Text& name2) {
  searchCount_ = 0;
  searchBase_ = 0;
  searchIndex_ = 1;
  searchFound_ = false;
  wantedName1_ = trim(upperCase(name1)).substr(0, kNameMaxLength);
  wantedName2_ = trim(upperCase(name2)).substr(0, kNameMaxLength);
  findNextAddressed();
}

void HudsonMessageBase::findNextAddressed() {
  ++searchIndex_;
  searchFound_ = false;
  for (;;) {
    if (searchIndex_ > searchCount_) {
      searchBase_ += searchCount_;
      searchIndex_ = 1;
      uint16_t got = 0;
      if (seekFile(nameIndexFile_, searchBase_) != 0 ||
          readRetry(nameIndexFile_, searchBuffer_.data(), kSearchWindow, got) != 0) {
        got = 0;
      }
      searchCount_ = got;
    }
    if (searchCount_ == 0) return;
    const auto at = static_cast<std::size_t>(searchIndex_ - 1) * kNameRecordSize;
    const Text name = upperCase(
        decodeNameRecord(std::span<const uint8_t>(searchBuffer_).subspan(at, kNameRecordSize)));
    if (name == wantedName1_ || name == wantedName2_) {
      recordNo_ = searchBase_ + searchIndex_ - 1;
      readHeader();
      if (!isReceived()) {
        searchFound_ = true;
        return;
      }
    }
    ++searchIndex_;
  }
}

bool HudsonMessageBase::addressedFound() { return searchFound_; }

}  // namespace norvask
