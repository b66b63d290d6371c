/*
 * Locks the range before rereading the counters and writes them back before unlocking, so that
 * programs honouring the lock cannot change them in between.
 */
#include "msgbase/base_lock.h"

namespace norvask {

bool BaseLock::take() {
  if (lockRegion(file_, offset_, length_) != 0) return false;
  if (!counters_.reread()) {
    (void)unlockRegion(file_, offset_, length_);
    return false;
  }
  held_ = true;
  return true;
}

BaseLock::Released BaseLock::release(bool writeCounters) {
  Released result;
  if (writeCounters) result.written = counters_.writeBack();
  result.unlocked = unlockRegion(file_, offset_, length_) == 0;
  held_ = false;
  return result;
}

}  // namespace norvask
