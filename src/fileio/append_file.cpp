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
  fileServices().lastFileError = createFile(file, 1);
  return fileServices().lastFileError == 0;
}

}  // namespace norvask
