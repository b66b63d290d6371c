// The JAM message base: four files per base, named by a path and base name
// without extension (jam_names.h), with the records of jam_records.h.
//
// What the base touches of the format: the header info (counters, base
// number), the fixed message header and the subfields the system knows, the
// index, the text and the last-read records. Everything else is neither read
// nor changed; records the base creates hold zero there.
//
// Opening. open() opens the .JHR, .JDT and .JDX files for reading and
// writing, sharing allowed; openReadOnly() opens them for reading only, for
// a walk that never writes (the scan of a bad-echo board): such a base takes
// no lock, and writeMessage, rewriteHeader, deleteMessage and setLastRead
// change nothing.
//
// The base lock is one byte at offset 0 of the .JHR file, the lock other JAM
// programs take; it is a real lock between processes (the file layer's
// byte-range lock). lock() nests through lockCount: the first lock takes the
// byte and re-reads the header info, so that every update starts from the
// counters other programs left; the last unlock writes the header info back
// and releases the byte. writeMessage, rewriteHeader and deleteMessage take
// it for their whole update and take every offset and the new message number
// while holding it.
//
// Storing. writeMessage writes the text to the .JDT, the header to the .JHR,
// the index record to the .JDX and then the header info itself, each behind
// the last whole piece of its file: a stop after any write leaves the base
// as it was or with the whole message. A store that fails at any of the
// four writes cuts the files back to their sizes before it and rewrites the
// header info as it was, and answers the error. Before the number is taken,
// once for every time the lock is taken, the tail a stopped writer may have
// left is repaired (jam_tail_repair.cpp). writeMessage gives the lock back
// without writing the header info once more.
//
// Creating. create() makes the .JDT, .JDX and .JLR empty first, then the
// whole .JHR in a temporary file made exclusively (fileio's writeTempFile,
// of which the Env hears) renamed into place: a stop leaves no .JHR or a whole base, and a
// create that fails removes the files it made. Over an existing .JHR it
// rewrites the header info in place and keeps the rest.
//
// Walking. Record k of the index describes message base + k. The index is
// read in windows of 500 records starting 30 before the one wanted; the
// headers and texts through windows of their own files. The windows are
// snapshots of the files: a message appended by another program during the
// walk is reached (the index size is consulted whenever a number lies past
// the window), a header another program rewrites in place may be seen as it
// was. The base's own updates drop every window. A number whose index record
// or header cannot be read counts as having no message: the walk passes over
// a partial last index record and over records whose header lies past the
// end of the .JHR or has fewer than its 76 fixed bytes there.
//
// Reading. readHeader turns the subfields into the header texts and
// addresses, and the subfields that carry control information into control
// lines (^A lines, each ended by a carriage return, at most 2001 bytes in
// all). The body read by readChar and readLine is those lines followed by
// the message's text in the .JDT file, read by the body reader
// (jam_body_reader.h). Offsets, lengths and subfield lengths from the files
// are not trusted: a text that reaches past the end of the .JDT file ends
// where the file ends.
//
// Composing. A new message holds its text in memory up to 4000 bytes; the
// rest goes to a spill file (jam_spill_file.h), which is removed when the
// message is stored or abandoned (a new startNewMessage, close, destruction).
// writeKludge turns control lines into subfields. The composed text's
// length and open line are the body's place, which reading shares
// (jam_body_place.h): textPosition answers the length while composing.
//
// Statuses besides the DOS errors of the file layer: kCreateNoMemory,
// kShortHeaderInfo, kNotComposing, kBaseFull, and 5 from writeMessage when
// the base lock cannot be had (or the base is open for reading only).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fileio/dos_file.h"
#include "msgbase/base_lock.h"
#include "msgbase/jam/jam_body_reader.h"
#include "msgbase/jam/jam_composition.h"
#include "msgbase/jam/jam_header_window.h"
#include "msgbase/jam/jam_index_window.h"
#include "msgbase/jam/jam_records.h"
#include "msgbase/jam/jam_text_window.h"
#include "msgbase/message_base.h"
#include "platform/env.h"
#include "util/net_address.h"
#include "util/text.h"

namespace norvask {

class JamMessageBase final : public MessageBase {
 public:
  static constexpr uint16_t kLockFailed = 5;        // writeMessage: base lock not had
  static constexpr uint16_t kCreateNoMemory = 500;  // create: no block for the header info
  static constexpr uint16_t kShortHeaderInfo =
      501;  // open: .JHR shorter than its 1024-byte header info
  static constexpr uint16_t kDamagedHeader = jam::kDamagedHeader;
  static constexpr uint16_t kNotComposing = 1004;  // writeMessage: no new message started
  static constexpr uint16_t kBaseFull =
      1005;  // writeMessage: an offset or number would pass 2^31 - 1

  static constexpr std::size_t kNameLimit = 65;
  static constexpr std::size_t kSubjectLimit = 100;
  static constexpr std::size_t kSearchNameLimit = 35;
  // Subfield bytes read and composed: one size, as the composed ones are
  // copied into the header buffer of that room.
  static constexpr std::size_t kSubfieldRoom = jam::Composition::kSubfieldRoom;
  static constexpr uint16_t kLastReadBlockRecords = 100;

  // The base opens its files in the Env, which must outlive it.
  explicit JamMessageBase(platform::Env& env);
  // Removes the spill file of a composition never stored; open files close.
  ~JamMessageBase() override;

  void setPath(const Text& path) override;
  // Opens for walking and writing, or for reading only after
  // setReadOnly(true).
  uint16_t open() override;
  // Whether the next open() is for reading only: no lock is ever taken and
  // nothing is written. Off after construction.
  void setReadOnly(bool on) { readOnlyWanted_ = on; }
  // setReadOnly(true), then open().
  uint16_t openReadOnly() override;
  uint16_t close() override;
  uint16_t create(uint16_t a, uint16_t b) override;
  bool exists() override;
  bool lock() override;
  bool unlock() override;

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
  // Does nothing: JAM has no bit for it.
  void setIsReceipt(bool on) override;
  void setFileRequest(bool on) override;

  void writeString(const Text& text) override;
  void writeChar(char c) override;
  void writeLine(const Text& text) override;
  // Stores the control line as a subfield (MSGID, REPLY, PID, PATH or any
  // other); INTL, TOPT and FMPT are dropped, the addresses travel in the
  // address subfields.
  void writeKludge(const Text& text) override;
  uint16_t writeMessage() override;

  char readChar() override;
  bool endOfText() override;
  // Width 0 counts as 1, above 255 as 255.
  Text readLine(uint16_t width) override;
  // The control lines before the text are passed over whole, without
  // making a line of each; then as the interface says.
  Text readLineSkipKludges(uint16_t width) override;
  bool wasWrapped() override;

  Text fromName() override;
  Text toName() override;
  Text subject() override;
  uint16_t cost() override;
  Text dateText() override;
  Text timeText() override;
  int32_t replyTo() override;
  int32_t replyFirst() override;
  int32_t replyNext() override;
  void setReplyNext(int32_t number) override;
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
  // Always false.
  bool isIsReceipt() override;
  bool isFileRequest() override;
  bool isReceived() override;
  bool isPrivate() override;
  bool isDeleted() override;
  // Always true.
  bool isEchoed() override;

  int32_t position() override;
  void setPosition(int32_t position) override;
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
  // Index records + base - 1, the index size taken afresh.
  int32_t highestMsgNumber() override;
  void setMailType(uint8_t kind) override;
  // Always 0.
  uint16_t mailType() override;
  void rewriteHeader() override;
  void deleteMessage() override;
  int32_t activeCount() override;
  int32_t lastRead(int32_t userSlot) override;
  void setLastRead(int32_t userSlot, int32_t value) override;
  int32_t textPosition() override;
  void setTextPosition(int32_t position) override;
  // The walk's number of the highest existing message, 0 when none. (The
  // shared body answers msgNumber, which here is the number of the header
  // last loaded, not of the message the walk stands on.)
  int32_t highestActive() override;

  // --- Views for tests and diagnostics --------------------------------------

  // Error number of the last index, header, text or last-read transfer.
  uint16_t lastStatus() const { return lastStatus_; }
  int32_t lockCount() const { return lockCount_; }
  bool readOnly() const { return readOnly_; }
  const jam::HeaderInfo& headerInfo() const { return info_; }
  const jam::MessageHeader& header() const { return header_; }
  // The spill file's name while a composition uses one, else empty.
  Text spillFileName() const { return composition_.spillFileName(); }

 private:
  uint16_t openFiles(bool readOnly);
  // The header info written at offset 0 of the .JHR: 0 or the error.
  uint16_t writeHeaderInfo();

  // Storing (jam_writing.cpp). What the files held before a store, and how
  // far it got: a store that fails is cut back to the mark.
  struct StoreMark {
    enum Stage : uint8_t { kText, kHeader, kIndex, kInfo };
    int32_t textSize = 0;
    int32_t headerSize = 0;
    int32_t indexSize = 0;
    jam::HeaderInfo info;
    Stage stage = kText;
  };
  void addNameSubfields();
  // Writes the composed message under the lock: 0, or the error after the
  // files are cut back.
  uint16_t storeLocked();
  void undoStore(const StoreMark& mark);

  // The tail repair (jam_tail_repair.cpp), under the lock before a store.
  uint16_t repairTail();
  // Counts the active messages afresh and writes the count when it was
  // wrong: 0 or the error.
  uint16_t recountActive(int64_t records);
  // Whether the 76 fixed bytes of the record's header lie in the .JHR file
  // (through the header window); a walk passes over a record whose header
  // does not.
  bool headerAtHand(const jam::IndexRecord& record);
  int64_t baseNumber() const { return info_.baseMessageNumber; }
  int64_t highestWide();
  // The index record of message n: 0 and `out`, or the error of the window
  // transfer (the record then counts as empty). `out` is empty for a number
  // outside the index.
  uint16_t indexRecordOf(int64_t n, jam::IndexRecord& out);
  // Whether the index window holds the record of message n; with `out`,
  // that record when it does (else `out` is left as it was).
  bool windowHolds(int64_t n) const;
  bool recordInWindow(int64_t n, jam::IndexRecord& out) const;
  void stopSeekAt(int64_t n, const jam::IndexRecord& record);
  // Whether the walk stands on the record a seek stopped at.
  bool atSeekStop() const { return index_.stoppedAt(currentNumber_ - baseNumber()); }
  bool recordPresent(int64_t n);
  // Whether base <= n <= highest, the index size consulted only when the
  // window does not already hold n's record.
  bool numberInBase(int64_t n);
  void dropWindows();
  // Forgets what a loaded message gave: names, addresses, control lines and
  // the bounds of its text.
  void clearReadFields();
  // The current message's subfields, decoded when first needed (a getter,
  // or the control lines the body reader reaches for): the scan walks past
  // most of them.
  void settleSubfields();
  void setAttributeBits(uint32_t bits, bool on);
  bool testAttribute(uint32_t bits) const { return (header_.attribute & bits) != 0; }
  void addSubfield(uint16_t id, const Text& data);
  void abandonComposition();
  void settleDateTexts();
  uint16_t findLastReadRecord(DosFile& file, int32_t userSlot, int32_t& record);

  // Files and the base as a whole.
  platform::Env& env_;
  Text basePath_;
  DosFile jhr_;
  DosFile jdt_;
  DosFile jdx_;
  bool open_ = false;
  bool readOnly_ = false;
  bool readOnlyWanted_ = false;
  jam::HeaderInfo info_;
  // The header info, as the base lock re-reads and writes it.
  struct InfoCounters final : BaseLock::Counters {
    explicit InfoCounters(JamMessageBase& base) : base_(base) {}
    bool reread() override;
    bool writeBack() override;
    JamMessageBase& base_;
  };
  InfoCounters infoCounters_{*this};
  // The base lock: byte 0 of the .JHR file.
  BaseLock baseLock_{jhr_, 0, 1, infoCounters_};
  int32_t lockCount_ = 0;  // lock() nests
  // Whether the tail was repaired since the lock was taken: while it is held
  // no other writer changes the base.
  bool tailRepaired_ = false;
  uint16_t lastStatus_ = 0;

  // The current or new message.
  jam::MessageHeader header_;
  Text fromName_;
  Text toName_;
  Text subject_;
  Text dateText_;
  Text timeText_;
  bool datesPending_ = false;  // the texts still to be made from header_.dateWritten
  NetAddress destAddr_{};
  NetAddress origAddr_{};
  // Address subfields read but not parsed yet.
  Text origAddrText_;
  Text destAddrText_;
  bool origAddrPending_ = false;
  bool destAddrPending_ = false;
  uint8_t kindOfMail_ = 0;

  // The walk and the search.
  int64_t currentNumber_ = 0;
  Text searchName1_;
  Text searchName2_;
  uint32_t searchCrc1_ = 0;
  uint32_t searchCrc2_ = 0;
  jam::IndexWindow index_;
  // The current message's subfields lie in the header window until decoded:
  // they are decoded before the window is loaded again, and when the body
  // reader first needs the control lines they give.
  struct SubfieldTenant final : jam::HeaderWindow::Tenant, jam::BodyReader::ControlLines {
    explicit SubfieldTenant(JamMessageBase& base) : base_(base) {}
    void beforeReload() override { base_.settleSubfields(); }
    void makeControlLines() override { base_.settleSubfields(); }
    JamMessageBase& base_;
  };
  SubfieldTenant subfieldTenant_{*this};
  jam::HeaderWindow headers_{subfieldTenant_, kSubfieldRoom};
  // The current message's subfields where readHeader found them in the
  // header window, with the length and attribute its header gave. They are
  // decoded before the window is loaded again or dropped.
  std::span<const uint8_t> readSubfields_;
  uint32_t readSubfieldLength_ = 0;
  uint32_t readAttribute_ = 0;
  bool subfieldsPending_ = false;  // readSubfields_ not decoded yet

  // The body: the reading of the current message, and the place (position,
  // wrap state) that composing writes at too.
  jam::BodyReader body_{subfieldTenant_, jdt_, lastStatus_};

  // Composing.
  jam::Composition composition_;
};

}  // namespace norvask
