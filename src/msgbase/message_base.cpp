#include "msgbase/message_base.h"

#include <cstdint>

namespace norvask {

// No caller locks a base that keeps this body; there is nothing to lock, so
// the lock counts as held.
bool MessageBase::lock() { return true; }
bool MessageBase::unlock() { return true; }

void MessageBase::writeKludge(const Text& text) { writeLine(text); }

int32_t MessageBase::bodyRoomLeft() { return INT32_MAX; }

Text MessageBase::readLineSkipKludges(uint16_t width) {
  Text line = readLine(width);
  while (!line.empty() && line[0] == kKludgeMark && !endOfText()) {
    line = readLine(width);
  }
  return line;
}

int32_t MessageBase::replyNext() { return 0; }
void MessageBase::setReplyNext(int32_t) {}
void MessageBase::setEchoed(bool) {}
int32_t MessageBase::displayNumber() { return msgNumber(); }

int32_t MessageBase::highestActive() {
  seekFirst(highestMsgNumber());
  if (!seekFound()) seekPrior();
  return seekFound() ? msgNumber() : 0;
}

}  // namespace norvask
