/*
 * Each transfer checks its offset, seeks and only then reads, writes or truncates, stopping at the
 * first error, so none depends on where an earlier call left the file position.
 */
#include "msgbase/jam/jam_file_io.h"

#include <cstdint>

namespace norvask::jam {

namespace {

bool inRange(int64_t offset) { return offset >= 0 && offset <= INT32_MAX; }

}  // namespace

uint16_t readBytesAt(DosFile& file, int64_t offset, void* buffer, uint16_t count, uint16_t& got) {
  got = 0;
  if (!inRange(offset)) return kErrOffsetRange;
  const uint16_t error = seekFile(file, static_cast<int32_t>(offset));
  if (error != 0) return error;
  return readRetry(file, buffer, count, got);
}

uint16_t writeBytesAt(DosFile& file, int64_t offset, const void* buffer, uint16_t count) {
  // The end is checked too: 10 bytes at 2147483640 would end at 2147483650, past 2147483647, and
  // are refused before the seek.
  if (!inRange(offset) || offset + count > INT32_MAX) return kErrOffsetRange;
  const uint16_t error = seekFile(file, static_cast<int32_t>(offset));
  if (error != 0) return error;
  if (count == 0) return 0;
  return writeRetry(file, buffer, count);
}

uint16_t sizeInBytes(DosFile& file, int32_t& size) { return fileLength(file, size); }

uint16_t cutAt(DosFile& file, int64_t size) {
  if (!inRange(size)) return kErrOffsetRange;
  const uint16_t error = seekFile(file, static_cast<int32_t>(size));
  // The cut falls at the file position, so the seek must succeed first.
  return error != 0 ? error : truncateFile(file);
}

}  // namespace norvask::jam
