/*
 * Exercises the reading side of a MessageBase and discards the values, so a run ends in a plain
 * return or in boundBroken. Three loops run in turn over one open base: forwards with the text of
 * each message, backwards, and by addressee. They share the base's current position, so each
 * begins with its own seek or search.
 */
#include "base_walk.h"

#include <cstdint>

#include "fuzz_support.h"
#include "util/text.h"

namespace norvask::fuzz {
namespace {

void readText(MessageBase& base, uint16_t width, std::size_t bound) {
  base.startText();
  std::size_t lines = 0;
  while (!base.endOfText()) {
    const Text line = base.readLine(width);
    (void)base.wasWrapped();
    if (line.length() > width) boundBroken("a line longer than its width");
    if (++lines > bound) boundBroken("a text that never ends");
  }
}

}  // namespace

void walkBase(MessageBase& base, std::size_t bytes) {
  if (base.openReadOnly() != 0) return;
  // Also the line limit handed to readText. An input of 100 bytes allows 216 messages or lines,
  // and an empty one still 16.
  const std::size_t bound = 2 * bytes + 16;
  (void)base.highestMsgNumber();
  (void)base.activeCount();
  (void)base.lastRead(0);
  std::size_t messages = 0;
  base.seekFirst(1);
  while (base.seekFound()) {
    if (++messages > bound) boundBroken("a walk that never ends");
    base.readHeader();
    (void)base.msgNumber();
    (void)base.isDeleted();
    (void)base.fromName();
    (void)base.toName();
    (void)base.subject();
    (void)base.dateText();
    (void)base.timeText();
    (void)base.origAddress();
    (void)base.destAddress();
    (void)base.isPrivate();
    (void)base.isReceived();
    (void)base.replyTo();
    (void)base.replyFirst();
    (void)base.mailType();
    readText(base, static_cast<uint16_t>(Text::kMaxLength), bound);
    readText(base, 30, bound);
    // Width 1 allows one character a line at most, so this pass puts the line limit under the most
    // strain.
    readText(base, 1, bound);
    // Addresses asked after the text was read.
    (void)base.origAddress();
    (void)base.destAddress();
    base.startText();
    for (int i = 0; i < 4 && !base.endOfText(); ++i) (void)base.readLineSkipKludges(79);
    (void)base.readChar();
    // A position in the text taken and set again.
    const int32_t at = base.textPosition();
    (void)base.readLine(79);
    base.setTextPosition(at);
    (void)base.readLine(79);
    base.seekNext();
  }
  // The walk backwards from the highest message.
  messages = 0;
  base.seekFirst(base.highestMsgNumber());
  while (base.seekFound()) {
    if (++messages > bound) boundBroken("a walk backwards that never ends");
    // Taken before the header is read and put back before the step, so seekPrior starts from this
    // message whatever the calls between did to the position.
    const int32_t position = base.position();
    base.readHeader();
    (void)base.cost();
    (void)base.isLocal();
    (void)base.isEchoed();
    base.setPosition(position);
    base.seekPrior();
  }
  std::size_t found = 0;
  base.findAddressed("All", "Sysop");
  while (base.addressedFound()) {
    if (++found > bound) boundBroken("a search that never ends");
    base.readHeader();
    base.findNextAddressed();
  }
  (void)base.close();
}

}  // namespace norvask::fuzz
