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
  switch (base.checkFiles()) {
    case HudsonMessageBase::FilesState::kMissing:
      return base.create(100, 100);
    case HudsonMessageBase::FilesState::kUnfinished: {
      // Opening finishes what a stopped creation left, keeping whole counters.
      const uint16_t status = base.open();
      const uint16_t closed = base.close();
      return status != 0 ? status : closed;
    }
    case HudsonMessageBase::FilesState::kSound:
    case HudsonMessageBase::FilesState::kDamaged:
      break;
  }
  return kHudsonBaseExists;
}

}  // namespace norvask
