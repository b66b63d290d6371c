// The Hudson message base: up to 200 boards of one system sharing the five
// files of one directory (hudson_names.h, hudson_records.h). One object
// serves one board.
//
// The path text names the board in its first three characters and the
// directory after them: "007C:\MSGBASE" is board 7 of the base in
// C:\MSGBASE\. Boards outside 1..200 cannot be opened.
//
// Files and sharing. The five files are opened deny-none, for reading and
// writing by open() and for reading only by openReadOnly(), which the
// bad-echo scan uses: it never writes and takes no lock, so a base the user
// may read but not write is still scanned. Both create a base of which no
// file exists, and finish one that holds no message but lacks some of its
// empty files or its whole counters (a creation that stopped part-way).
// Creating makes the four per-message files empty first and then
// MSGINFO.BBS, written whole under a temporary name and renamed into place,
// so that a stop anywhere leaves no MSGINFO.BBS or a whole base; a creation
// that fails removes the files it made. A base with messages of which a file
// is missing or MSGINFO.BBS is not one whole record is damaged and never
// repaired.
//
// Torn tails. A writer stopped part-way leaves at most one record more in
// some of MSGHDR.BBS, MSGIDX.BBS and MSGTOIDX.BBS than in the others, cut
// records, text blocks no header refers to, or counters that miss its
// message. Opening passes over such a tail: the walk stops at the last
// index record whose header is there. Record counts further apart are
// damage. A store cuts the tail off under the lock before it takes a number
// (repairTornTail).
//
// The base lock is the byte at offset 406 of MSGINFO.BBS, just past the
// information record, taken through the file layer's lockRegion with its
// retries and pauses. Whoever holds it may change the counters and append
// to the other files. lock() re-reads the counters, unlock() writes them
// back and releases the byte, so that counters another writer changed in
// between are not lost. writeMessage and deleteMessage take the lock around
// their writes; reading and rewriteHeader take none.
//
// Walking. A message is on the board when its MSGIDX.BBS record carries the
// board and a number other than 65535. The walk reads the index through a
// window of 250 records, never the whole index, and loads a header only for
// the message it stops at; the numbers rise along the walk forward and fall
// backward. The body is read as up to 64 text blocks in one transfer; a body
// whose blocks are missing from MSGTXT.BBS ends at the last block there.
//
// Storing appends the text blocks, the header, the index record and the name
// record, each at the end of its file, under the lock, lists the header
// record of a message marked for export in ECHOMAIL.BBS or NETMAIL.BBS and
// raises the counters; a store that took the lock writes the counters
// before it gives the lock back. In this order a reader never finds an index
// record without its header nor a header without its text. When a step fails, the writing of the
// counters included, what this call appended is cut off again, the counters
// are left as they were on disk, and a lock the call took is given back.
//
// Statuses (besides the DOS errors of the file layer): kCreateNoDirectory,
// kInfoUnreadable, kLockFailed, kNoFreeNumber, kTextFileFull, kDamaged,
// kBoardOutOfRange, kOpenedReadOnly.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "fileio/dos_file.h"
#include "msgbase/base_lock.h"
#include "msgbase/hudson/hudson_records.h"
#include "msgbase/message_base.h"
#include "platform/env.h"
#include "util/net_address.h"
#include "util/text.h"

namespace norvask {

class HudsonMessageBase final : public MessageBase {
 public:
  static constexpr uint16_t kCreateNoDirectory = 1;  // create: the directory could not be made
  static constexpr uint16_t kInfoUnreadable = 1;     // open: no information record after opening
  static constexpr uint16_t kLockFailed = 5;         // writeMessage: lock not taken or not released
  static constexpr uint16_t kNoFreeNumber = 98;  // writeMessage: message numbers or records used up
  static constexpr uint16_t kTextFileFull = 99;  // writeMessage: MSGTXT.BBS beyond 65280 blocks
  static constexpr uint16_t kDamaged = 5000;     // open: the files do not form a base
  static constexpr uint16_t kBoardOutOfRange = 5001;  // open, writeMessage: board not 1..200
  static constexpr uint16_t kOpenedReadOnly = 5002;   // writeMessage on a base opened for reading

  static constexpr int32_t kMaxTextBlocks = 65280;
  static constexpr uint16_t kIndexWindow = 250;   // index records per block of the walk
  static constexpr uint16_t kSearchWindow = 100;  // name records per block of the search

  // The base opens its files in the Env, which must outlive it.
  explicit HudsonMessageBase(platform::Env& env) : env_(env) {}
  ~HudsonMessageBase() override = default;  // the files close with their objects

  // --- The base as a whole -------------------------------------------------

  // Board in the first three characters (textToLong: blanks ignored, no
  // number gives 0), directory after them; a backslash is added. The
  // directory is never cut: one too long for the file names makes open fail
  // with 3 (path not found).
  void setPath(const Text& path) override;
  // Opens the five files for reading and writing (creating a base of which
  // no file exists) and loads the counters.
  uint16_t open() override;
  // Like open, for reading only: the writing operations then refuse
  // (kOpenedReadOnly) and lock() fails.
  uint16_t openReadOnly() override;
  uint16_t close() override;
  // Makes the directory and five empty files, replacing files of the same
  // names; MSGINFO.BBS holds lowNumber 1 and zeros. a and b are ignored.
  // A failure leaves none of the files it made.
  uint16_t create(uint16_t a, uint16_t b) override;
  // checkFiles() is neither kMissing nor kUnfinished (opening would make
  // or finish the base): a damaged base exists too.
  bool exists() override;
  bool lock() override;
  bool unlock() override;

  // --- Composing -------------------------------------------------------------

  // Header addresses (zone kept in 8 bits) and the point; for netmail with a
  // point, the ^ATOPT / ^AFMPT line goes into the body at once.
  void setDestAddress(const NetAddress& address) override;
  void setOrigAddress(const NetAddress& address) override;
  void setFromName(const Text& name) override;    // 35 characters
  void setToName(const Text& name) override;      // 35
  void setSubject(const Text& subject) override;  // 72
  void setCost(uint16_t cost) override;
  void setReplyTo(int32_t number) override;     // low 16 bits
  void setReplyFirst(int32_t number) override;  // low 16 bits
  // '0'-filled on the left to 8 characters (or cut), '-' at 3 and 6.
  void setDateText(const Text& date) override;
  // '0'-filled on the left to 5 characters (or cut), ':' at 3.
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
  // Into blocks of 255 characters; beyond 64 blocks characters are dropped.
  void writeChar(char c) override;
  void writeLine(const Text& text) override;
  // The characters of the 64 blocks not yet written since startNewMessage;
  // the carriage return writeMessage adds after a last line without one
  // takes one of them.
  int32_t bodyRoomLeft() override;
  uint16_t writeMessage() override;

  // --- Reading ---------------------------------------------------------------

  char readChar() override;
  bool endOfText() override;
  // Width 0 counts as 1, above 255 as 255.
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
  // The number of the message the walk stopped on (from its index record),
  // or of the header loaded or stored since; 0 after startNewMessage.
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
  // The header's deleted attribute; the walk itself goes by the index, so a
  // reader passes over a message whose header says deleted.
  bool isDeleted() override;
  // The flag given to setEchoed; never loaded from the base.
  bool isEchoed() override;

  // The header record number of the current message.
  int32_t position() override;
  void setPosition(int32_t position) override;
  void readHeader() override;
  void startText() override;
  void startNewMessage() override;
  void seekFirst(int32_t n) override;
  void seekNext() override;
  void seekPrior() override;
  bool seekFound() override;
  // Searches every board of the base, in record order.
  void findAddressed(const Text& name1, const Text& name2) override;
  void findNextAddressed() override;
  bool addressedFound() override;
  int32_t highestMsgNumber() override;
  void setMailType(uint8_t kind) override;
  // The board byte of the current header.
  uint16_t mailType() override;
  void rewriteHeader() override;
  void deleteMessage() override;
  void setEchoed(bool on) override;
  // This board's count in MSGINFO.BBS as on disk now.
  int32_t activeCount() override;
  int32_t lastRead(int32_t userSlot) override;
  void setLastRead(int32_t userSlot, int32_t value) override;
  // blockIndex × 65536 + charPos.
  int32_t textPosition() override;
  void setTextPosition(int32_t position) override;

  // --- Operations of this base ----------------------------------------------

  // Positions MSGIDX.BBS, MSGTOIDX.BBS, MSGTXT.BBS and MSGHDR.BBS at their
  // ends; the first error.
  virtual uint16_t seekEnd();
  // Positions MSGIDX.BBS, MSGTOIDX.BBS and MSGHDR.BBS at record n.
  virtual uint16_t seekRecord(int32_t n);
  // What checkFiles finds of the five files.
  enum class FilesState : uint8_t {
    kSound = 0,       // all five exist; the per-message files agree but for a torn tail
    kMissing = 1,     // none exists
    kDamaged = 2,     // some exist, or their sizes disagree beyond a torn tail
    kUnfinished = 3,  // no message, and an empty file or the whole counters missing
  };
  virtual FilesState checkFiles();
  // Appends one header record number to the export list <baseDir><name>.
  virtual uint16_t appendExportList(const Text& name, uint16_t record);
  // Records of MSGIDX.BBS, 0 while no path is set.
  virtual int32_t indexRecordCount();
  virtual uint16_t totalMessages();
  virtual uint16_t lowMessageNumber();
  // The user's whole LASTREAD.BBS record; zeros when the file is shorter.
  virtual void readLastReadRecord(int32_t userSlot,
                                  std::span<uint8_t, hudson::kLastReadRecordSize> out);
  // The highest message number of each board (entry b - 1 for board b) from
  // MSGIDX.BBS.
  virtual void highestPerBoard(std::array<uint16_t, kLastHudsonBoard>& out);

  // State, for callers and tests.
  uint16_t board() const { return boardNo_; }
  const Text& baseDirectory() const { return baseDir_; }
  bool isOpen() const { return baseOpen_; }
  bool isLocked() const { return baseLock_.held(); }
  bool isReadOnly() const { return readOnly_; }
  const hudson::HudsonInfo& info() const { return info_; }

 private:
  // open and openReadOnly.
  uint16_t openFiles(bool readOnly);
  // The DOS open mode of the base's files: read-only or read-write, deny none.
  uint8_t accessMode() const;
  bool boardInRange() const;
  Text fileName(std::string_view name) const;
  // Makes the files of a base: all of them, replacing existing ones, when
  // told to replace; else those missing, and the counters unless they are
  // whole. 0 or the error; a failure removes the files this call made.
  uint16_t makeFiles(bool replace);
  // Writes MSGINFO.BBS whole with the counters: under a temporary name,
  // renamed into place. 0 or the error; no temporary file stays behind.
  uint16_t writeInfoFile(const hudson::HudsonInfo& counters);
  // Under the lock, before a store takes its number: cuts what a stopped
  // writer left at the tails of the files and recounts the counters from
  // MSGIDX.BBS when they disagree with it. 0 or the error.
  uint16_t repairTornTail();
  // Gives the base lock back; writes the counters first when told to.
  bool releaseLock(bool writeCounters);
  // Reads the information record at record 0; false unless it arrived whole.
  bool readInfo();
  // Writes the counters as record 0: 0, or the write's error; kLockFailed
  // when the file cannot be positioned.
  uint16_t writeInfo();
  // writeMessage's appends, under the lock, and with writeCounters the
  // counters after them; the status.
  uint16_t appendMessage(int32_t& headerRecord, bool writeCounters);
  void loadIndexBlock(uint16_t count);
  // True when MSGHDR.BBS holds the record.
  bool headerPresent(int32_t record);
  // Reading: moves over exhausted blocks; true when the body has ended.
  bool skipExhaustedBlocks();
  int32_t readableBlocks() const;
  uint8_t blockLength(int32_t block) const;
  uint8_t blockChar(int32_t block, int32_t pos) const;
  // The reader's view of the body (hudson_walk.cpp): the rest of the block
  // read, block by block.
  class TextSource;

  void changeMsgAttr(uint8_t bit, bool on);
  void changeNetAttr(uint8_t bit, bool on);
  void writePointLine(std::string_view keyword, uint16_t point);

  platform::Env& env_;
  Text baseDir_;
  uint16_t bindStatus_ = 0;  // 3 when a name did not fit the file layer
  DosFile infoFile_;
  DosFile textFile_;
  DosFile headerFile_;
  DosFile nameIndexFile_;
  DosFile indexFile_;
  bool baseOpen_ = false;
  bool readOnly_ = false;
  // The tails were repaired under the lock held now: the stores that
  // follow under it need not look again.
  bool tailRepaired_ = false;
  // The counters MSGINFO.BBS holds, as the base lock re-reads and writes them.
  struct InfoCounters final : BaseLock::Counters {
    explicit InfoCounters(HudsonMessageBase& base) : base_(base) {}
    bool reread() override { return base_.readInfo(); }
    bool writeBack() override { return base_.writeInfo() == 0; }
    HudsonMessageBase& base_;
  };
  InfoCounters infoCounters_{*this};
  // The base lock: the byte just past the information record.
  BaseLock baseLock_{infoFile_, hudson::kInfoRecordSize, 1, infoCounters_};

  hudson::HudsonHeader header_;
  // What msgNumber answers: the number of the message the walk stopped on,
  // of the header loaded or stored last, 0 while composing.
  uint16_t messageNumber_ = 0;
  hudson::HudsonInfo info_;
  int32_t recordNo_ = 0;

  // The walk.
  std::array<uint8_t, kIndexWindow * hudson::kIndexRecordSize> indexCache_{};
  int32_t cacheStart_ = 0;
  int32_t cacheCount_ = 0;
  int32_t cacheIndex_ = 0;     // from 1
  int32_t headerRecords_ = 0;  // MSGHDR.BBS's length as the walk last learnt it
  bool notFound_ = true;
  uint16_t currentNumber_ = 0;

  // The body: read as loaded blocks, or composed.
  std::array<uint8_t, hudson::kMaxMessageBlocks * hudson::kTextBlockSize> textBuffer_{};
  int32_t loadedBlocks_ = 0;
  int32_t blockIndex_ = 1;  // from 1
  int32_t charPos_ = 1;     // reading: from 1; composing: characters in the block
  bool atEnd_ = false;

  uint16_t origPoint_ = 0;
  uint16_t destPoint_ = 0;
  bool echoed_ = false;
  bool lastWasCR_ = true;
  uint16_t boardNo_ = 0;
  uint8_t kindOfMail_ = 0;

  // The search by recipient.
  std::array<uint8_t, kSearchWindow * hudson::kNameRecordSize> searchBuffer_{};
  int32_t searchBase_ = 0;
  int32_t searchCount_ = 0;
  int32_t searchIndex_ = 0;
  bool searchFound_ = false;
  Text wantedName1_;
  Text wantedName2_;
};

}  // namespace norvask
