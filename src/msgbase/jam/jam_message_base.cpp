// Map: construction and the base as a whole (open, create, close, the
// lock); the walk over the index window; the addressed search; the
// last-read records. Reading a message is in jam_reading.cpp, composing and
// storing in jam_writing.cpp; the windows over the three files, the body
// reader and the composition are classes of their own (jam_index_window.h,
// jam_header_window.h, jam_text_window.h, jam_body_reader.h,
// jam_composition.h).
#include "msgbase/jam/jam_message_base.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "fileio/file_helpers.h"
#include "msgbase/jam/jam_file_io.h"
#include "msgbase/jam/jam_names.h"
#include "platform/clock.h"
#include "platform/dos_error.h"
#include "platform/dos_fs.h"
#include "util/crc32.h"
#include "util/date_time.h"
#include "util/text_utils.h"

namespace norvask {

using namespace jam;

namespace {

int32_t clampTo32(int64_t n) {
  return static_cast<int32_t>(std::clamp<int64_t>(n, INT32_MIN, INT32_MAX));
}

}  // namespace

// --- Construction and the base as a whole -----------------------------------

JamMessageBase::JamMessageBase(platform::Env& env) : env_(env), composition_(env) {}

JamMessageBase::~JamMessageBase() { abandonComposition(); }

void JamMessageBase::setPath(const Text& path) { basePath_ = cutBasePath(path); }

bool JamMessageBase::exists() { return fileExists(env_, headerFileName(basePath_)); }

namespace {

// The files a create has made so far, removed again when the scope is left
// before the base as a whole was made. Files that were there before are
// never named here.
class MadeFiles {
 public:
  explicit MadeFiles(platform::Env& env) : env_(env) {}
  MadeFiles(const MadeFiles&) = delete;
  MadeFiles& operator=(const MadeFiles&) = delete;
  ~MadeFiles() {
    if (kept_) return;
    for (const Text& name : names_) (void)deleteFile(env_, name);
  }

  void add(const Text& name) { names_.push_back(name); }
  void keep() { kept_ = true; }

 private:
  platform::Env& env_;
  std::vector<Text> names_;
  bool kept_ = false;
};

}  // namespace

namespace {

// Makes an empty file of a name that was missing. A name another program
// took since it was looked for is left as it is, as one there before: 0,
// and `made` false.
uint16_t makeEmptyFile(platform::Env& env, const Text& name, bool& made) {
  made = false;
  platform::HostFile file;
  const uint16_t error = platform::createNewFile(env, name.view(), file);
  if (error == platform::kDosFileExists) return 0;
  if (error != 0) return error;
  made = true;
  return platform::closeHostFile(file);
}

}  // namespace

uint16_t JamMessageBase::create(uint16_t, uint16_t) {
  const Text directory = baseDirectory(basePath_);
  if (!directory.empty()) (void)ensureDirectory(env_, directory);
  std::vector<uint8_t> block;
  try {
    block.assign(HeaderInfo::kEncodedSize, 0);
  } catch (const std::bad_alloc&) {
    return kCreateNoMemory;
  }
  HeaderInfo info;
  info.createTime = static_cast<uint32_t>(dosToUnix(platform::currentDosDateTime(env_)));
  info.encodeTo(block);
  const auto blockSize = static_cast<uint16_t>(block.size());
  const Text headerName = headerFileName(basePath_);
  const Text others[] = {lastReadFileName(basePath_), textFileName(basePath_),
                         indexFileName(basePath_)};
  // The four names in one look at the directory.
  const std::string names[] = {std::string(headerName.view()), std::string(others[0].view()),
                               std::string(others[1].view()), std::string(others[2].view())};
  const std::vector<bool> there = platform::regularFilesExist(env_, names);
  if (there[0]) {
    // An existing .JHR keeps everything behind its first 1024 bytes; the
    // other files are made empty when missing and left as they are
    // otherwise.
    uint16_t error = writeFile(env_, headerName, block.data(), blockSize);
    for (const Text& name : others) {
      if (error == 0) error = writeFile(env_, name, block.data(), 0);
    }
    return error;
  }
  // The base is there once its .JHR is: the other files are made empty
  // first, then the .JHR whole under a temporary name and renamed into
  // place, never over one another program made meanwhile. Every file is
  // made with an exclusive create, so that none of another program's is
  // emptied. A stop at any point leaves no .JHR or a whole base; a create
  // that fails removes what it made.
  MadeFiles made(env_);
  for (size_t i = 0; i < 3; ++i) {
    if (there[i + 1]) continue;
    bool ours = false;
    const uint16_t error = makeEmptyFile(env_, others[i], ours);
    if (ours) made.add(others[i]);
    if (error != 0) return error;
  }
  Text temporary;
  uint16_t error = writeTempFile(env_, directory, block.data(), block.size(), temporary);
  if (!temporary.empty()) made.add(temporary);
  if (error == 0) error = renameFile(env_, temporary, headerName);
  if (error != 0) return error;
  made.keep();
  return 0;
}

uint16_t JamMessageBase::open() { return openFiles(readOnlyWanted_); }

uint16_t JamMessageBase::openReadOnly() {
  setReadOnly(true);
  return open();
}

namespace {

// The files an open has opened so far, closed again when the scope is left
// before the open as a whole succeeded.
class OpenedFiles {
 public:
  OpenedFiles() = default;
  OpenedFiles(const OpenedFiles&) = delete;
  OpenedFiles& operator=(const OpenedFiles&) = delete;
  ~OpenedFiles() {
    if (kept_) return;
    for (std::size_t i = 0; i < count_; ++i) (void)closeFile(*files_[i]);
  }

  void add(DosFile& file) { files_[count_++] = &file; }
  void keep() { kept_ = true; }

 private:
  std::array<DosFile*, 3> files_{};
  std::size_t count_ = 0;
  bool kept_ = false;
};

}  // namespace

uint16_t JamMessageBase::openFiles(bool readOnly) {
  abandonComposition();
  lockCount_ = 0;
  baseLock_.forget();
  readOnly_ = readOnly;
  open_ = false;
  dropWindows();
  DosFile* const files[] = {&jhr_, &jdt_, &jdx_};
  const Text names[] = {headerFileName(basePath_), textFileName(basePath_),
                        indexFileName(basePath_)};
  OpenedFiles opened;
  for (int i = 0; i < 3; ++i) {
    if (bindFile(*files[i], names[i]) != 0) return platform::kDosPathNotFound;
    const uint16_t error =
        openOnce(env_, *files[i], readOnly ? kOpenReadDenyNone : kOpenReadWriteDenyNone, 1);
    if (error != 0) return error;
    opened.add(*files[i]);
    if (i == 0) {
      std::array<uint8_t, HeaderInfo::kEncodedSize> bytes{};
      uint16_t got = 0;
      const uint16_t readError =
          readBytesAt(jhr_, 0, bytes.data(), static_cast<uint16_t>(bytes.size()), got);
      if (readError != 0) return readError;
      if (!info_.decodeFrom(std::span<const uint8_t>(bytes.data(), got))) return kShortHeaderInfo;
    }
  }
  opened.keep();
  open_ = true;
  return 0;
}

uint16_t JamMessageBase::close() {
  abandonComposition();
  uint16_t result = 0;
  for (DosFile* file : {&jhr_, &jdt_, &jdx_}) {
    if (!file->isOpen()) continue;
    const uint16_t error = closeFile(*file);
    if (result == 0) result = error;
  }
  open_ = false;
  lockCount_ = 0;
  baseLock_.forget();
  dropWindows();
  return result;
}

bool JamMessageBase::InfoCounters::reread() {
  std::array<uint8_t, HeaderInfo::kEncodedSize> bytes{};
  uint16_t got = 0;
  const uint16_t error =
      readBytesAt(base_.jhr_, 0, bytes.data(), static_cast<uint16_t>(bytes.size()), got);
  return error == 0 && base_.info_.decodeFrom(std::span<const uint8_t>(bytes.data(), got));
}

bool JamMessageBase::InfoCounters::writeBack() { return base_.writeHeaderInfo() == 0; }

uint16_t JamMessageBase::writeHeaderInfo() {
  std::array<uint8_t, HeaderInfo::kEncodedSize> bytes{};
  info_.encodeTo(bytes);
  return writeBytesAt(jhr_, 0, bytes.data(), static_cast<uint16_t>(bytes.size()));
}

bool JamMessageBase::lock() {
  if (!open_ || readOnly_) return false;
  if (lockCount_ == 0) {
    if (!baseLock_.take()) return false;
    tailRepaired_ = false;
  }
  ++lockCount_;
  return true;
}

bool JamMessageBase::unlock() {
  if (lockCount_ <= 0) return false;
  if (--lockCount_ > 0) return true;
  const BaseLock::Released released = baseLock_.release(true);
  return released.written && released.unlocked;
}

int32_t JamMessageBase::activeCount() { return static_cast<int32_t>(info_.activeMessages); }

// --- The index window and the walk ------------------------------------------

void JamMessageBase::dropWindows() {
  settleSubfields();  // before the header window they lie in is dropped
  index_.drop();
  headers_.drop();
  body_.dropWindow();
}

int64_t JamMessageBase::highestWide() {
  int32_t size = 0;
  if (sizeInBytes(jdx_, size) != 0) size = 0;
  return static_cast<int64_t>(size / static_cast<int32_t>(IndexRecord::kEncodedSize)) +
         baseNumber() - 1;
}

int32_t JamMessageBase::highestMsgNumber() { return clampTo32(highestWide()); }

bool JamMessageBase::windowHolds(int64_t n) const { return index_.holds(n - baseNumber()); }

bool JamMessageBase::recordInWindow(int64_t n, IndexRecord& out) const {
  return index_.recordAt(n - baseNumber(), out);
}

uint16_t JamMessageBase::indexRecordOf(int64_t n, IndexRecord& out) {
  out = IndexRecord{};
  const int64_t r = n - baseNumber();
  if (r < 0 || recordInWindow(n, out)) return 0;
  const uint16_t error = index_.load(jdx_, r);
  if (error != 0) return error;
  (void)recordInWindow(n, out);  // a number past the index keeps the empty record
  return 0;
}

bool JamMessageBase::headerAtHand(const IndexRecord& record) {
  // A header cut short or beyond the end of the file is what a writer
  // stopped between its index record and its header leaves.
  std::span<const uint8_t> bytes;
  return headers_.bytesAt(jhr_, record.headerOffset, bytes) == 0;
}

void JamMessageBase::stopSeekAt(int64_t n, const IndexRecord& record) {
  // readHeader takes the record from here instead of the window again.
  index_.stopAt(n - baseNumber(), record);
}

bool JamMessageBase::recordPresent(int64_t n) {
  IndexRecord record;
  lastStatus_ = indexRecordOf(n, record);
  if (lastStatus_ != 0 || record.empty() || !headerAtHand(record)) return false;
  stopSeekAt(n, record);
  return true;
}

bool JamMessageBase::numberInBase(int64_t n) {
  if (n < baseNumber()) return false;
  return windowHolds(n) || n <= highestWide();
}

void JamMessageBase::seekFirst(int32_t n) {
  currentNumber_ = std::max<int64_t>(static_cast<int64_t>(n) - 1, baseNumber() - 1);
  seekNext();
}

void JamMessageBase::seekNext() {
  // Below the base every number is at most the highest; one past the
  // highest stays where it is.
  if (atSeekStop() || currentNumber_ < baseNumber() || numberInBase(currentNumber_)) {
    ++currentNumber_;
  }
  for (;; ++currentNumber_) {
    IndexRecord record;
    if (recordInWindow(currentNumber_, record)) {
      // A record in the window decides at once.
      lastStatus_ = 0;
      if (record.empty() || !headerAtHand(record)) continue;
      stopSeekAt(currentNumber_, record);
      return;
    }
    if (!numberInBase(currentNumber_) || recordPresent(currentNumber_)) return;
  }
}

void JamMessageBase::seekPrior() {
  if (currentNumber_ >= baseNumber()) --currentNumber_;
  // Above the index (a position set far out, or an index that shrank) the
  // walk back starts at its last record instead of stepping down to it.
  if (currentNumber_ >= baseNumber() && !numberInBase(currentNumber_)) {
    currentNumber_ = std::max(highestWide(), baseNumber() - 1);
  }
  while (currentNumber_ >= baseNumber() && !recordPresent(currentNumber_)) --currentNumber_;
}

bool JamMessageBase::seekFound() {
  // Where a seek stopped at a record of the window, the number is in the base.
  return atSeekStop() || numberInBase(currentNumber_);
}

int32_t JamMessageBase::highestActive() {
  seekFirst(highestMsgNumber());
  if (!seekFound()) seekPrior();
  return seekFound() ? clampTo32(currentNumber_) : 0;
}

// The walk's own place: the number a header stores is the writer's word
// and may point anywhere in a damaged base.
int32_t JamMessageBase::position() { return clampTo32(currentNumber_); }

void JamMessageBase::setPosition(int32_t position) { currentNumber_ = position; }

// --- The addressed search ---------------------------------------------------

void JamMessageBase::findAddressed(const Text& name1, const Text& name2) {
  searchName1_ = upperCase(name1.substr(0, kSearchNameLimit));
  searchName2_ = upperCase(name2.substr(0, kSearchNameLimit));
  searchCrc1_ = lowerCaseCrc32(name1);
  searchCrc2_ = lowerCaseCrc32(name2);
  currentNumber_ = baseNumber() - 1;
  findNextAddressed();
}

void JamMessageBase::findNextAddressed() {
  lastStatus_ = 0;
  bool found = false;
  ++currentNumber_;
  while (!found && numberInBase(currentNumber_)) {
    IndexRecord record;
    // A record or header that cannot be read counts as no message; the
    // search goes on with the next number.
    if (indexRecordOf(currentNumber_, record) == 0 && !record.empty() &&
        (record.nameCrc == searchCrc1_ || record.nameCrc == searchCrc2_)) {
      std::span<const uint8_t> bytes;
      MessageHeader header;
      if (headers_.bytesAt(jhr_, record.headerOffset, bytes) == 0 && header.decodeFrom(bytes) &&
          (header.attribute & kAttrReceived) == 0) {
        header_ = header;
        datesPending_ = true;
        subfieldsPending_ = false;
        SubfieldWalk walk(bytes.subspan(MessageHeader::kEncodedSize), header.subfieldLength,
                          kSubfieldRoom - 1);
        SubfieldView sub;
        while (walk.next(sub)) {
          if (sub.id != kSubRecipientName) continue;
          const std::size_t n = std::min(sub.data.size(), kNameLimit);
          toName_ = Text(std::string_view(reinterpret_cast<const char*>(sub.data.data()), n));
          const Text upper = upperCase(toName_);
          if (upper == searchName1_ || upper == searchName2_) found = true;
        }
      }
    }
    if (!found) ++currentNumber_;
  }
}

bool JamMessageBase::addressedFound() { return numberInBase(currentNumber_); }

// --- Last-read records ------------------------------------------------------

uint16_t JamMessageBase::findLastReadRecord(DosFile& file, int32_t userSlot, int32_t& record) {
  record = -1;
  std::array<uint8_t, kLastReadBlockRecords * LastReadRecord::kEncodedSize> block{};
  int64_t p = 0;
  for (;;) {
    uint16_t got = 0;
    const uint16_t error = readBytesAt(file, p * static_cast<int64_t>(LastReadRecord::kEncodedSize),
                                       block.data(), static_cast<uint16_t>(block.size()), got);
    if (error != 0) return error;
    const int32_t records = got / static_cast<int32_t>(LastReadRecord::kEncodedSize);
    for (int32_t i = 0; i < records; ++i) {
      LastReadRecord r;
      r.decodeFrom(std::span<const uint8_t>(block).subspan(
          static_cast<std::size_t>(i) * LastReadRecord::kEncodedSize,
          LastReadRecord::kEncodedSize));
      if (r.userSlot == userSlot) record = clampTo32(p + i);
    }
    if (record >= 0 || records < kLastReadBlockRecords) return 0;
    p += records;
  }
}

int32_t JamMessageBase::lastRead(int32_t userSlot) {
  DosFile file;
  if (bindFile(file, lastReadFileName(basePath_)) != 0) {
    lastStatus_ = platform::kDosPathNotFound;
    return 0;
  }
  lastStatus_ = openOnce(env_, file, kOpenReadDenyNone, 1);
  if (lastStatus_ != 0) return 0;
  int32_t record = -1;
  lastStatus_ = findLastReadRecord(file, userSlot, record);
  int32_t answer = 0;
  if (record >= 0 && lastStatus_ == 0) {
    std::array<uint8_t, LastReadRecord::kEncodedSize> bytes{};
    uint16_t got = 0;
    lastStatus_ = readBytesAt(file, static_cast<int64_t>(record) * LastReadRecord::kEncodedSize,
                              bytes.data(), static_cast<uint16_t>(bytes.size()), got);
    LastReadRecord r;
    if (lastStatus_ == 0 && r.decodeFrom(std::span<const uint8_t>(bytes.data(), got)))
      answer = r.highestRead;
  }
  const uint16_t closed = closeFile(file);
  if (lastStatus_ == 0) lastStatus_ = closed;
  return answer;
}

void JamMessageBase::setLastRead(int32_t userSlot, int32_t value) {
  if (readOnly_) return;
  DosFile file;
  if (bindFile(file, lastReadFileName(basePath_)) != 0) {
    lastStatus_ = platform::kDosPathNotFound;
    return;
  }
  // The file is never created here: create() makes it.
  lastStatus_ = openOnce(env_, file, kOpenReadWriteDenyNone, 1);
  if (lastStatus_ != 0) return;
  int32_t record = -1;
  lastStatus_ = findLastReadRecord(file, userSlot, record);
  std::array<uint8_t, LastReadRecord::kEncodedSize> bytes{};
  LastReadRecord r;
  if (lastStatus_ == 0 && record >= 0) {
    uint16_t got = 0;
    const int64_t at = static_cast<int64_t>(record) * LastReadRecord::kEncodedSize;
    lastStatus_ = readBytesAt(file, at, bytes.data(), static_cast<uint16_t>(bytes.size()), got);
    if (lastStatus_ == 0 && r.decodeFrom(std::span<const uint8_t>(bytes.data(), got))) {
      r.lastRead = value;
      r.highestRead = value;
      r.encodeTo(bytes);
      lastStatus_ = writeBytesAt(file, at, bytes.data(), static_cast<uint16_t>(bytes.size()));
    }
  } else if (lastStatus_ == 0) {
    // Appended behind the last whole record, so that a torn tail cannot
    // shift the new record off the 16-byte stride.
    int32_t size = 0;
    lastStatus_ = sizeInBytes(file, size);
    if (lastStatus_ == 0) {
      r.userCrc = static_cast<uint32_t>(userSlot);
      r.userSlot = userSlot;
      r.lastRead = value;
      r.highestRead = value;
      r.encodeTo(bytes);
      const int64_t at = size / static_cast<int32_t>(LastReadRecord::kEncodedSize) *
                         static_cast<int64_t>(LastReadRecord::kEncodedSize);
      lastStatus_ = writeBytesAt(file, at, bytes.data(), static_cast<uint16_t>(bytes.size()));
    }
  }
  const uint16_t closed = closeFile(file);
  if (lastStatus_ == 0) lastStatus_ = closed;
}

}  // namespace norvask
