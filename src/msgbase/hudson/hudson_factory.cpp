#include "msgbase/hudson/hudson_factory.h"

#include "msgbase/hudson/hudson_message_base.h"
#include "util/text_utils.h"

namespace norvask {

namespace {

// The path text the base reads: the board in three digits, then the
// directory. A board of more digits becomes 0, which the base refuses,
// rather than a cut number naming another board.
Text boardPath(uint16_t board, const Text& directory) {
  return padLeft(longToText(board > 999 ? 0 : board), '0', 3) + directory;
}

}  // namespace

std::unique_ptr<MessageBase> makeHudsonBase(platform::Env& env, uint16_t board,
                                            const Text& directory) {
  auto base = std::make_unique<HudsonMessageBase>(env);
  base->setPath(boardPath(board, directory));
  return base;
}

uint16_t createEmptyHudsonBase(platform::Env& env, const Text& directory) {
  HudsonMessageBase base(env);
  base.setPath(boardPath(hudson::kFirstBoard, directory));
  if (base.exists()) return kHudsonBaseExists;
  return base.create(100, 100);
}

}  // namespace norvask
