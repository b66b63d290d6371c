// The one interface behind which the three message base formats live: the
// *.MSG directory (fido/), the JAM base (jam/) and the Hudson base (hudson/).
//
// Callers have the factory (base_factory.h) make the base of an area's type
// and location, and from then on use only these operations.
// The virtual operations are declared in a fixed order, which the formats
// keep; a few carry a default body here that some formats keep.
//
// Conventions shared by every operation:
// - Texts are `Text` (at most 255 bytes). An operation that stores a text into
//   a narrower field of its format cuts it to that width.
// - Message numbers, positions, reply links, counts and last-read values are
//   signed 32-bit; number 0 means "no message".
// - Statuses are unsigned 16-bit, 0 meaning success; other values are DOS
//   error numbers of the file layer or numbers of the format. Callers only
//   test for zero.
// - Operations without a status never fail loudly: the walking operations
//   leave seekFound() false at either end, reading answers 0 / the empty text
//   with endOfText() set.
//
// The current message is the one the walking operations stand on; readHeader
// loads it, startText and the reading operations consume its body. The new
// message is the one being composed since startNewMessage, stored by
// writeMessage.
//
// One thread. Other programs may use the same base at the same time; each
// format protects itself (*.MSG through temporary files renamed into place,
// JAM and Hudson through byte-range locks around updates).
#pragma once

#include <cstdint>

#include "util/net_address.h"
#include "util/text.h"

namespace norvask {

// Kind of message given to setMailType.
inline constexpr uint8_t kMailTypeEcho = 1;
inline constexpr uint8_t kMailTypeNet = 2;

// The control character that begins a kludge line (^A).
inline constexpr char kKludgeMark = '\x01';

class MessageBase {
 public:
  MessageBase(const MessageBase&) = delete;
  MessageBase& operator=(const MessageBase&) = delete;

  // Releases the object's open files and its state (the *.MSG base also
  // discards a new message that was never stored).
  virtual ~MessageBase() = default;

  // --- The base as a whole ---------------------------------------------------

  // Where the base lives: a directory for *.MSG and Hudson, a path and base
  // name without extension for JAM. Each format cuts the text to its own
  // limit. Must precede open, create and exists.
  virtual void setPath(const Text& path) = 0;
  // Opens the base for walking and writing; 0 or an error number.
  virtual uint16_t open() = 0;
  // Opens the base for walking and reading only: no file is opened for
  // writing and no lock is taken (the scan of a board the user may read but
  // not write). Default: open().
  virtual uint16_t openReadOnly() { return open(); }
  // Closes the base; 0 or an error number.
  virtual uint16_t close() = 0;
  // Creates an empty base at the path. The two numbers are ignored by every
  // format (area creation passes 200 and 10). 0 or an error number.
  virtual uint16_t create(uint16_t a, uint16_t b) = 0;
  // True when the base is present on disk.
  virtual bool exists() = 0;
  // Locks the base for update; true when the lock is held. Default: nothing
  // to lock, true.
  virtual bool lock();
  // Releases what lock took; true on success. Default: true.
  virtual bool unlock();

  // --- Header fields of the new (or current) message -------------------------

  virtual void setDestAddress(const NetAddress& address) = 0;
  virtual void setOrigAddress(const NetAddress& address) = 0;
  virtual void setFromName(const Text& name) = 0;
  virtual void setToName(const Text& name) = 0;
  virtual void setSubject(const Text& subject) = 0;
  virtual void setCost(uint16_t cost) = 0;
  virtual void setReplyTo(int32_t number) = 0;
  virtual void setReplyFirst(int32_t number) = 0;
  // Date written, form MM-DD-YY.
  virtual void setDateText(const Text& date) = 0;
  // Time written, form HH:MM (HH:MM:SS is accepted too).
  virtual void setTimeText(const Text& time) = 0;

  // The attribute setters: true sets the attribute, false clears it; other
  // attributes are untouched.
  virtual void setLocal(bool on) = 0;
  virtual void setReceived(bool on) = 0;
  virtual void setPrivate(bool on) = 0;
  virtual void setCrash(bool on) = 0;
  virtual void setKillSent(bool on) = 0;
  virtual void setSent(bool on) = 0;
  virtual void setFileAttach(bool on) = 0;
  virtual void setReceiptRequest(bool on) = 0;
  virtual void setAuditRequest(bool on) = 0;
  virtual void setIsReceipt(bool on) = 0;
  virtual void setFileRequest(bool on) = 0;

  // --- Body of the new message ----------------------------------------------

  // Appends the text one character at a time through writeChar.
  virtual void writeString(const Text& text) = 0;
  virtual void writeChar(char c) = 0;
  // writeString of the text, then a carriage return (13); no line feed.
  virtual void writeLine(const Text& text) = 0;
  // Appends a control line. Default: writeLine of the text as given; the
  // caller supplies the leading ^A.
  virtual void writeKludge(const Text& text);
  // How many more characters the body of the new message can take; a
  // format without a limit of its own answers INT32_MAX. Default: INT32_MAX.
  virtual int32_t bodyRoomLeft();
  // Stores the new message and makes it the current one (msgNumber then
  // answers its number). 0 or an error number.
  virtual uint16_t writeMessage() = 0;

  // --- Body of the current message ------------------------------------------

  // Next character of the body; 0 when the body is exhausted, which also sets
  // end of text.
  virtual char readChar() = 0;
  virtual bool endOfText() = 0;
  // Next line of the body, cut at the width:
  // - a carriage return ends the line (consumed, not returned) and clears
  //   lineWrapped; line feeds and soft returns (0x8D) are dropped;
  // - after a wrapped line, one leading blank of the next line is dropped;
  // - a line that fills the width before its carriage return is cut just after
  //   its last blank (the blank kept), or returned whole when it has none;
  // - at the end of the body the characters collected so far are returned,
  //   then the empty text with end of text set.
  // lineWrapped is true afterwards unless the line ended at a carriage return.
  virtual Text readLine(uint16_t width) = 0;
  // Next line that does not begin with ^A. At the end of the body the last
  // line read is returned even when it is a kludge line.
  virtual Text readLineSkipKludges(uint16_t width);
  // True when the line last returned by readLine was cut (by the width, the
  // end of the body or the format's look-ahead) rather than ended by its
  // writer.
  virtual bool wasWrapped() = 0;

  // --- Header fields of the current message ---------------------------------

  virtual Text fromName() = 0;
  virtual Text toName() = 0;
  virtual Text subject() = 0;
  virtual uint16_t cost() = 0;
  // Form MM-DD-YY.
  virtual Text dateText() = 0;
  // Form HH:MM.
  virtual Text timeText() = 0;
  virtual int32_t replyTo() = 0;
  virtual int32_t replyFirst() = 0;
  // Next reply in a reply chain. Default: 0.
  virtual int32_t replyNext();
  // Default: does nothing.
  virtual void setReplyNext(int32_t number);
  // Number of the current message, 0 when none.
  virtual int32_t msgNumber() = 0;
  virtual NetAddress origAddress() = 0;
  virtual NetAddress destAddress() = 0;

  virtual bool isLocal() = 0;
  virtual bool isCrash() = 0;
  virtual bool isKillSent() = 0;
  virtual bool isSent() = 0;
  virtual bool isFileAttach() = 0;
  virtual bool isReceiptRequest() = 0;
  virtual bool isAuditRequest() = 0;
  virtual bool isIsReceipt() = 0;
  virtual bool isFileRequest() = 0;
  virtual bool isReceived() = 0;
  virtual bool isPrivate() = 0;
  // True when the current message has been removed.
  virtual bool isDeleted() = 0;
  // True when the message is marked for export as echomail.
  virtual bool isEchoed() = 0;

  // --- Walking --------------------------------------------------------------

  // The format's cursor for the walk.
  virtual int32_t position() = 0;
  virtual void setPosition(int32_t position) = 0;
  // Loads the current message's header and what the format needs to read its
  // body; afterwards the getters answer for this message.
  virtual void readHeader() = 0;
  // Rewinds reading to the first character of the body; clears end of text
  // and lineWrapped.
  virtual void startText() = 0;
  // Begins composing: clears the addressing of the previous message and
  // prepares an empty new message.
  virtual void startNewMessage() = 0;
  // Positions on the first existing message numbered n or higher.
  virtual void seekFirst(int32_t n) = 0;
  virtual void seekNext() = 0;
  virtual void seekPrior() = 0;
  // True while positioned on an existing message.
  virtual bool seekFound() = 0;
  // Starts a search for messages addressed to either name (compared without
  // regard to case) that are not marked received.
  virtual void findAddressed(const Text& name1, const Text& name2) = 0;
  virtual void findNextAddressed() = 0;
  virtual bool addressedFound() = 0;
  // Highest message number in use, 0 for an empty base.
  virtual int32_t highestMsgNumber() = 0;
  // Kind of message to write: kMailTypeEcho or kMailTypeNet.
  virtual void setMailType(uint8_t kind) = 0;
  virtual uint16_t mailType() = 0;
  // Writes the current message's changed header fields back.
  virtual void rewriteHeader() = 0;
  // Removes the current message.
  virtual void deleteMessage() = 0;
  // Marks the new message for export (or not). Default: does nothing.
  virtual void setEchoed(bool on);
  // Number of existing messages.
  virtual int32_t activeCount() = 0;
  // Last-read message number of a user slot, 0 when none.
  virtual int32_t lastRead(int32_t userSlot) = 0;
  virtual void setLastRead(int32_t userSlot, int32_t value) = 0;
  // Number to show to a user. Default: msgNumber.
  virtual int32_t displayNumber();
  // The format's read/write position in the body.
  virtual int32_t textPosition() = 0;
  virtual void setTextPosition(int32_t position) = 0;
  // Number of the highest existing message, 0 when none.
  virtual int32_t highestActive();

 protected:
  MessageBase() = default;

  // Set by readLine (true while a line is being collected, false when it
  // ended at a carriage return); consulted by the next readLine, which drops
  // one leading blank after a wrapped line. startText clears it.
  bool lineWrapped_ = false;
};

}  // namespace norvask
