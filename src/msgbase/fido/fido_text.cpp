// The reading side of the *.MSG base: loading a message (its addressing
// kludges, its date and the end of its text) and reading its text by
// characters and lines; and the scans over text bytes these rest on.
#include "msgbase/fido/fido_text.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <span>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "fileio/buffered_file.h"
#include "fileio/dos_file.h"
#include "fileio/file_helpers.h"
#include "msgbase/fido/fido_date.h"
#include "msgbase/fido/fido_header.h"
#include "msgbase/fido/fido_message_base.h"
#include "platform/dos_error.h"
#include "util/text_utils.h"

namespace norvask {

namespace fido {

bool startsWithKeyword(std::string_view line, std::string_view keyword) {
  if (line.size() < keyword.size()) return false;
  for (std::size_t i = 0; i < keyword.size(); ++i) {
    if (upperCaseChar(line[i]) != keyword[i]) return false;
  }
  return true;
}

bool startsWithAddressKeyword(std::string_view line) {
  return startsWithKeyword(line, "INTL") || startsWithKeyword(line, "TOPT") ||
         startsWithKeyword(line, "FMPT");
}

bool mayHoldAddressKludge(const uint8_t* bytes, std::size_t count) {
  const auto droppedOrEnd = [](uint8_t b) {
    return kByteClasses[b] == ByteClass::kDropped || kByteClasses[b] == ByteClass::kEnd;
  };
  while (count > 0 && droppedOrEnd(bytes[count - 1])) --count;
  std::size_t i = 0;
#if defined(__SSE2__)
  // Letters are folded to lower case by setting bit 5, which folds no
  // other byte onto the letters sought.
  const __m128i lowerBit = _mm_set1_epi8(0x20);
  const auto eq = [](__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
  for (; i + 16 + 3 <= count; i += 16) {
    const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    const __m128i a2 =
        _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + 2)), lowerBit);
    const __m128i a3 =
        _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + 3)), lowerBit);
    const __m128i tail = _mm_and_si128(eq(a2, 'p'), eq(a3, 't'));  // TOPT and FMPT end so
    const __m128i tl = _mm_and_si128(eq(a2, 't'), eq(a3, 'l'));    // and INTL so
    const __m128i dropped =
        _mm_or_si128(_mm_or_si128(eq(raw, '\0'), eq(raw, kLineFeed)), eq(raw, kSoftReturn));
    // Most stretches of text hold neither ending: nothing more to look at.
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(tail, tl), dropped)) == 0) continue;
    const __m128i a0 = _mm_or_si128(raw, lowerBit);
    const __m128i a1 =
        _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + 1)), lowerBit);
    const __m128i topt = _mm_and_si128(_mm_and_si128(eq(a0, 't'), eq(a1, 'o')), tail);
    const __m128i fmpt = _mm_and_si128(_mm_and_si128(eq(a0, 'f'), eq(a1, 'm')), tail);
    const __m128i intl = _mm_and_si128(_mm_and_si128(eq(a0, 'i'), eq(a1, 'n')), tl);
    const __m128i any = _mm_or_si128(_mm_or_si128(topt, fmpt), _mm_or_si128(intl, dropped));
    if (_mm_movemask_epi8(any) != 0) return true;
  }
#endif
  for (; i < count; ++i) {
    if (droppedOrEnd(bytes[i])) return true;
    if (i + 4 <= count) {
      const std::string_view four(reinterpret_cast<const char*>(bytes + i), 4);
      if (startsWithAddressKeyword(four)) return true;
    }
  }
  return false;
}

std::string_view withoutLineMarks(std::string_view line) {
  if (!line.empty() && line.front() == kLineFeed) line.remove_prefix(1);
  if (!line.empty() && line.front() == kKludgeMark) line.remove_prefix(1);
  return line;
}

}  // namespace fido

using namespace fido;

namespace {

// readHeader reads the text in lines of this width while it looks for the
// addressing kludges.
constexpr uint16_t kKludgeScanWidth = 128;
constexpr uint16_t kMaxLineWidth = 254;

}  // namespace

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
  kludgesPending_ = false;
  lineWrapped_ = false;
  // One existence check (answered from the listing cache), then an open for
  // reading only that creates nothing and loads the window from the start
  // of the file, so that the header fields and the first 3810 bytes of text
  // are served from it; a file that another program removed since the
  // listing is missing all the same. The first write reopens it for writing.
  const Text name = messageName(currentNumber_);
  loadStatus_ = fileExists(env_, name) ? 0 : kLoadMissing;
  if (loadStatus_ == 0) {
    if (msgFile_.openForReading(env_, name)) {
      messageOpen_ = true;
    } else {
      loadStatus_ = msgFile_.error() == platform::kDosFileNotFound ? kLoadMissing : kLoadCannotOpen;
    }
  }
  atEnd_ = false;
  textEnd_ = messageOpen_ ? std::max<int32_t>(msgFile_.endMark(), 0) : 0;  // the size at open
  nulPos_ = 0;
  textStart_ = kTextOffset;

  destAddr_ = NetAddress{defaultZone_, headerWord(kDestNetOffset), headerWord(kDestNodeOffset), 0};
  origAddr_ = NetAddress{defaultZone_, headerWord(kOrigNetOffset), headerWord(kOrigNodeOffset), 0};
  textPos_ = kTextOffset;
  if (loadStatus_ != 0) return;

  if (!parseDateField(headerText(kDateTimeOffset, kDateTimeFieldSize).view(), msgDate_, msgTime_)) {
    msgDate_ = kUnreadableDate;
    msgTime_ = kUnreadableTime;
  }

  // The text's end. The first line is read (its addressing kludge, if it is
  // one, is taken at once); when it did not end at a carriage return the
  // bytes after it are walked one by one, and a zero byte met there ends the
  // text. From the first carriage return on the text runs to the end of the
  // file, and its lines are looked over for the addressing kludges only when
  // an address is asked for (findAddressKludges).
  LineChars line;
  scanKludges(textLine(kKludgeScanWidth, line));
  --textPos_;
  uint8_t probe = byteAtText(textPos_);
  while (textPos_ < textEnd_) {
    if (probe == 0) {
      nulPos_ = textPos_;
      break;
    }
    if (probe == static_cast<uint8_t>(kCarriageReturn)) {
      kludgesPending_ = true;
      kludgeResume_ = textPos_;
      kludgeEnd_ = textEnd_;
      kludgeResumeWrapped_ = lineWrapped_;
      break;
    }
    ++textPos_;
    probe = byteAtText(textPos_);
  }
  if (nulPos_ == 0) nulPos_ = textEnd_;
  textEnd_ = nulPos_;

  textStart_ = kTextOffset;
  textPos_ = kTextOffset;
  atEnd_ = false;
  lineWrapped_ = false;
}

void FidoMessageBase::findAddressKludges() {
  if (!kludgesPending_) return;
  kludgesPending_ = false;
  if (!messageOpen_) return;
  // Every line from the first carriage return on is read and parsed as the
  // load would have read it, in lines of the kludge width; the reader's
  // place in the text is kept.
  const int32_t readerPos = textPos_;
  const int32_t readerEnd = textEnd_;
  const bool readerWrapped = lineWrapped_;
  const bool readerAtEnd = atEnd_;
  textPos_ = kludgeResume_;
  textEnd_ = kludgeEnd_;
  lineWrapped_ = kludgeResumeWrapped_;
  LineChars line;
  bool lookedAhead = false;
  while (textPos_ < textEnd_) {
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
    const std::string_view got = textLine(kKludgeScanWidth, line);
    scanKludges(got);
    if (!got.empty()) --textPos_;
  }
  textPos_ = readerPos;
  textEnd_ = readerEnd;
  lineWrapped_ = readerWrapped;
  atEnd_ = readerAtEnd;
}

void FidoMessageBase::scanKludges(std::string_view line) {
  // Every line of every message passes here while it is loaded; most are no
  // addressing kludge, and those cost no copy.
  const std::string_view rest = withoutLineMarks(line);
  if (rest.empty()) return;
  const char first = upperCaseChar(rest.front());
  if (first != 'I' && first != 'T' && first != 'F') return;
  if (startsWithAddressKeyword(rest)) {
    const Text kludge(rest);
    parseIntlKludge(kludge);
    parsePointKludge(kludge);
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

// The text from the read position to textEnd_. A read that finds nothing
// where text should be (the file is shorter than when it was loaded:
// another program cut it, or the read failed) ends the text there, so that
// the next call reports the end instead of finding nothing again and again;
// a zero byte ends the text where it stands.
class FidoMessageBase::TextSource {
 public:
  using Place = int32_t;
  static constexpr std::size_t kMaxWidth = kMaxLineWidth;
  static constexpr const ByteClasses& kClasses = kByteClasses;
  static constexpr bool kCutsFullLineAtEnd = true;

  explicit TextSource(FidoMessageBase& base) : base_(base) {}

  bool ended() const { return base_.textPos_ >= base_.textEnd_ || base_.textPos_ < 0; }
  void endAtStart() {
    base_.atEnd_ = true;
    if (base_.textPos_ < std::numeric_limits<int32_t>::max()) ++base_.textPos_;
  }
  std::span<const uint8_t> run() {
    const int32_t at = base_.textPos_;
    if (at >= base_.textEnd_) return {};
    const auto wanted = static_cast<uint16_t>(std::min<int32_t>(kLookAhead, base_.textEnd_ - at));
    const uint8_t* bytes = nullptr;
    uint16_t k = wanted;
    if (!base_.msgFile_.peekForward(at, wanted, bytes)) {
      bytes = base_.lookAheadCopy_.data();
      if (!base_.msgFile_.setPos(at) ||
          !base_.msgFile_.readBlock(base_.lookAheadCopy_.data(), wanted, k)) {
        k = 0;
      }
    }
    if (k == 0) base_.textEnd_ = at;
    return {bytes, k};
  }
  void advance(std::size_t n) { base_.textPos_ += static_cast<int32_t>(n); }
  Place placeAfter(std::size_t n) const { return base_.textPos_ + static_cast<int32_t>(n); }
  void resumeAt(Place place) { base_.textPos_ = place; }
  void endHere() { base_.textEnd_ = base_.textPos_; }
  void ranOut(bool) {}

 private:
  FidoMessageBase& base_;
};

std::string_view FidoMessageBase::textLine(uint16_t width, LineChars& line) {
  TextSource source(*this);
  return readLineFrom(source, width, lineWrapped_, line);
}

Text FidoMessageBase::readLine(uint16_t width) {
  LineChars line;
  return lineText(textLine(width, line));
}

}  // namespace norvask
