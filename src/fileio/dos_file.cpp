/*
 * Carries out record-based file operations for a DosFile over the platform calls, answering with
 * an error number, 0 for success. A name is bound first; an open or create then notes the Env and
 * record size and fills the handle, and reads, writes and truncation work at a byte position kept
 * in the DosFile. The single-attempt functions are repeated through one shared retry rule, while
 * locks have their own loop because they wait between tries. The whole-file helpers chain these
 * steps and stop at the first error.
 */
#include "fileio/dos_file.h"

#include <climits>
#include <new>
#include <vector>

#include "fileio/file_helpers.h"
#include "platform/clock.h"
#include "platform/dos_error.h"

namespace norvask {

namespace {

constexpr uint16_t kNegativeSeek = 25;  // DOS "seek error"
// Has to fit the 16-bit count that writeRetry takes.
constexpr int32_t kExtendBlock = 8000;

// The retry rule of the open, read and write: tried while the answer is
// "access denied", the Env's tries at full speed. The outcome.
template <typename Op>
uint16_t retried(platform::Env& env, Op op) {
  // Starts as the error that keeps the loop running, so the first try is made; with 0 tries op is
  // never called and access denied is the answer.
  uint16_t error = platform::kDosAccessDenied;
  uint16_t counter = env.retries().tries;
  while (counter > 0 && error == platform::kDosAccessDenied) {
    error = op();
    --counter;
  }
  return error;
}

// A size of 0 becomes 1 because reads, positions and lengths divide by it.
uint16_t unitOf(uint16_t recordSize) { return recordSize == 0 ? 1 : recordSize; }

// Opens an existing file (mode 66) or creates a missing one, record size 1.
uint16_t openOrCreate(platform::Env& env, DosFile& file, const Text& name) {
  if (fileExists(env, name)) {
    const uint16_t error = openRetry(env, file, kOpenReadWriteDenyNone, 1);
    if (error == 0) return 0;
    // Gone since it was listed (another program removed it): created anew.
    if (error != platform::kDosFileNotFound) return error;
  }
  // Reached only when the name was not listed or the open found no file, since createFile
  // truncates; any other open error has returned above with the contents untouched.
  return createFile(env, file, 1);
}

}  // namespace

// A name that is too long leaves the object with an empty one, so a later open or create fails
// instead of reaching the file bound before.
uint16_t bindFile(DosFile& file, const Text& name) {
  if (file.isOpen()) closeFile(file);
  file.position_ = 0;
  if (name.length() > DosFile::kMaxNameLength) {
    file.name_.clear();
    return platform::kDosPathNotFound;
  }
  file.name_ = name;
  return 0;
}

// Runs again on each retried open, so every try starts closed and at position 0. The Env is kept
// by address for later retries and lock waits, and must outlive them.
void DosFile::prepareOpen(platform::Env& env, uint16_t recordSize) {
  if (isOpen()) closeFile(*this);
  env_ = &env;
  recordSize_ = unitOf(recordSize);
  position_ = 0;
}

uint16_t openOnce(platform::Env& env, DosFile& file, uint8_t mode, uint16_t recordSize) {
  file.prepareOpen(env, recordSize);
  if (file.name_.empty()) return platform::kDosFileNotFound;
  return platform::openExisting(env, file.name_.view(), mode, file.handle_);
}

uint16_t openRetry(platform::Env& env, DosFile& file, uint8_t mode, uint16_t recordSize) {
  return retried(env, [&] { return openOnce(env, file, mode, recordSize); });
}

uint16_t openForReadingRetry(platform::Env& env, DosFile& file, void* buffer, uint16_t count,
                             uint16_t& transferred) {
  transferred = 0;
  return retried(env, [&]() -> uint16_t {
    file.prepareOpen(env, 1);
    if (file.name_.empty()) return platform::kDosFileNotFound;
    size_t got = 0;
    const uint16_t error =
        platform::openForReading(env, file.name_.view(), file.handle_, buffer, count, got);
    // The position stays 0 although bytes have arrived; a caller that reads on must seek first, as
    // BufferedFile does before each transfer.
    transferred = static_cast<uint16_t>(got);
    return error;
  });
}

uint16_t createFile(platform::Env& env, DosFile& file, uint16_t recordSize) {
  file.prepareOpen(env, recordSize);
  if (file.name_.empty()) return platform::kDosPathNotFound;
  return platform::createFileTruncated(env, file.name_.view(), file.handle_);
}

// Differs from createFile in keeping the contents of a file another program has made meanwhile,
// which openForAppend relies on.
uint16_t openCreating(platform::Env& env, DosFile& file, uint16_t recordSize) {
  file.prepareOpen(env, recordSize);
  if (file.name_.empty()) return platform::kDosPathNotFound;
  return platform::openOrCreateFile(env, file.name_.view(), file.handle_);
}

uint16_t closeFile(DosFile& file) {
  if (!file.isOpen()) return kErrNotOpen;
  file.position_ = 0;
  return platform::closeHostFile(file.handle_);
}

uint16_t readOnce(DosFile& file, void* buffer, uint16_t count, uint16_t& transferred) {
  transferred = 0;
  if (!file.isOpen()) return kErrNotOpen;
  size_t bytes = static_cast<size_t>(count) * file.recordSize_;
  size_t got = 0;
  uint16_t error = platform::readAt(file.handle_, file.position_, buffer, bytes, got);
  // Only whole records count, and the position moves by them, as a DOS
  // block read of records did.
  size_t records = got / file.recordSize_;
  // With 128-byte records and 300 bytes read, 2 records are reported and the position moves by
  // 256; the next read starts with the 44 bytes left over.
  transferred = static_cast<uint16_t>(records);
  file.position_ += static_cast<int64_t>(records * file.recordSize_);
  return error;
}

uint16_t readRetry(DosFile& file, void* buffer, uint16_t count, uint16_t& transferred) {
  // Set here as well, because readOnce does not run when the Env allows 0 tries.
  transferred = 0;
  if (!file.isOpen()) return kErrNotOpen;
  return retried(*file.env(), [&] { return readOnce(file, buffer, count, transferred); });
}

uint16_t writeOnce(DosFile& file, const void* buffer, uint16_t count) {
  if (!file.isOpen()) return kErrNotOpen;
  size_t bytes = static_cast<size_t>(count) * file.recordSize_;
  size_t put = 0;
  uint16_t error = platform::writeAt(file.handle_, file.position_, buffer, bytes, put);
  // Moves by bytes, not whole records: if 60 of 100 bytes go out, it advances 60 and the result is
  // kErrShortWrite. appendAtEnd therefore seeks back before it truncates.
  file.position_ += static_cast<int64_t>(put);
  if (error != 0) return error;
  return put < bytes ? kErrShortWrite : 0;
}

uint16_t writeRetry(DosFile& file, const void* buffer, uint16_t count) {
  if (!file.isOpen()) return kErrNotOpen;
  return retried(*file.env(), [&] { return writeOnce(file, buffer, count); });
}

// Only the kept position changes; the system is not asked, so a place past the end is accepted.
// The product is formed in 64 bits, as a large record number times the record size can pass 32.
uint16_t seekFile(DosFile& file, int32_t position) {
  if (!file.isOpen()) return kErrNotOpen;
  if (position < 0) return kNegativeSeek;
  file.position_ = static_cast<int64_t>(position) * file.recordSize_;
  return 0;
}

bool seekTo(DosFile& file, int32_t position) { return seekFile(file, position) == 0; }

uint16_t filePosition(DosFile& file, int32_t& position) {
  position = 0;
  if (!file.isOpen()) return kErrNotOpen;
  position = static_cast<int32_t>(file.position_ / file.recordSize_);
  return 0;
}

uint16_t fileLength(DosFile& file, int32_t& records) {
  records = 0;
  if (!file.isOpen()) return kErrNotOpen;
  int64_t size = 0;
  uint16_t error = platform::sizeOf(file.handle_, size);
  if (error != 0) return error;
  int64_t n = size / file.recordSize_;
  // An incomplete last record is not counted (300 bytes in records of 128 give 2), and the cap
  // keeps the result usable as a seekFile position.
  records = n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
  return 0;
}

// Cuts at the current position, so the caller seeks to the new end first.
uint16_t truncateFile(DosFile& file) {
  if (!file.isOpen()) return kErrNotOpen;
  return platform::truncateAt(file.handle_, file.position_);
}

uint16_t lockOnce(DosFile& file, uint32_t offset, uint32_t length) {
  if (!file.isOpen()) return kErrNotOpen;
  uint16_t error = platform::lockRange(file.handle(), offset, length);
  // Where locking is not supported the answer counts as success, and the work goes on without a
  // lock.
  return error == platform::kDosInvalidFunction ? 0 : error;
}

uint16_t lockRegion(DosFile& file, uint32_t offset, uint32_t length) {
  if (!file.isOpen()) return kErrNotOpen;
  platform::Env& env = *file.env();
  uint16_t error = platform::kDosLockViolation;
  uint16_t counter = env.retries().tries;
  while (counter > 0 && error == platform::kDosLockViolation) {
    error = lockOnce(file, offset, length);
    --counter;
    // The pause follows every refused try, the last included: 5 tries of 100 ms hold the caller up
    // for about 500 ms. Other errors end the loop at once.
    if (error == platform::kDosLockViolation) pauseAndYield(env, env.retries().lockWaitMs);
  }
  return error == platform::kDosInvalidFunction ? 0 : error;
}

uint16_t unlockRegion(DosFile& file, uint32_t offset, uint32_t length) {
  if (!file.isOpen()) return kErrNotOpen;
  uint16_t error = platform::unlockRange(file.handle(), offset, length);
  return error == platform::kDosInvalidFunction ? 0 : error;
}

void commitFile(DosFile& file) {
  // DOS duplicated the handle and closed the duplicate to make it write its
  // buffers and the directory entry. Here every write has reached the
  // kernel already, and the size and time it keeps are what every other
  // process sees; there is nothing to flush short of an fsync, which the
  // program never needed. (Closing a duplicate would be harmless with our
  // locks but is pointless.)
  (void)file;
}

uint16_t readFileAt(platform::Env& env, const Text& name, void* buffer, uint16_t count,
                    int32_t offset) {
  if (!fileExists(env, name)) return kErrNoSuchFile;
  DosFile file;
  if (const uint16_t error = bindFile(file, name); error != 0) return error;
  if (const uint16_t error = openRetry(env, file, kOpenReadDenyNone, 1); error != 0)
    return error == platform::kDosFileNotFound ? kErrNoSuchFile : error;
  uint16_t error = seekFile(file, offset);
  if (error == 0) {
    uint16_t got = 0;
    // The number of bytes that arrived is not passed on; a caller that needs it has to use
    // readRetry.
    error = readRetry(file, buffer, count, got);
  }
  if (error == 0) error = closeFile(file);
  return error;
}

uint16_t readFile(platform::Env& env, const Text& name, void* buffer, uint16_t count) {
  return readFileAt(env, name, buffer, count, 0);
}

uint16_t writeFileAt(platform::Env& env, const Text& name, const void* buffer, uint16_t count,
                     int32_t offset) {
  DosFile file;
  if (const uint16_t error = bindFile(file, name); error != 0) return error;
  uint16_t error = openOrCreate(env, file, name);
  if (error == 0) error = seekFile(file, offset);
  // A count of 0 just makes sure the file exists, which is how BufferedFile::openFile creates one.
  // Existing data beyond the written bytes stay, as nothing is truncated.
  if (error == 0 && count > 0) error = writeRetry(file, buffer, count);
  if (error == 0) error = closeFile(file);
  return error;
}

uint16_t writeFile(platform::Env& env, const Text& name, const void* buffer, uint16_t count) {
  return writeFileAt(env, name, buffer, count, 0);
}

uint16_t extendFile(platform::Env& env, const Text& name, int32_t size) {
  std::vector<uint8_t> block;
  try {
    // Obtained before the file is touched, so running out of memory creates nothing.
    block.assign(kExtendBlock, 0);
  } catch (const std::bad_alloc&) {
    return kErrNoMemory;
  }
  DosFile file;
  if (const uint16_t error = bindFile(file, name); error != 0) return error;
  uint16_t error = openOrCreate(env, file, name);
  int32_t current = 0;
  if (error == 0) error = fileLength(file, current);
  if (error == 0) error = seekFile(file, current);
  // Signed 32-bit comparison, as the sizes are; the subtraction is made in
  // 64 bits so that a size near the lowest value cannot wrap.
  while (error == 0 && static_cast<int64_t>(size) - kExtendBlock > current) {
    // Growing from 3000 to 20000 writes two blocks here, reaching 11000 and 19000, and the step
    // after the loop adds the last 1000. That rest is at most one block, so its cast loses
    // nothing. A file already large enough is left as it is.
    error = writeRetry(file, block.data(), kExtendBlock);
    if (error == 0) current += kExtendBlock;
  }
  if (error == 0 && current < size)
    error = writeRetry(file, block.data(), static_cast<uint16_t>(size - current));
  if (error == 0) error = closeFile(file);
  return error;
}

uint16_t renameFile(platform::Env& env, const Text& from, const Text& to) {
  return platform::renameEntry(env, from.view(), to.view());
}

uint16_t deleteFile(platform::Env& env, const Text& name) {
  return platform::removeFile(env, name.view());
}

void pauseAndYield(platform::Env& env, uint32_t ms) {
  // DOS counted timer ticks in a busy loop and then released the time slice
  // once; a sleep gives the processor away for the whole wait.
  platform::sleepMilliseconds(env, ms);
}

// A constructor cannot return the error, so it is kept in status_, and locked_ decides whether
// there is anything to unlock. The file is held by reference and must outlive the guard.
RangeLock::RangeLock(DosFile& file, uint32_t offset, uint32_t length)
    : file_(file), offset_(offset), length_(length) {
  status_ = lockRegion(file_, offset_, length_);
  locked_ = status_ == 0;
}

RangeLock::~RangeLock() {
  if (locked_) unlockRegion(file_, offset_, length_);
}

uint16_t RangeLock::release() {
  if (!locked_) return 0;
  // Cleared before the unlock, so neither a second release nor the destructor tries again, even
  // when the unlock fails.
  locked_ = false;
  return unlockRegion(file_, offset_, length_);
}

}  // namespace norvask
