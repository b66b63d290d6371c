// Where the text of a long new message waits until it is stored.
//
// A composition holds up to 4000 text bytes in memory; the bytes beyond
// them are spilled here, and writeMessage reads them back into the .JDT
// file. The file is made under an unused name in the base's own directory
// when the first bytes arrive and is removed when the message is stored or
// the composition is abandoned; the destructor removes it too.
#pragma once

#include <cstdint>

#include "fileio/dos_file.h"
#include "platform/env.h"
#include "util/text.h"

namespace norvask::jam {

class JamSpillFile {
 public:
  // Error when no unused name could be had in the directory.
  static constexpr uint16_t kErrNoName = 3;

  // The file is made and removed in the Env, which must outlive the object.
  explicit JamSpillFile(platform::Env& env) : env_(env) {}
  ~JamSpillFile();
  JamSpillFile(const JamSpillFile&) = delete;
  JamSpillFile& operator=(const JamSpillFile&) = delete;

  // Makes a new empty file in the directory ("" is the current one); one that
  // was open is removed first. The error number.
  uint16_t create(const Text& directory);
  bool active() const { return file_.isOpen(); }
  // Bytes written so far.
  int32_t size() const { return size_; }
  // Appends the bytes; the error number (size() counts only what arrived).
  uint16_t write(const void* bytes, uint16_t count);
  // Reads up to `count` bytes from `offset` back; `got` tells how many.
  uint16_t readBack(int32_t offset, void* buffer, uint16_t count, uint16_t& got);
  // Closes and deletes the file; nothing when none is open. The first error
  // number of the two steps.
  uint16_t remove();
  const Text& name() const { return name_; }

 private:
  platform::Env& env_;
  DosFile file_;
  Text name_;
  int32_t size_ = 0;
};

}  // namespace norvask::jam
