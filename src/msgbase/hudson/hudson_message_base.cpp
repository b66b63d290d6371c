// The base as a whole: the path, checking, creating, opening and closing the
// files, the base lock, the counters and the last-read file.
#include "msgbase/hudson/hudson_message_base.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "fileio/dos_file.h"
#include "fileio/file_helpers.h"
#include "msgbase/hudson/hudson_names.h"
#include "platform/dos_error.h"
#include "util/le_coding.h"
#include "util/text_utils.h"

namespace norvask {

using namespace hudson;

namespace {

constexpr std::size_t kBoardDigits = 3;

// Offset of a user's LASTREAD.BBS record and the size the file needs to hold
// it; false for a slot no file of 32-bit size can hold.
bool lastReadPlace(int32_t userSlot, int32_t& offset, int32_t& needed) {
  if (userSlot < 0) return false;
  const int64_t end = (static_cast<int64_t>(userSlot) + 1) * kLastReadRecordSize;
  if (end > std::numeric_limits<int32_t>::max()) return false;
  offset = static_cast<int32_t>(end - kLastReadRecordSize);
  needed = static_cast<int32_t>(end);
  return true;
}

}  // namespace

// --- Path, checking, creating -----------------------------------------------

void HudsonMessageBase::setPath(const Text& path) {
  const int32_t board = textToLong(path.substr(0, kBoardDigits));
  boardNo_ = static_cast<uint16_t>(board & 0xFFFF);
  baseDir_ = path.substr(kBoardDigits);
  addBackslash(baseDir_);
  // Binding closes files that were open.
  baseOpen_ = false;
  baseLock_.forget();
  // A directory is never cut to fit: a cut name would be another
  // directory's. One too long for the file layer's names stays unbound.
  bindStatus_ = 0;
  const auto bind = [this](DosFile& file, std::string_view name) {
    if (bindFile(file, fileName(name)) != 0) bindStatus_ = platform::kDosPathNotFound;
  };
  bind(indexFile_, kIndexFileName);
  bind(nameIndexFile_, kNameIndexFileName);
  bind(headerFile_, kHeaderFileName);
  bind(textFile_, kTextFileName);
  bind(infoFile_, kInfoFileName);
}

Text HudsonMessageBase::fileName(std::string_view name) const {
  return baseFileName(baseDir_, name);
}

bool HudsonMessageBase::boardInRange() const {
  return boardNo_ >= kFirstBoard && boardNo_ <= kLastHudsonBoard;
}

HudsonMessageBase::FilesState HudsonMessageBase::checkFiles() {
  const Text infoName = fileName(kInfoFileName);
  const int32_t infoSize = fileExists(env_, infoName) ? fileSizeOf(env_, infoName) : -1;
  int present = 0;
  bool holdsRecords = false;
  std::array<int32_t, 3> counts{};  // headers, index, names
  std::size_t at = 0;
  for (const auto& [name, recordSize] :
       {std::pair{kHeaderFileName, kHeaderRecordSize}, std::pair{kIndexFileName, kIndexRecordSize},
        std::pair{kNameIndexFileName, kNameRecordSize}, std::pair{kTextFileName, kTextBlockSize}}) {
    int32_t size = 0;
    if (fileExists(env_, fileName(name))) {
      ++present;
      size = std::max(fileSizeOf(env_, fileName(name)), 0);
    }
    holdsRecords = holdsRecords || size > 0;
    if (at < counts.size()) counts[at++] = size / recordSize;
  }
  if (holdsRecords) {
    // Messages need every file and the whole counters. One stopped writer
    // leaves at most one record more in some of the per-message files than
    // in the others; a greater difference is no torn tail.
    if (infoSize != kInfoRecordSize || present != 4) return FilesState::kDamaged;
    const auto [fewest, most] = std::minmax_element(counts.begin(), counts.end());
    return *most - *fewest > 1 ? FilesState::kDamaged : FilesState::kSound;
  }
  // No message anywhere: what a creation left that stopped before it wrote
  // the counters whole, or that lost one of its empty files.
  if (infoSize < 0) return present == 0 ? FilesState::kMissing : FilesState::kUnfinished;
  if (infoSize < kInfoRecordSize) return FilesState::kUnfinished;
  if (infoSize > kInfoRecordSize) return FilesState::kDamaged;
  if (present == 4) return FilesState::kSound;
  // Whole counters beside none of the other files are no creation's leftover.
  return present == 0 ? FilesState::kDamaged : FilesState::kUnfinished;
}

bool HudsonMessageBase::exists() {
  const FilesState state = checkFiles();
  return state != FilesState::kMissing && state != FilesState::kUnfinished;
}

uint16_t HudsonMessageBase::create(uint16_t, uint16_t) { return makeFiles(true); }

uint16_t HudsonMessageBase::makeFiles(bool replace) {
  if (bindStatus_ != 0) return bindStatus_;
  if (!baseDir_.empty() && !ensureDirectory(env_, baseDir_)) return kCreateNoDirectory;

  // The four per-message files first, empty, then the counters whole under
  // a temporary name renamed into place: a stop at any point leaves either
  // no MSGINFO.BBS or a whole base. What fails removes the files this call
  // made, and only those.
  const std::pair<DosFile*, uint16_t> files[] = {{&indexFile_, kIndexRecordSize},
                                                 {&nameIndexFile_, kNameRecordSize},
                                                 {&headerFile_, kHeaderRecordSize},
                                                 {&textFile_, kTextBlockSize}};
  std::vector<Text> made;
  uint16_t status = 0;
  for (const auto& [file, recordSize] : files) {
    const bool existed = fileExists(env_, file->name());
    if (existed && !replace) continue;
    status = createFile(env_, *file, recordSize);
    if (!existed && (status == 0 || fileExists(env_, file->name()))) made.push_back(file->name());
    if (file->isOpen()) {
      const uint16_t error = closeFile(*file);
      if (status == 0) status = error;
    }
    if (status != 0) break;
  }

  const Text infoName = fileName(kInfoFileName);
  const bool infoWhole =
      fileExists(env_, infoName) && fileSizeOf(env_, infoName) == kInfoRecordSize;
  if (status == 0 && (replace || !infoWhole)) {
    HudsonInfo fresh;
    fresh.lowNumber = 1;
    status = writeInfoFile(fresh);
    if (status == 0) info_ = fresh;
  }
  if (status != 0) {
    for (const Text& name : made) (void)deleteFile(env_, name);
  }
  return status;
}

uint16_t HudsonMessageBase::writeInfoFile(const HudsonInfo& counters) {
  const Text infoName = fileName(kInfoFileName);
  std::array<uint8_t, kInfoRecordSize> record{};
  counters.encodeTo(record);
  Text tempName;
  uint16_t status = writeTempFile(env_, baseDir_, record.data(), record.size(), tempName);
  // A short leftover goes first: the name is never replaced by a rename.
  if (status == 0 && fileExists(env_, infoName)) status = deleteFile(env_, infoName);
  if (status == 0) status = renameFile(env_, tempName, infoName);
  // Also where the listing missed it.
  if (status != 0 && !tempName.empty()) (void)deleteFile(env_, tempName);
  return status;
}

// --- Opening and closing ----------------------------------------------------

uint16_t HudsonMessageBase::open() { return openFiles(false); }

uint16_t HudsonMessageBase::openReadOnly() { return openFiles(true); }

uint8_t HudsonMessageBase::accessMode() const {
  return readOnly_ ? kOpenReadDenyNone : kOpenReadWriteDenyNone;
}

uint16_t HudsonMessageBase::openFiles(bool readOnly) {
  if (baseOpen_) return 0;
  if (!boardInRange()) return kBoardOutOfRange;
  if (bindStatus_ != 0) return bindStatus_;

  readOnly_ = readOnly;
  uint16_t status = 0;
  FilesState state = checkFiles();
  if (state == FilesState::kMissing || state == FilesState::kUnfinished) {
    status = makeFiles(state == FilesState::kMissing);
    if (status == 0) state = FilesState::kSound;
  } else if (state == FilesState::kDamaged) {
    status = kDamaged;
  }
  if (state == FilesState::kSound && status == 0) {
    const std::pair<DosFile*, uint16_t> files[] = {{&indexFile_, kIndexRecordSize},
                                                   {&nameIndexFile_, kNameRecordSize},
                                                   {&textFile_, kTextBlockSize},
                                                   {&headerFile_, kHeaderRecordSize},
                                                   {&infoFile_, kInfoRecordSize}};
    for (const auto& [file, recordSize] : files) {
      if (const uint16_t error = openRetry(env_, *file, accessMode(), recordSize); error != 0)
        status = error;
    }
    if (status == 0 && !readInfo()) status = kInfoUnreadable;
    if (status != 0) {
      for (const auto& [file, recordSize] : files) {
        if (file->isOpen()) closeFile(*file);
      }
    }
  }
  baseOpen_ = status == 0;
  return status;
}

uint16_t HudsonMessageBase::close() {
  if (!baseOpen_) return 0;
  // A lock still held goes with the files; the counters are not written.
  uint16_t status = 0;
  for (DosFile* file : {&indexFile_, &nameIndexFile_, &textFile_, &headerFile_, &infoFile_}) {
    const uint16_t error = file->isOpen() ? closeFile(*file) : 0;
    if (status == 0) status = error;
  }
  baseOpen_ = false;
  baseLock_.forget();
  return status;
}

bool HudsonMessageBase::readInfo() {
  std::array<uint8_t, kInfoRecordSize> record{};
  uint16_t got = 0;
  if (seekFile(infoFile_, 0) != 0 || readRetry(infoFile_, record.data(), 1, got) != 0 || got != 1) {
    return false;
  }
  return info_.decodeFrom(record);
}

// --- The base lock ----------------------------------------------------------

bool HudsonMessageBase::lock() {
  if (baseLock_.held()) return true;
  if (!baseOpen_ || readOnly_) return false;
  if (!baseLock_.take()) return false;
  tailRepaired_ = false;
  return true;
}

bool HudsonMessageBase::unlock() {
  if (!baseLock_.held()) return true;
  return releaseLock(true);
}

uint16_t HudsonMessageBase::writeInfo() {
  std::array<uint8_t, kInfoRecordSize> record{};
  info_.encodeTo(record);
  if (seekFile(infoFile_, 0) != 0) return kLockFailed;
  return writeRetry(infoFile_, record.data(), 1);
}

bool HudsonMessageBase::releaseLock(bool writeCounters) {
  // A failed write of the counters is not reported: the byte is released
  // all the same.
  return baseLock_.release(writeCounters).unlocked;
}

// --- Counters ---------------------------------------------------------------

int32_t HudsonMessageBase::highestMsgNumber() { return info_.highNumber; }
uint16_t HudsonMessageBase::totalMessages() { return info_.totalActive; }
uint16_t HudsonMessageBase::lowMessageNumber() { return info_.lowNumber; }

int32_t HudsonMessageBase::activeCount() {
  if (!boardInRange()) return 0;
  std::array<uint8_t, kInfoRecordSize> record{};
  HudsonInfo onDisk;
  if (readFile(env_, fileName(kInfoFileName), record.data(), kInfoRecordSize) != 0) return 0;
  onDisk.decodeFrom(record);
  return onDisk.boardActive[boardNo_ - 1];
}

int32_t HudsonMessageBase::indexRecordCount() {
  if (baseDir_.empty()) return 0;
  const int32_t size = fileSizeOf(env_, fileName(kIndexFileName));
  return size > 0 ? size / kIndexRecordSize : 0;
}

void HudsonMessageBase::highestPerBoard(std::array<uint16_t, kLastHudsonBoard>& out) {
  out.fill(0);
  DosFile index;
  if (bindFile(index, fileName(kIndexFileName)) != 0) return;
  if (openRetry(env_, index, kOpenReadDenyNone, kIndexRecordSize) != 0) return;
  std::array<uint8_t, kIndexWindow * kIndexRecordSize> block{};
  uint16_t got = 0;
  while (readRetry(index, block.data(), kIndexWindow, got) == 0 && got > 0) {
    for (uint16_t i = 0; i < got; ++i) {
      const IndexRecord r = IndexRecord::at(block, i);
      if (r.board < kFirstBoard || r.board > kLastHudsonBoard || r.number == kDeletedNumber)
        continue;
      if (r.number > out[r.board - 1]) out[r.board - 1] = r.number;
    }
  }
  closeFile(index);
}

// --- Last-read numbers ------------------------------------------------------

int32_t HudsonMessageBase::lastRead(int32_t userSlot) {
  int32_t offset = 0;
  int32_t needed = 0;
  if (!boardInRange() || !lastReadPlace(userSlot, offset, needed)) return 0;
  const Text name = fileName(kLastReadFileName);
  if (fileSizeOf(env_, name) < needed) return 0;
  std::array<uint8_t, kLastReadRecordSize> record{};
  if (readFileAt(env_, name, record.data(), kLastReadRecordSize, offset) != 0) return 0;
  return getLe16(record, 2u * (boardNo_ - 1u));
}

void HudsonMessageBase::setLastRead(int32_t userSlot, int32_t value) {
  int32_t offset = 0;
  int32_t needed = 0;
  if (readOnly_ || !boardInRange() || !lastReadPlace(userSlot, offset, needed)) return;
  const Text name = fileName(kLastReadFileName);
  if (fileSizeOf(env_, name) < needed) extendFile(env_, name, needed);
  std::array<uint8_t, kLastReadRecordSize> record{};
  if (readFileAt(env_, name, record.data(), kLastReadRecordSize, offset) != 0) return;
  putLe16(record, 2u * (boardNo_ - 1u), static_cast<uint16_t>(value & 0xFFFF));
  writeFileAt(env_, name, record.data(), kLastReadRecordSize, offset);
}

void HudsonMessageBase::readLastReadRecord(int32_t userSlot,
                                           std::span<uint8_t, kLastReadRecordSize> out) {
  std::fill(out.begin(), out.end(), uint8_t{0});
  int32_t offset = 0;
  int32_t needed = 0;
  if (!lastReadPlace(userSlot, offset, needed)) return;
  const Text name = fileName(kLastReadFileName);
  if (fileSizeOf(env_, name) >= needed)
    readFileAt(env_, name, out.data(), kLastReadRecordSize, offset);
}

// --- Positioning the files --------------------------------------------------

uint16_t HudsonMessageBase::seekEnd() {
  for (DosFile* file : {&indexFile_, &nameIndexFile_, &textFile_, &headerFile_}) {
    int32_t records = 0;
    uint16_t error = fileLength(*file, records);
    if (error == 0) error = seekFile(*file, records);
    if (error != 0) return error;
  }
  return 0;
}

uint16_t HudsonMessageBase::seekRecord(int32_t n) {
  for (DosFile* file : {&indexFile_, &nameIndexFile_, &headerFile_}) {
    if (const uint16_t error = seekFile(*file, n); error != 0) return error;
  }
  return 0;
}

}  // namespace norvask
