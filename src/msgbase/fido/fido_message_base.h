// The *.MSG message base: a directory holding one file per message, named
// after its number (fido_names.h), each a 190-byte FTS-0001 header
// (fido_header.h) followed by the text and one zero byte.
//
// Beyond FTS-0001 the base keeps these conventions:
// - the eight fill bytes of the header carry two DOS date-time stamps (the
//   message's own date and the moment it was stored), each date word first;
// - a new message is composed in a temporary file of the directory and
//   renamed to its number only when complete, so that the tosser, an editor
//   or a mailer working in the same directory never sees it half written;
// - the numbers in use are kept in a bitmap built from one directory listing,
//   so that the walk costs no directory probe per number. The walk trusts the
//   bitmap: messages other programs add later are not seen, and a message that
//   disappeared is still visited (its load then fails);
// - the number chosen for a new message is checked against the directory once
//   before use, and the bitmap rebuilt when another program took it;
// - the last-read pointers are 16-bit words in the file LastRead, one per
//   user slot.
//
// Every header field is read from and written to the message's file directly
// at its offset, through one buffered file with a 4000-byte window; repeated
// accesses to one message are served from that window. A stored message is
// opened for reading only until something is written into it. The setters
// write into whatever file the object holds: the temporary file while
// composing, the current message's own file after readHeader (which changes
// the stored message at once).
//
// Statuses of this base (besides the DOS errors of the file layer):
// kOpenNoDirectory, kCreateFailed, and the load outcomes kLoad* that
// writeMessage answers when no new message could be started. Message numbers
// run from 1 to 31999; a new message that would need a higher number is not
// stored (kNoFreeNumber).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fileio/buffered_file.h"
#include "msgbase/line_reader.h"
#include "msgbase/message_base.h"
#include "platform/env.h"
#include "util/net_address.h"
#include "util/text.h"

namespace norvask {

class FidoMessageBase final : public MessageBase {
 public:
  // Statuses and load outcomes.
  static constexpr uint16_t kCreateFailed = 1;          // create: directory not made
  static constexpr uint16_t kLoadMissing = 200;         // readHeader: file does not exist
  static constexpr uint16_t kOpenNoDirectory = 500;     // open: directory does not exist
  static constexpr uint16_t kLoadCannotOpen = 1000;     // readHeader: file cannot be opened
  static constexpr uint16_t kComposeNoTempName = 1001;  // startNewMessage: no temporary name
  static constexpr uint16_t kComposeCannotOpen =
      1002;                                        // startNewMessage: temporary file not opened
  static constexpr uint16_t kNoFreeNumber = 1003;  // writeMessage: next number beyond 31999
  static constexpr uint16_t kNotComposing = 1004;  // writeMessage: no new message started

  static constexpr uint16_t kBufferSize = 4000;
  static constexpr std::size_t kBasePathLimit = 110;
  static constexpr std::size_t kTempNameLimit = 130;
  // presentBits covers numbers 0 to 32007.
  static constexpr std::size_t kPresentBytes = 4001;

  // Default zone 1, nothing open, empty bitmap, empty path. The base opens
  // its files in the Env, which must outlive it.
  explicit FidoMessageBase(platform::Env& env);
  // Closes the current message; discards a new message never stored.
  ~FidoMessageBase() override;

  void setPath(const Text& path) override;
  uint16_t open() override;
  uint16_t close() override;
  uint16_t create(uint16_t a, uint16_t b) override;
  bool exists() override;

  void setDestAddress(const NetAddress& address) override;
  void setOrigAddress(const NetAddress& address) override;
  void setFromName(const Text& name) override;
  void setToName(const Text& name) override;
  void setSubject(const Text& subject) override;
  void setCost(uint16_t cost) override;
  void setReplyTo(int32_t number) override;
  void setReplyFirst(int32_t number) override;
  void setDateText(const Text& date) override;
  void setTimeText(const Text& time) override;

  void setLocal(bool on) override;
  void setReceived(bool on) override;
  void setPrivate(bool on) override;
  void setCrash(bool on) override;
  void setKillSent(bool on) override;
  void setSent(bool on) override;
  void setFileAttach(bool on) override;
  void setReceiptRequest(bool on) override;
  void setAuditRequest(bool on) override;
  void setIsReceipt(bool on) override;
  void setFileRequest(bool on) override;

  void writeString(const Text& text) override;
  void writeChar(char c) override;
  void writeLine(const Text& text) override;
  // Ends the text, stamps both date-times, chooses the number (highest + 1,
  // re-checked once against the directory), closes the temporary file and
  // renames it to that number. 0 when stored (msgNumber is the number);
  // kComposeNoTempName or kComposeCannotOpen when startNewMessage failed,
  // kNotComposing when no new message was started, kNoFreeNumber when the
  // number would pass 31999, else the DOS error of the write, close or
  // rename that failed - in those cases nothing is stored, no number is
  // taken (msgNumber stays) and the temporary file is gone.
  uint16_t writeMessage() override;

  char readChar() override;
  bool endOfText() override;
  // Lines of at most 254 characters (a wider width counts as 254; width 0
  // counts as 1). Reading stops at the text end found by readHeader.
  Text readLine(uint16_t width) override;
  bool wasWrapped() override;

  Text fromName() override;
  Text toName() override;
  Text subject() override;
  uint16_t cost() override;
  Text dateText() override;
  Text timeText() override;
  int32_t replyTo() override;
  int32_t replyFirst() override;
  int32_t msgNumber() override;
  NetAddress origAddress() override;
  NetAddress destAddress() override;

  bool isLocal() override;
  bool isCrash() override;
  bool isKillSent() override;
  bool isSent() override;
  bool isFileAttach() override;
  bool isReceiptRequest() override;
  bool isAuditRequest() override;
  bool isIsReceipt() override;
  bool isFileRequest() override;
  bool isReceived() override;
  bool isPrivate() override;
  bool isDeleted() override;
  // Always true.
  bool isEchoed() override;

  int32_t position() override;
  void setPosition(int32_t position) override;
  // Opens the current message's file for reading (closing what was open,
  // discarding a new message not stored), reads the addresses and the date
  // and finds the text's end. The INTL/TOPT/FMPT kludges, which may stand
  // anywhere in the text, are looked for when an address is first asked for
  // (or set, or the text written); what they give is the same.
  void readHeader() override;
  void startText() override;
  void startNewMessage() override;
  void seekFirst(int32_t n) override;
  void seekNext() override;
  void seekPrior() override;
  bool seekFound() override;
  void findAddressed(const Text& name1, const Text& name2) override;
  void findNextAddressed() override;
  bool addressedFound() override;
  int32_t highestMsgNumber() override;
  void setMailType(uint8_t kind) override;
  // Always 0.
  uint16_t mailType() override;
  // Does nothing: every setter has already written its field.
  void rewriteHeader() override;
  void deleteMessage() override;
  int32_t activeCount() override;
  int32_t lastRead(int32_t userSlot) override;
  void setLastRead(int32_t userSlot, int32_t value) override;
  int32_t textPosition() override;
  void setTextPosition(int32_t position) override;

  // --- Operations of this base ---------------------------------------------

  // Zone given to addresses read from headers; callers set the zone of the
  // system's main address right after construction.
  void setDefaultZone(uint16_t zone) { defaultZone_ = zone; }
  // The 16-bit header field at an offset of the file held; 0 when it cannot
  // be read (no file open, short file).
  uint16_t headerWord(uint16_t offset);

  // Outcome of the last startNewMessage or readHeader: 0, kLoadMissing,
  // kLoadCannotOpen, kComposeNoTempName or kComposeCannotOpen.
  uint16_t loadStatus() const { return loadStatus_; }

 private:
  // Messages are written opened for reading and writing, sharing with every
  // other process allowed; readHeader opens them for reading only, and the
  // first write opens them again so.
  static constexpr uint8_t kShareReadWrite = kOpenReadWriteDenyNone;

  // Header access at an offset of the file held; 0 / empty when it cannot
  // be read.
  uint8_t headerByte(uint16_t offset);
  Text headerText(uint16_t offset, uint16_t maximum);
  // The zones of an INTL line, the points of a TOPT or FMPT line (given
  // without its line marks); other lines change nothing.
  void parseIntlKludge(const Text& line);
  void parsePointKludge(const Text& line);
  // The reader's view of the text (fido_text.cpp): runs of up to 255 bytes
  // from the read position, in the file's window or copied out of it.
  class TextSource;
  static constexpr uint16_t kLookAhead = 255;
  // readLine: the line's characters, in `line` or, for a line that lies
  // whole in the bytes at hand, in the file's window or lookAheadCopy_
  // (valid until the next access to the file).
  std::string_view textLine(uint16_t width, LineChars& line);
  // A line of the text while it is loaded: after a leading line feed and
  // then a leading ^A, an INTL, TOPT or FMPT line sets the addresses.
  void scanKludges(std::string_view line);
  // The lines after the first carriage return looked over for the
  // addressing kludges, once after each readHeader; the reader's place in
  // the text stays.
  void findAddressKludges();
  // Whether the message held may be written: a stored message opened for
  // reading is opened again for writing.
  bool messageWritable();
  void rebuildPresentBits();
  bool isPresent(int32_t number) const;
  void setPresent(int32_t number, bool on);
  // The new message's file closed unwritten and deleted.
  void discardNewMessage();
  // writeMessage's end when the message cannot be stored: the new message
  // discarded, `status` answered.
  uint16_t failStore(uint16_t status);
  void closeMessageFile();
  // Bytes written into the file held at an offset; while composing, the
  // first failure is kept in composeError_.
  void writeAt(int32_t offset, const void* bytes, uint16_t count);
  void writeHeaderBytes(uint16_t offset, const uint8_t* bytes, uint16_t count);
  void writeHeaderWord(uint16_t offset, uint16_t value);
  // A stamp (fido_header.h): date word, then time word.
  void writeHeaderStamp(uint16_t offset, uint32_t packed);
  void writeHeaderText(uint16_t offset, const Text& text, std::size_t width);
  void changeAttribute(uint16_t bit, bool on);
  bool testAttribute(uint16_t bit);
  uint8_t byteAtText(int32_t offset);
  void endCurrentTextLine();
  void writeIntlLine();
  Text messageName(int32_t number) const;

  platform::Env& env_;
  BufferedFile msgFile_;
  int32_t textPos_ = 190;
  Text tempName_;
  bool composing_ = false;
  uint16_t composeError_ = 0;  // the first write into the new message that failed
  bool messageOpen_ = false;
  uint16_t loadStatus_ = 0;
  Text basePath_;
  NetAddress destAddr_{};
  NetAddress origAddr_{};
  int32_t textStart_ = 190;
  int32_t nulPos_ = 0;
  int32_t textEnd_ = 0;
  // Where findAddressKludges takes up the load's reading, and how.
  bool kludgesPending_ = false;
  int32_t kludgeResume_ = 0;
  int32_t kludgeEnd_ = 0;
  bool kludgeResumeWrapped_ = false;
  uint16_t defaultZone_ = 1;
  Text msgDate_;
  Text msgTime_;
  bool atEnd_ = false;
  int32_t currentNumber_ = 0;
  Text wantedName1_;
  Text wantedName2_;
  uint8_t kindOfMail_ = 0;
  std::array<uint8_t, kPresentBytes> presentBits_{};
  // Text bytes copied out of the file where its window does not hold them.
  std::array<uint8_t, kLookAhead> lookAheadCopy_{};
};

}  // namespace norvask
