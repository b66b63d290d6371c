// The reading side of the *.MSG base: loading a message (its addressing
// kludges, its date and the end of its text) and reading its text by
// characters and lines; and the scans over text bytes these rest on.
#include "msgbase/fido/fido_text.h"

#include <algorithm>
#include <cstring>
#include <limits>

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
// readLine looks ahead this many bytes at a time.
constexpr int32_t kLookAhead = 255;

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
  char line[kMaxLineWidth];
  scanKludges(collectLine(kKludgeScanWidth, line));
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
  char line[kMaxLineWidth];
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
    std::string_view got;
    if (!quickLine(kKludgeScanWidth, got)) got = collectLine(kKludgeScanWidth, line);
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
    if (!msgFile_.peekForward(at, wanted, window)) {
      window = copied;
      if (!msgFile_.setPos(at) || !msgFile_.readBlock(copied, wanted, k)) k = 0;
    }
    if (length == 0 && at == textPos_) {
      // The common line: no dropped byte, a carriage return within the
      // width. One tight scan finds it.
      const std::size_t first =
          (dropBlank && k > 0 && window[0] == static_cast<uint8_t>(kBlank)) ? 1 : 0;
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
        if (kind == ByteClass::kEnd) {
          // The text ends here, whatever the file holds behind it.
          textEnd_ = at;
          textPos_ = at;
          return std::string_view(line, length);
        }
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
  if (!msgFile_.peekForward(textPos_, wanted, window)) return false;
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

}  // namespace norvask
