// A random-access byte file seen through one in-memory window.
//
// The *.MSG base reads and writes message headers and text in small pieces;
// BufferedFile turns them into few transfers of a whole window, while the
// caller may still jump to any byte, overwrite bytes inside the file and
// append at its end. All file I/O goes through the retrying operations of
// dos_file.h.
//
// The window is the byte range bufferStart .. bufferStart + bufferSize - 1;
// its valid part bufferStart .. bufferStart + bufferValid - 1 holds the
// file's bytes (or bytes written beyond its end). The operations keep
// bufferStart <= pos <= bufferStart + bufferValid <= bufferStart +
// bufferSize. endMark is the size of the file's data as far as the object
// knows it: the size at open, raised when a flush writes past it.
//
// The file changes only when the window is flushed: when it moves away from
// modified bytes, at closeFile, or by flushBuffer. fileSize is the size on
// disk, that is of the flushed data only.
//
// Two guards beyond the plain window rules:
//  - no byte that exists in the file is taken into the valid part without
//    being loaded: a position beyond the valid part but inside the window
//    and past endMark extends the valid part only when the valid part
//    already reaches endMark; otherwise the window is loaded first;
//  - a read or write whose refill brings nothing although pos is below
//    endMark (the file was shortened by another program) ends there, and
//    reports false.
#pragma once

#include <cstdint>
#include <memory>

#include "fileio/dos_file.h"
#include "util/text.h"

namespace norvask {

class BufferedFile {
 public:
  // Obtains the buffer of `bufferSize` bytes (0 is taken as 1); throws
  // std::bad_alloc when it cannot be obtained. Closed, empty window.
  explicit BufferedFile(uint16_t bufferSize);
  // Closes an open file with closeFile (its result is ignored).
  ~BufferedFile();
  BufferedFile(const BufferedFile&) = delete;
  BufferedFile& operator=(const BufferedFile&) = delete;

  // Opens the name under the DOS open mode, creating it
  // empty first when it does not exist. An open object is closed first
  // (flushing); when that close or the creation fails, false and nothing
  // changes. Afterwards pos, the window and dirty are reset and endMark is
  // the file size (0 when the open failed).
  bool openFile(platform::Env& env, const Text& name, uint8_t mode);
  // openFile for a file that must exist already: nothing is created. False
  // when it cannot be opened; error() tells why (2: no such file).
  bool openExistingFile(platform::Env& env, const Text& name, uint8_t mode);
  // openExistingFile for reading only (nothing is created), with the window
  // loaded from the file's start by the open itself (openForReadingRetry):
  // a file that fits the window costs the open, one read and the close.
  bool openForReading(platform::Env& env, const Text& name);
  // Whether the file is open for writing.
  bool writable() const { return isOpen_ && file_.handle().writable(); }
  // A file opened for reading opened again, under `mode`, for writing too:
  // the window, pos and endMark stay as they are, the Env is the first
  // open's. True when the file is writable afterwards; on failure it stays
  // open for reading.
  bool reopenForWriting(uint8_t mode);
  // Flushes modified bytes and closes. When the flush fails the file stays
  // open and false is returned, so that the caller may try again. A write
  // that failed earlier (a window written out as it moved on, on a full
  // disk) is remembered until the close, which then closes the file and
  // answers false with error() telling why: bytes are missing.
  bool closeFile();
  // Closes without writing what the window holds (a file that is thrown
  // away); its error is not looked at.
  void abandon();
  // The error of the first write that failed since the open, 0 for none.
  uint16_t writeError() const { return writeError_; }
  // Why the object's last open, window write or close failed: each open and
  // window write sets it (0 when it succeeded), a close that fails too.
  uint16_t error() const { return error_; }
  // Reads up to `count` bytes at pos into `destination`; `transferred`
  // tells how many arrived. Reading at or past the end gives true with
  // fewer bytes.
  bool readBlock(void* destination, uint16_t count, uint16_t& transferred);
  // Writes `count` bytes at pos, overwriting inside the data and appending
  // at or past endMark.
  bool writeBlock(const void* source, uint16_t count);
  // Moves pos; moves (and flushes) the window when p lies outside it. A
  // failed flush gives false, and the window has moved all the same (the
  // unwritten bytes are dropped, dirty stays set).
  bool setPos(int32_t p);
  // A look at `count` bytes at p without copying them: when the window
  // holds them after positioning at p (and loading the window as readBlock
  // would), true and `data` points at them in the window; they stay valid
  // until the next operation. False when fewer are at hand (the end of the
  // file or of the window), and the caller reads them with readBlock.
  // pos is p afterwards.
  bool peek(int32_t p, uint16_t count, const uint8_t*& data) {
    // Bytes already in the valid part are answered here, as setPos would.
    if (isOpen_ && count > 0 && p >= bufferStart_ &&
        static_cast<int64_t>(p) + count <= static_cast<int64_t>(bufferStart_) + bufferValid_) {
      pos_ = p;
      data = buffer_.get() + (p - bufferStart_);
      return true;
    }
    return peekAfterLoading(p, count, data);
  }
  // peek for a reader that goes forward: bytes that begin in an unmodified
  // window but run on past it are brought in by sliding the window (the
  // bytes from p on move to its front and only those after them are read),
  // so that no byte of the file is read twice.
  bool peekForward(int32_t p, uint16_t count, const uint8_t*& data) {
    if (isOpen_ && count > 0 && p >= bufferStart_ &&
        static_cast<int64_t>(p) + count <= static_cast<int64_t>(bufferStart_) + bufferValid_) {
      pos_ = p;
      data = buffer_.get() + (p - bufferStart_);
      return true;
    }
    return slideAndPeek(p, count, data);
  }
  bool flushBuffer();
  bool fillBuffer();
  // Size of the file on disk; 0 when not open.
  int32_t fileSize();
  int32_t getPos();

  // Read-only views of the state, for tests and diagnostics.
  bool isOpen() const { return isOpen_; }
  bool dirty() const { return dirty_; }
  int32_t bufferStart() const { return bufferStart_; }
  uint32_t bufferSize() const { return bufferSize_; }
  uint16_t bufferValid() const { return bufferValid_; }
  int32_t endMark() const { return endMark_; }
  const DosFile& file() const { return file_; }

 private:
  bool peekAfterLoading(int32_t p, uint16_t count, const uint8_t*& data);
  bool slideAndPeek(int32_t p, uint16_t count, const uint8_t*& data);

  DosFile file_;
  std::unique_ptr<uint8_t[]> buffer_;
  int32_t bufferStart_ = 0;
  uint32_t bufferSize_ = 0;
  uint16_t bufferValid_ = 0;
  int32_t endMark_ = 0;
  bool dirty_ = false;
  uint16_t writeError_ = 0;  // of a window given up unwritten
  uint16_t error_ = 0;       // see error()
  void noteLostWrite();
  bool isOpen_ = false;
  int32_t pos_ = 0;
};

}  // namespace norvask
