// The settings and the last error of the file services, as DOS kept them
// once per process, here once per run: main builds the one real set of a
// run (a FileLayer), a test builds its own. Constructing a FileServices
// installs it, destroying it puts back the one before; the functions of
// dos_file.h and file_helpers.h use the one installed at the time.
//
// openMode keeps the DOS rule: it is set before each open of an existing
// file and never restored, so whoever opens says how.
#pragma once

#include <cstdint>

#include "platform/file_system.h"
#include "platform/system_calls.h"

namespace norvask {

class FileServices {
 public:
  FileServices();
  ~FileServices();
  FileServices(const FileServices&) = delete;
  FileServices& operator=(const FileServices&) = delete;

  // Access and sharing used by the next open of an existing file.
  // Initially 2 (read and write).
  uint8_t openMode = 2;
  // Tries of a retried open, read, write or lock.
  uint16_t fileRetries = 150;
  // Pause after each lock try that met a lock violation, in milliseconds.
  uint16_t lockWaitMs = 100;
  // Error number of the last retried open, read or write (and of bindFile).
  uint16_t lastFileError = 0;
  // 0 none (plain DOS, Windows, Linux), 1 OS/2, 2 DESQview, 3 DoubleDOS.
  uint8_t multitaskerKind = 0;

 private:
  FileServices* previous_;
};

// The file services installed now. REQUIRES: one is installed.
FileServices& fileServices();

// Everything the file layer of one run keeps: the DOS file system over a
// seam to the kernel, and the file services' settings. Both are installed
// for the object's lifetime.
class FileLayer {
 public:
  explicit FileLayer(platform::SystemCalls& calls) : fileSystem(calls) {}

  platform::FileSystem fileSystem;
  FileServices services;
};

}  // namespace norvask
