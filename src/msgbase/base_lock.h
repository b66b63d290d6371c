// The lock a JAM or Hudson base takes around an update: a byte range of one
// of its files, the range other programs of the format take, and the
// counters it guards (JAM's header info, Hudson's MSGINFO.BBS). Taking it
// re-reads the counters, so that the update starts from what other programs
// left; releasing it writes them back (when asked) and gives the range back.
//
//   BaseLock lock(file, offset, length, counters);
//   if (!lock.take()) return ...;        // range taken, counters re-read
//   ... change the counters ...
//   lock.release(true);                  // written back, range given back
//
// A lock held across calls (the base's lock() and unlock()) lives in the
// base; an update that takes it for its own length holds a LockScope, which
// gives the lock back on every path out.
#pragma once

#include <cstdint>

#include "fileio/dos_file.h"
#include "msgbase/message_base.h"

namespace norvask {

class BaseLock {
 public:
  // What the lock guards, read and written by the format.
  class Counters {
   public:
    // True when the counters were read and decoded.
    virtual bool reread() = 0;
    // True when the counters were written.
    virtual bool writeBack() = 0;

   protected:
    ~Counters() = default;
  };

  // What release did: whether the counters were written (true when not
  // asked to) and whether the range was given back.
  struct Released {
    bool written = true;
    bool unlocked = false;
  };

  // The file and the counters must outlive the lock.
  BaseLock(DosFile& file, uint32_t offset, uint32_t length, Counters& counters)
      : file_(file), offset_(offset), length_(length), counters_(counters) {}
  BaseLock(const BaseLock&) = delete;
  BaseLock& operator=(const BaseLock&) = delete;

  // Takes the range, then re-reads the counters; counters that cannot be
  // read cannot be kept right, so the range is then given back. True when
  // held afterwards. REQUIRES: not held.
  bool take();
  // Writes the counters back when asked (a failed write does not keep the
  // range), then gives the range back. REQUIRES: held.
  Released release(bool writeCounters);
  // The range went with the file (closed while held): no longer held, with
  // no call.
  void forget() { held_ = false; }
  bool held() const { return held_; }

 private:
  DosFile& file_;
  uint32_t offset_;
  uint32_t length_;
  Counters& counters_;
  bool held_ = false;
};

// Holds the base's lock (MessageBase::lock) for one update and gives it back
// (MessageBase::unlock) when the scope is left, on every path.
class LockScope {
 public:
  explicit LockScope(MessageBase& base) : base_(base), held_(base.lock()) {}
  ~LockScope() {
    if (held_) (void)base_.unlock();
  }
  LockScope(const LockScope&) = delete;
  LockScope& operator=(const LockScope&) = delete;

  bool held() const { return held_; }

 private:
  MessageBase& base_;
  bool held_;
};

}  // namespace norvask
