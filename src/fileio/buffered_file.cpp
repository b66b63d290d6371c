#include "fileio/buffered_file.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "fileio/file_helpers.h"
#include "platform/dos_error.h"

namespace norvask {

namespace {

// Positions are signed 32-bit; sums are formed in 64 bits so that a
// position near the top cannot wrap.
bool fitsPosition(int64_t p) { return p >= 0 && p <= INT32_MAX; }

}  // namespace

BufferedFile::BufferedFile(uint16_t bufferSize)
    : buffer_(std::make_unique<uint8_t[]>(bufferSize == 0 ? 1 : bufferSize)),
      bufferSize_(bufferSize == 0 ? 1 : bufferSize) {}

BufferedFile::~BufferedFile() {
  if (isOpen_) (void)BufferedFile::closeFile();
}

bool BufferedFile::openFile(platform::Env& env, const Text& name, uint8_t mode) {
  if (isOpen_ && !closeFile()) return false;
  if (!fileExists(env, name) && writeFile(env, name, nullptr, 0) != 0) return false;
  if (openExistingFile(env, name, mode)) return true;
  // Listed, but removed by another program since: created now after all.
  if (error_ != platform::kDosFileNotFound || writeFile(env, name, nullptr, 0) != 0) return false;
  return openExistingFile(env, name, mode);
}

bool BufferedFile::openExistingFile(platform::Env& env, const Text& name, uint8_t mode) {
  if (isOpen_ && !closeFile()) return false;
  // A name too long to bind leaves the object without one, which opens as
  // no such file (2).
  (void)bindFile(file_, name);
  error_ = openRetry(env, file_, mode, 1);
  isOpen_ = error_ == 0;
  pos_ = 0;
  bufferStart_ = 0;
  bufferValid_ = 0;
  dirty_ = false;
  writeError_ = 0;
  // The size the open saw; asking the system again would tell the same.
  const int64_t size = isOpen_ ? file_.handle().sizeAtOpen() : 0;
  endMark_ = static_cast<int32_t>(std::min<int64_t>(size, INT32_MAX));
  return isOpen_;
}

bool BufferedFile::openForReading(platform::Env& env, const Text& name) {
  if (isOpen_ && !closeFile()) return false;
  uint16_t got = 0;
  (void)bindFile(file_, name);  // as in openExistingFile
  error_ = openForReadingRetry(env, file_, buffer_.get(), static_cast<uint16_t>(bufferSize_), got);
  isOpen_ = error_ == 0;
  pos_ = 0;
  bufferStart_ = 0;
  bufferValid_ = isOpen_ ? got : 0;
  dirty_ = false;
  writeError_ = 0;
  const int64_t size = isOpen_ ? file_.handle().sizeAtOpen() : 0;
  endMark_ = static_cast<int32_t>(std::min<int64_t>(size, INT32_MAX));
  return isOpen_;
}

bool BufferedFile::reopenForWriting(uint8_t mode) {
  if (!isOpen_) return false;
  if (file_.handle().writable()) return true;
  DosFile fresh;
  if (bindFile(fresh, file_.name()) != 0) return false;
  if (openRetry(*file_.env(), fresh, mode, 1) != 0) return false;
  file_ = std::move(fresh);
  return file_.handle().writable();
}

bool BufferedFile::closeFile() {
  if (dirty_ && !flushBuffer()) return false;
  const uint16_t failed = writeError_;
  const uint16_t closed = norvask::closeFile(file_);
  if (failed == 0 && closed != 0) {
    error_ = closed;
    return false;
  }
  isOpen_ = false;
  writeError_ = 0;
  if (failed != 0) {
    error_ = failed;
    return false;
  }
  return true;
}

void BufferedFile::noteLostWrite() {
  // The window's bytes are given up (it moves on, or is loaded again):
  // the file lacks them, which the close must not hide.
  if (writeError_ == 0) {
    writeError_ = error_ != 0 ? error_ : kErrShortWrite;
  }
  dirty_ = false;
}

void BufferedFile::abandon() {
  if (isOpen_) (void)norvask::closeFile(file_);
  isOpen_ = false;
  dirty_ = false;
  bufferValid_ = 0;
  writeError_ = 0;
}

bool BufferedFile::setPos(int32_t p) {
  if (!isOpen_ || p < 0) return false;
  const int64_t start = bufferStart_;
  const int64_t validEnd = start + bufferValid_;
  const int64_t windowLast = start + static_cast<int64_t>(bufferSize_) - 1;
  // 1. Inside the valid part.
  if (p >= start && p < validEnd) {
    pos_ = p;
    return true;
  }
  // 2. Inside the window before its last byte and past the file's data: the
  // valid part grows to p. The bytes it takes in must not be file bytes that
  // were never loaded, so a valid part that stops short of endMark is
  // loaded first.
  if (p >= start && p < windowLast && p >= endMark_) {
    if (validEnd < endMark_ && !fillBuffer()) return false;
    pos_ = p;
    if (p - start > bufferValid_) bufferValid_ = static_cast<uint16_t>(p - start);
    return true;
  }
  // 3. The window moves; its new place is not loaded here.
  bool result = true;
  if (dirty_ && bufferValid_ > 0 && !(result = flushBuffer())) noteLostWrite();
  bufferStart_ = p;
  pos_ = p;
  bufferValid_ = 0;
  return result;
}

bool BufferedFile::readBlock(void* destination, uint16_t count, uint16_t& transferred) {
  transferred = 0;
  if (!isOpen_) return false;
  bool result = setPos(pos_);
  auto* out = static_cast<uint8_t*>(destination);
  uint16_t wanted = count;
  bool idleBefore = false;
  while (transferred < wanted && result) {
    if (bufferValid_ == 0) {
      if (!fillBuffer()) return false;
      // Nothing came although the data go on: the file was shortened by
      // another program. Refilling again would bring nothing either.
      if (bufferValid_ == 0 && pos_ < endMark_) return false;
    }
    int64_t available = static_cast<int64_t>(bufferValid_) - (pos_ - bufferStart_);
    uint16_t n = static_cast<uint16_t>(std::min<int64_t>(wanted - transferred, available));
    if (n == 0 && idleBefore) return false;  // a second pass without progress
    idleBefore = n == 0;
    if (!fitsPosition(static_cast<int64_t>(pos_) + n)) return false;
    std::memcpy(out + transferred, buffer_.get() + (pos_ - bufferStart_), n);
    transferred = static_cast<uint16_t>(transferred + n);
    result = setPos(pos_ + n);
    if (pos_ >= endMark_) wanted = transferred;  // the end of the data
  }
  return result;
}

bool BufferedFile::writeBlock(const void* source, uint16_t count) {
  if (!isOpen_) return false;
  bool result = true;
  const auto* in = static_cast<const uint8_t*>(source);
  uint16_t done = 0;
  bool idleBefore = false;
  while (done < count && result) {
    int64_t n = count - done;
    const int64_t offset = static_cast<int64_t>(pos_) - bufferStart_;
    if (pos_ >= endMark_) {
      // Appending: the valid part grows over the bytes about to be written
      // (pos never lies past the valid end, so no unloaded byte is taken).
      int64_t grown = std::min<int64_t>(offset + n, bufferSize_);
      if (grown > bufferValid_) bufferValid_ = static_cast<uint16_t>(grown);
    }
    n = std::min<int64_t>(n, static_cast<int64_t>(bufferValid_) - offset);
    if (n < 0) n = 0;
    if (!fitsPosition(static_cast<int64_t>(pos_) + n)) return false;
    if (n > 0) {
      std::memcpy(buffer_.get() + offset, in + done, static_cast<size_t>(n));
      done = static_cast<uint16_t>(done + n);
      dirty_ = true;
    }
    result = setPos(static_cast<int32_t>(pos_ + n));
    if (result && bufferValid_ == 0) {
      if (static_cast<uint32_t>(count - done) < bufferSize_) {
        result = fillBuffer();
      } else {
        bufferValid_ = static_cast<uint16_t>(bufferSize_);  // wholly overwritten: not read
      }
    }
    if (n == 0) {
      // A refill that brings nothing inside the data (the file was
      // shortened by another program) would be repeated for ever.
      bool nothingAtPos = static_cast<int64_t>(bufferStart_) + bufferValid_ <= pos_;
      if ((nothingAtPos && pos_ < endMark_) || idleBefore) return false;
    }
    idleBefore = n == 0;
  }
  return result;
}

bool BufferedFile::slideAndPeek(int32_t p, uint16_t count, const uint8_t*& data) {
  data = nullptr;
  if (!isOpen_) return false;
  const int64_t validEnd = static_cast<int64_t>(bufferStart_) + bufferValid_;
  if (dirty_ || p < bufferStart_ || p >= validEnd || validEnd >= endMark_ || count > bufferSize_) {
    return peekAfterLoading(p, count, data);
  }
  // The bytes run on past the window: it slides, keeping what it holds from
  // p on, and reads only what follows.
  const auto kept = static_cast<uint16_t>(validEnd - p);
  std::memmove(buffer_.get(), buffer_.get() + (p - bufferStart_), kept);
  bufferStart_ = p;
  bufferValid_ = kept;
  pos_ = p;
  if (!seekTo(file_, static_cast<int32_t>(validEnd))) return false;
  uint16_t got = 0;
  if (readRetry(file_, buffer_.get() + kept, static_cast<uint16_t>(bufferSize_ - kept), got) == 0) {
    bufferValid_ = static_cast<uint16_t>(kept + got);
  }
  if (bufferValid_ < count) return false;
  data = buffer_.get();
  return true;
}

bool BufferedFile::peekAfterLoading(int32_t p, uint16_t count, const uint8_t*& data) {
  data = nullptr;
  if (!isOpen_ || !setPos(p)) return false;
  if (bufferValid_ == 0 && !fillBuffer()) return false;
  const int64_t available =
      static_cast<int64_t>(bufferValid_) - (static_cast<int64_t>(pos_) - bufferStart_);
  if (available < count || !fitsPosition(static_cast<int64_t>(pos_) + count)) return false;
  data = buffer_.get() + (pos_ - bufferStart_);
  return true;
}

bool BufferedFile::flushBuffer() {
  if (!isOpen_) return false;
  bool ok = seekTo(file_, bufferStart_);
  if (ok && bufferValid_ > 0) {
    error_ = writeRetry(file_, buffer_.get(), bufferValid_);
    ok = error_ == 0;
  }
  // Raised whether or not the write succeeded: the object's view of the
  // data includes what it tried to write.
  int64_t end = static_cast<int64_t>(bufferStart_) + bufferValid_;
  if (end > endMark_) endMark_ = static_cast<int32_t>(std::min<int64_t>(end, INT32_MAX));
  if (ok) dirty_ = false;
  return ok;
}

bool BufferedFile::fillBuffer() {
  if (!isOpen_) return false;
  if (dirty_ && !flushBuffer()) noteLostWrite();
  if (!seekTo(file_, bufferStart_)) return false;
  // No size is asked first: a read at or past the end brings nothing, and
  // a window that reaches the end takes one read.
  uint16_t got = 0;
  bool ok = readRetry(file_, buffer_.get(), static_cast<uint16_t>(bufferSize_), got) == 0;
  bufferValid_ = ok ? got : 0;
  return ok;
}

int32_t BufferedFile::fileSize() {
  if (!isOpen_) return 0;
  int32_t size = 0;
  if (fileLength(file_, size) != 0) return 0;
  return size;
}

int32_t BufferedFile::getPos() { return pos_; }

}  // namespace norvask
