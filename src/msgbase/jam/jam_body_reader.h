// The body of the JAM message read: its control lines (^A lines, each ended
// by a carriage return, at most 2001 bytes in all), then its text in the
// .JDT file, through the text window (jam_text_window.h). The reader holds
// what a reading stands on: the control lines, the text's offset and length,
// the position and the wrap state; and it is the line reader's source for
// JAM (line_reader.h).
//
// Positions. A negative position lies in the control lines (-n is n bytes
// before their end); from 0 on it is an offset in the .JDT file, the text's
// own bytes running from its offset to its end. A text that reaches past
// the end of the file ends where the file ends.
//
// The control lines come from the header's subfields, which are decoded
// when first needed: startText may leave them to be made, and the reader
// asks its ControlLines for them when a reading first reaches for them.
//
// The place (position and wrap state, jam_body_place.h) is one for the
// message read and the message composed: the composition writes at it.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "fileio/dos_file.h"
#include "msgbase/jam/jam_body_place.h"
#include "msgbase/jam/jam_text_window.h"
#include "msgbase/line_reader.h"
#include "util/text.h"

namespace norvask::jam {

class BodyReader {
 public:
  static constexpr std::size_t kControlLimit = 2001;  // bytes of control lines

  // Makes the control lines of the message loaded (addControlLine), when a
  // reading first needs them.
  class ControlLines {
   public:
    virtual void makeControlLines() = 0;

   protected:
    ~ControlLines() = default;
  };

  // The maker, the .JDT file and the status (which gets the error of every
  // text window transfer) must outlive the reader.
  BodyReader(ControlLines& maker, DosFile& jdt, uint16_t& lastStatus)
      : maker_(maker), jdt_(jdt), lastStatus_(lastStatus) {}

  // --- The message loaded ----------------------------------------------------

  // Forgets the control lines and the bounds of the text; the place stays.
  void forgetMessage() {
    controlLength_ = 0;
    controlPending_ = false;
    textOffset_ = 0;
    textLength_ = 0;
  }
  // The text of the message: `offset` and `length` checked by the caller.
  void setText(int64_t offset, int64_t length) {
    textOffset_ = offset;
    textLength_ = length;
  }
  // Appends "^A<prefix><data>\r" as far as it fits; a line that does not
  // fit is cut, and the last one may then lack its carriage return.
  void addControlLine(std::string_view prefix, std::span<const uint8_t> data);
  // Forgets the .JDT bytes in view.
  void dropWindow() { text_.drop(); }

  // --- Reading ---------------------------------------------------------------

  // Rewinds to the body's first byte; the wrap state is cleared. With
  // `controlLinesLater` the control lines are made at first need.
  void start(bool controlLinesLater) {
    place_.lineWrapped = false;
    textEnd_ = textOffset_ + textLength_ - 1;
    // Left to be made, the control lines are made when a reading first
    // reaches for them.
    controlPending_ = controlLinesLater;
    place_.position = !controlLinesLater && controlLength_ > 0
                          ? -static_cast<int64_t>(controlLength_)
                          : textOffset_;
  }
  // Clears the wrap state (a new message is loaded).
  void clearWrap() { place_.lineWrapped = false; }
  bool endOfText() {
    // Control lines still to be made: a text not yet begun is no end.
    if (controlPending_ && !(textLength_ > 0 && place_.position == textOffset_)) {
      enterControlLines();
    }
    return textEnded();
  }
  char readChar();
  // Width 0 counts as 1, above 255 as 255. Inlined whole where the base
  // reads a line: the walk's hot path.
  [[gnu::always_inline]] Text readLine(uint16_t width) {
    Source source(*this);
    LineChars line;
    return lineText(readLineFrom(source, width, place_.lineWrapped, line));
  }
  // Steps over the control lines to the text, without making them.
  void passControlLines() {
    controlPending_ = false;  // they are passed over: no need to make them
    if (position() < 0) {
      place_.position = textOffset_;
      place_.lineWrapped = false;
    }
  }
  bool wasWrapped() const { return place_.lineWrapped; }
  int32_t textPosition();
  // A position inside the control lines must name one of their bytes; any
  // other negative position stands for the text's start.
  void setTextPosition(int32_t position);

  // The place, which the composition writes at.
  BodyPlace& place() { return place_; }

 private:
  // The control lines, then the text up to its end; the zero byte is
  // dropped. The end is consulted before every byte, so a line that fills
  // the width with the body's last byte is returned whole.
  class Source {
   public:
    using Place = int64_t;
    static constexpr std::size_t kMaxWidth = Text::kMaxLength;
    static constexpr ByteClasses kClasses = makeByteClasses(ByteClass::kDropped);
    static constexpr bool kCutsFullLineAtEnd = false;

    explicit Source(BodyReader& reader) : reader_(reader) {}

    bool ended() {
      reader_.enterControlLines();
      return reader_.textEnded();
    }
    void endAtStart() {}
    std::span<const uint8_t> run() {
      if (reader_.textEnded()) return {};
      return reader_.bytesAtHand();
    }
    void advance(std::size_t n) {
      reader_.place_.position = reader_.advancedBy(reader_.place_.position, n);
    }
    Place placeAfter(std::size_t n) const { return reader_.advancedBy(reader_.place_.position, n); }
    void resumeAt(Place place) { reader_.place_.position = place; }
    void endHere() {}
    void ranOut(bool) {}

   private:
    BodyReader& reader_;
  };

  // Puts the reading on the control lines, when start left them to be made.
  void enterControlLines() {
    if (controlPending_) enterMadeControlLines();
  }
  void enterMadeControlLines();
  int64_t position() const { return place_.position; }
  bool textEnded() const {
    return position() >= 0 && (position() < textOffset_ || position() > textEnd_);
  }
  // The body's bytes from the position on that are at hand in one piece:
  // the rest of the control lines, or the text in the window (loaded when
  // needed). Empty when the text ended at the end of the file.
  std::span<const uint8_t> bytesAtHand() {
    if (position() < 0) {
      const auto from = static_cast<std::size_t>(static_cast<int64_t>(controlLength_) + position());
      return {controlLines_.data() + from, static_cast<std::size_t>(-position())};
    }
    if (!text_.holds(position()) && !loadWindow()) return {};
    return text_.from(position(), textEnd_ + 1);
  }
  bool loadWindow();
  int64_t advancedBy(int64_t position, std::size_t count) const {
    const int64_t next = position + static_cast<int64_t>(count);
    // Past the control lines the body goes on at the text.
    return position < 0 && next == 0 ? textOffset_ : next;
  }

  ControlLines& maker_;
  DosFile& jdt_;
  uint16_t& lastStatus_;

  std::array<uint8_t, kControlLimit> controlLines_{};
  int32_t controlLength_ = 0;
  bool controlPending_ = false;  // start left the control lines unmade
  int64_t textOffset_ = 0;       // the text of the message loaded
  int64_t textLength_ = 0;
  int64_t textEnd_ = -1;  // its last byte, as start found it
  BodyPlace place_;
  TextWindow text_;
};

}  // namespace norvask::jam
