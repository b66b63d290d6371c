/*
 * Walks a message body in which control lines held in memory come before text in the .JDT file,
 * with one signed position covering both. Reading a character and getting or setting the position
 * first have any pending control lines made, since making them can move the position.
 */
#include "msgbase/jam/jam_body_reader.h"

#include <algorithm>
#include <climits>

#include "msgbase/line_marks.h"
#include "msgbase/message_base.h"

namespace norvask::jam {

void BodyReader::addControlLine(std::string_view prefix, std::span<const uint8_t> data) {
  const auto put = [this](const void* bytes, std::size_t count) {
    // Each piece is clamped to the room left: with 1999 bytes stored, a five-byte piece keeps two,
    // and later pieces add nothing.
    const std::size_t room = kControlLimit - static_cast<std::size_t>(controlLength_);
    const std::size_t n = std::min(count, room);
    std::copy_n(static_cast<const uint8_t*>(bytes), n, controlLines_.data() + controlLength_);
    controlLength_ += static_cast<int32_t>(n);
  };
  put(&kKludgeMark, 1);
  put(prefix.data(), prefix.size());
  put(data.data(), data.size());
  put(&kCarriageReturn, 1);
}

void BodyReader::enterMadeControlLines() {
  // Cleared before the maker runs, so a call back into the reader does not start the making again.
  controlPending_ = false;
  maker_.makeControlLines();
  if (controlLength_ > 0) place_.position = -static_cast<int64_t>(controlLength_);
}

bool BodyReader::loadWindow() {
  lastStatus_ = text_.load(jdt_, position());
  if (text_.holds(position())) return true;
  // The text claims bytes the file does not have: it ends here.
  place_.position = textEnd_ + 1;
  return false;
}

char BodyReader::readChar() {
  enterControlLines();
  // No byte is taken past the end: the end of the body answers 0.
  if (textEnded()) return 0;
  const std::span<const uint8_t> run = bytesAtHand();
  if (run.empty()) return 0;
  place_.position = advancedBy(position(), 1);
  return static_cast<char>(run[0]);
}

int32_t BodyReader::textPosition() {
  enterControlLines();
  return static_cast<int32_t>(std::clamp<int64_t>(position(), INT32_MIN, INT32_MAX));
}

void BodyReader::setTextPosition(int32_t position) {
  enterControlLines();
  // With 50 bytes of control lines, -50 names the first of them, while -51 goes to the text's
  // offset.
  place_.position =
      position < 0 && -static_cast<int64_t>(position) > controlLength_ ? textOffset_ : position;
}

}  // namespace norvask::jam
