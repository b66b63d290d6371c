// Shared file access: files opened deny-none and retried while busy,
// byte-range locks retried with pauses, and whole-file conveniences.
//
// The message bases share their files with GEcho, mailers and editors
// running at the same time. Every open, block read and block write here is
// retried while the answer is "access denied" (5); a lock is retried with a
// pause while the answer is "lock violation" (33). Results are DOS error
// numbers (platform/dos_error.h), 0 for success; nothing here ends the run
// or prints anything.
//
// Every open takes the run's Env (platform/env.h) and the DOS open mode
// (access and sharing) or record size it needs, and answers its error; the
// file keeps that Env for its later reads, writes, locks and retries. The
// tries and the lock pause are the Env's file retries (150 tries, 100 ms;
// tests shorten them in an Env of their own). Nothing is kept between calls
// but what the file itself holds.
#pragma once

#include <cstdint>

#include "platform/dos_fs.h"
#include "platform/env.h"
#include "util/text.h"

namespace norvask {

// Error numbers of this layer, beside DOS's own.
inline constexpr uint16_t kErrShortWrite = 101;   // a block write moved fewer bytes than asked
inline constexpr uint16_t kErrNotOpen = 103;      // operation on a closed DosFile
inline constexpr uint16_t kErrNoSuchFile = 8888;  // readFileAt: the file does not exist
inline constexpr uint16_t kErrNoMemory = 10;      // extendFile: no block buffer

// DOS open modes the program uses (access in the low bits, sharing above).
inline constexpr uint8_t kOpenReadDenyNone = 64;       // 0x40
inline constexpr uint8_t kOpenReadWriteDenyNone = 66;  // 0x42

// A file handle object: the name it is bound to (up to 79 characters), the
// open handle and the record size fixed at open. Block reads and writes
// count in records, positions are record numbers. Move-only; the destructor
// closes an open file without reporting.
class DosFile {
 public:
  static constexpr std::size_t kMaxNameLength = 79;

  DosFile() = default;
  DosFile(DosFile&&) noexcept = default;
  DosFile& operator=(DosFile&&) noexcept = default;
  DosFile(const DosFile&) = delete;
  DosFile& operator=(const DosFile&) = delete;
  ~DosFile() = default;  // HostFile closes

  const Text& name() const { return name_; }
  bool isOpen() const { return handle_.isOpen(); }
  uint16_t recordSize() const { return recordSize_; }
  platform::HostFile& handle() { return handle_; }
  const platform::HostFile& handle() const { return handle_; }
  // The Env of the last open; nullptr before the first.
  platform::Env* env() const { return env_; }

 private:
  friend uint16_t bindFile(DosFile&, const Text&);
  friend uint16_t openOnce(platform::Env&, DosFile&, uint8_t, uint16_t);
  friend uint16_t openForReadingRetry(platform::Env&, DosFile&, void*, uint16_t, uint16_t&);
  friend uint16_t createFile(platform::Env&, DosFile&, uint16_t);
  friend uint16_t openCreating(platform::Env&, DosFile&, uint16_t);
  friend uint16_t closeFile(DosFile&);
  friend uint16_t seekFile(DosFile&, int32_t);
  friend uint16_t filePosition(DosFile&, int32_t&);
  friend uint16_t fileLength(DosFile&, int32_t&);
  friend uint16_t truncateFile(DosFile&);
  friend uint16_t readOnce(DosFile&, void*, uint16_t, uint16_t&);
  friend uint16_t writeOnce(DosFile&, const void*, uint16_t);
  // Closes an open file and takes the Env and record size of a new open.
  void prepareOpen(platform::Env& env, uint16_t recordSize);

  Text name_;
  platform::Env* env_ = nullptr;  // the Env of the last open
  platform::HostFile handle_;
  uint16_t recordSize_ = 1;
  int64_t position_ = 0;  // bytes
};

// Binds the object to a name; no I/O. An open object is closed first. A
// name longer than 79 characters is refused with kDosPathNotFound (3)
// rather than cut to another file's name; 0 on success.
[[nodiscard]] uint16_t bindFile(DosFile& file, const Text& name);

// Opens the bound file as an existing file under the DOS open mode `mode`
// (kOpenReadDenyNone, kOpenReadWriteDenyNone, 2 ...), retried while the
// answer is 5 (the Env's tries, no pause). A missing file fails at once
// with 2. An open object is closed first. Position 0. The error number. A
// record size of 0 is taken as 1.
uint16_t openRetry(platform::Env& env, DosFile& file, uint8_t mode, uint16_t recordSize);

// One open, no retries: the error number (the JAM base opens its files so).
uint16_t openOnce(platform::Env& env, DosFile& file, uint8_t mode, uint16_t recordSize);

// Opens the bound file, which must exist, for reading only (nothing is
// created) and reads its first `count` bytes into `buffer` in the same go
// (platform::openForReading: the fewest system calls), retried while 5 as
// openRetry is. Record size 1, position 0. `transferred` tells the bytes
// that came; the handle's sizeAtOpen the file's size. The error number.
uint16_t openForReadingRetry(platform::Env& env, DosFile& file, void* buffer, uint16_t count,
                             uint16_t& transferred);

// Creates the bound file (or empties an existing one), open for reading and
// writing; position 0. The error number.
uint16_t createFile(platform::Env& env, DosFile& file, uint16_t recordSize);

// Opens the bound file for reading and writing, creating it when missing,
// never emptying it; position 0. The error number.
uint16_t openCreating(platform::Env& env, DosFile& file, uint16_t recordSize);

// Closes the file; 103 when it is not open. Its locks go with it.
uint16_t closeFile(DosFile& file);

// Reads up to `count` records into `buffer` (room for count × record size
// bytes), retried while 5. `transferred` tells the whole records that
// arrived; a short read, as at the end of the file, is not an error. The
// position moves past what was read. The error number (103 closed).
uint16_t readRetry(DosFile& file, void* buffer, uint16_t count, uint16_t& transferred);

// Writes `count` records, retried while 5; fewer bytes written than asked
// is error 101. The position moves past what was written. The error number
// (103 closed).
uint16_t writeRetry(DosFile& file, const void* buffer, uint16_t count);

// Single tries of the above, for callers that do their own retrying.
uint16_t readOnce(DosFile& file, void* buffer, uint16_t count, uint16_t& transferred);
uint16_t writeOnce(DosFile& file, const void* buffer, uint16_t count);

// Positions at a record number (past the end is allowed). seekTo reports
// success only; seekFile gives the error number (103 closed, 25 a negative
// position).
bool seekTo(DosFile& file, int32_t position);
uint16_t seekFile(DosFile& file, int32_t position);

// The current position and the file's length, in whole records.
uint16_t filePosition(DosFile& file, int32_t& position);
uint16_t fileLength(DosFile& file, int32_t& records);

// Cuts the file at the current position.
uint16_t truncateFile(DosFile& file);

// Locks a byte range (offsets and lengths are always bytes), retrying while
// 33: up to the Env's tries with a pause of its lock wait after each
// failing one (the last included), the Env being the file's own. Error 1 (no lock support) counts
// as 0. Gives 0 when locked, else the error (33 after all tries).
uint16_t lockRegion(DosFile& file, uint32_t offset, uint32_t length);
// One try of the lock; 1 counts as 0.
uint16_t lockOnce(DosFile& file, uint32_t offset, uint32_t length);
// Releases a range locked through the same handle; one try, 1 counts as 0.
uint16_t unlockRegion(DosFile& file, uint32_t offset, uint32_t length);

// Brings the file's directory entry up to date for other programs while it
// stays open. Every write already goes straight to the kernel, which keeps
// the size and time current for every other process, so nothing is left to
// do but check the handle; the data are not forced to the medium (no fsync).
void commitFile(DosFile& file);

// Whole-file operations by name, each on its own local DosFile. The first
// failing step decides the result.
// readFileAt: 8888 when the file does not exist; a file shorter than the
// count fills only what exists (the rest of the buffer is left as it was).
uint16_t readFileAt(platform::Env& env, const Text& name, void* buffer, uint16_t count,
                    int32_t offset);
uint16_t readFile(platform::Env& env, const Text& name, void* buffer, uint16_t count);
// writeFileAt: opens (mode 66) or creates the file; an offset past the end
// grows it; a count of 0 creates a missing file empty.
uint16_t writeFileAt(platform::Env& env, const Text& name, const void* buffer, uint16_t count,
                     int32_t offset);
uint16_t writeFile(platform::Env& env, const Text& name, const void* buffer, uint16_t count);
// Grows the file with zero bytes to at least `size` bytes (creating it when
// missing), in blocks of 8000; never shortens it.
uint16_t extendFile(platform::Env& env, const Text& name, int32_t size);

// Renames and deletes files by DOS name; the error number. renameFile
// refuses an existing target with 5.
uint16_t renameFile(platform::Env& env, const Text& from, const Text& to);
uint16_t deleteFile(platform::Env& env, const Text& name);

// Waits the time, sleeping (the kernel schedules the others meanwhile).
void pauseAndYield(platform::Env& env, uint32_t ms);

// Holds a byte-range lock taken with lockRegion for its lifetime.
//
//   RangeLock lock(jhr, 0, 1);
//   if (!lock.locked()) return false;   // lock.status() is 33 after the retries
//
// The file must outlive the guard. release() unlocks early and gives the
// unlock's error number.
class RangeLock {
 public:
  RangeLock(DosFile& file, uint32_t offset, uint32_t length);
  ~RangeLock();
  RangeLock(const RangeLock&) = delete;
  RangeLock& operator=(const RangeLock&) = delete;

  bool locked() const { return locked_; }
  uint16_t status() const { return status_; }
  uint16_t release();

 private:
  DosFile& file_;
  uint32_t offset_;
  uint32_t length_;
  uint16_t status_;
  bool locked_;
};

}  // namespace norvask
