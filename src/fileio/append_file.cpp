#include "fileio/append_file.h"

#include "fileio/file_helpers.h"

namespace norvask {

uint16_t openForAppend(platform::Env& env, DosFile& file, const Text& name) {
  if (const uint16_t error = bindFile(file, name); error != 0) return error;
  // A file that exists but cannot be opened (read-only, held by another
  // program) is not created anew: that would empty it.
  if (canOpenFile(env, name, kOpenReadWriteDenyNone) || fileExists(env, name)) {
    if (const uint16_t error = openRetry(env, file, kOpenReadWriteDenyNone, 1); error != 0)
      return error;
    int32_t length = 0;
    uint16_t error = fileLength(file, length);
    if (error == 0) error = seekFile(file, length);
    if (error != 0) closeFile(file);
    return error;
  }
  // Made without emptying: another program may make it at the same moment.
  return openCreating(env, file, 1);
}

namespace {

// Taking the end and writing there is one step for every program that
// appends through this function: the byte far past any text file's data is
// locked meanwhile (two runs writing their log at once would otherwise both
// write at the end they saw).
constexpr uint32_t kAppendLockOffset = 0x7FFFFFFD;

uint16_t appendAtEnd(DosFile& file, const void* data, uint16_t count) {
  int32_t length = 0;
  if (const uint16_t error = fileLength(file, length); error != 0) return error;
  if (const uint16_t error = seekFile(file, length); error != 0) return error;
  const uint16_t error = writeRetry(file, data, count);
  if (error != 0 && seekTo(file, length)) (void)truncateFile(file);
  return error;
}

}  // namespace

uint16_t appendBlock(DosFile& file, const void* data, uint16_t count) {
  // Without the lock (another program holds it past every retry, or the
  // file system has none) the line is still written.
  RangeLock lock(file, kAppendLockOffset, 1);
  return appendAtEnd(file, data, count);
}

}  // namespace norvask
