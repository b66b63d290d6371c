/*
 * Appends bytes to a temporary file and reads them back by offset; write, readBack and remove go
 * by whether file_ is open, so create comes first.
 */
#include "msgbase/jam/jam_spill_file.h"

#include "fileio/file_helpers.h"
#include "msgbase/jam/jam_file_io.h"

namespace norvask::jam {

JamSpillFile::~JamSpillFile() { remove(); }

uint16_t JamSpillFile::create(const Text& directory) {
  remove();
  const Text name = tempFileName(env_, directory);
  if (name.empty()) return kErrNoName;
  if (bindFile(file_, name) != 0) return kErrNoName;
  const uint16_t error = createFile(env_, file_, 1);
  if (error != 0) return error;
  name_ = name;
  size_ = 0;
  return 0;
}

uint16_t JamSpillFile::write(const void* bytes, uint16_t count) {
  if (!file_.isOpen()) return kErrNotOpen;
  const uint16_t error = writeBytesAt(file_, size_, bytes, count);
  // A failed write leaves size_ alone, so the next one starts at the same offset: 100 bytes
  // stored, 50 failed, and the retry goes to 100 again.
  if (error == 0) size_ += count;
  return error;
}

uint16_t JamSpillFile::readBack(int32_t offset, void* buffer, uint16_t count, uint16_t& got) {
  got = 0;
  if (!file_.isOpen()) return kErrNotOpen;
  return readBytesAt(file_, offset, buffer, count, got);
}

uint16_t JamSpillFile::remove() {
  if (!file_.isOpen()) return 0;
  uint16_t error = closeFile(file_);
  // Deletion is tried even after a failed close, whose error is then the one returned.
  const uint16_t deleted = deleteFile(env_, name_);
  if (error == 0) error = deleted;
  name_.clear();
  size_ = 0;
  return error;
}

}  // namespace norvask::jam
