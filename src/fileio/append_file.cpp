#include "fileio/append_file.h"

#include "fileio/file_helpers.h"

namespace norvask {

bool openForAppend(DosFile& file, const Text& name) {
  if (!bindFile(file, name)) return false;
  fileServices().openMode = kOpenReadWriteDenyNone;
  // A file that exists but cannot be opened (read-only, held by another
  // program) is not created anew: that would empty it.
  if (canOpenFile(name) || fileExists(name)) {
    if (!openRetry(file, 1)) return false;
    int32_t length = 0;
    if (fileLength(file, length) != 0 || !seekTo(file, length)) {
      closeFile(file);
      return false;
    }
    return true;
  }
  // Made without emptying: another program may make it at the same moment.
  fileServices().lastFileError = openCreating(file, 1);
  return fileServices().lastFileError == 0;
}

namespace {

// Taking the end and writing there is one step for every program that
// appends through this function: the byte far past any text file's data is
// locked meanwhile (two runs writing their log at once would otherwise both
// write at the end they saw).
constexpr uint32_t kAppendLockOffset = 0x7FFFFFFD;

bool appendAtEnd(DosFile& file, const void* data, uint16_t count) {
  int32_t length = 0;
  if (const uint16_t error = fileLength(file, length); error != 0) {
    fileServices().lastFileError = error;
    return false;
  }
  if (!seekTo(file, length)) return false;
  if (writeRetry(file, data, count)) return true;
  const uint16_t error = fileServices().lastFileError;
  if (seekTo(file, length)) (void)truncateFile(file);
  fileServices().lastFileError = error;
  return false;
}

}  // namespace

bool appendBlock(DosFile& file, const void* data, uint16_t count) {
  // Without the lock (another program holds it past every retry, or the
  // file system has none) the line is still written.
  RangeLock lock(file, kAppendLockOffset, 1);
  return appendAtEnd(file, data, count);
}

}  // namespace norvask
