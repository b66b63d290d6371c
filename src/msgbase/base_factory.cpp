/*
 * Turns a base type and location into calls on the matching format folder, through switches on the
 * type that share no state between calls. Opening runs in steps: makeMessageBase builds the
 * format's object, openMessageBase opens it as the access asks, and a failure is kept as status
 * and path explanation in OpenedBase, which statusText later puts into words. Creating, finishing
 * and probing skip that object and go straight to the format's own functions. Pass-through and
 * values outside the enum drop out of the switches to a fallback answer at the end.
 */
#include "msgbase/base_factory.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fileio/file_helpers.h"
#include "msgbase/fido/fido_factory.h"
#include "msgbase/fido/fido_message_base.h"
#include "msgbase/fido/fido_names.h"
#include "msgbase/hudson/hudson_factory.h"
#include "msgbase/hudson/hudson_message_base.h"
#include "msgbase/hudson/hudson_names.h"
#include "msgbase/jam/jam_factory.h"
#include "msgbase/jam/jam_message_base.h"
#include "msgbase/jam/jam_names.h"
#include "platform/dos_error.h"
#include "util/text_utils.h"

namespace norvask {

Text locationText(const BaseLocation& location) {
  // Pass-through and unknown types also answer with their path; board and directory count for
  // Hudson alone.
  if (location.type != BaseType::kHudson) return location.path;
  const Text board("board " + std::to_string(location.board));
  return location.directory.empty() ? board : board + Text(" in ") + location.directory;
}

Text locationPath(const BaseLocation& location) {
  // A directory is asked for with its separator, so that a file of that name
  // is explained as a file and not as a missing directory.
  const Text& path = location.type == BaseType::kHudson ? location.directory : location.path;
  // A JAM location ends in a base name, not a directory, so a separator would ask for something
  // else. An empty path stays empty, since a lone backslash would name the root directory.
  if (location.type == BaseType::kJam || path.empty()) return path;
  return withBackslash(path);
}

std::unique_ptr<MessageBase> makeMessageBase(platform::Env& env, const BaseLocation& location,
                                             uint16_t defaultZone) {
  switch (location.type) {
    case BaseType::kFido:
      return makeFidoBase(env, location.path, defaultZone);
    case BaseType::kJam:
      return makeJamBase(env, location.path);
    case BaseType::kHudson:
      return makeHudsonBase(env, location.board, location.directory);
    case BaseType::kPassthru:
      // Breaking out, rather than having a default label, gives a type number cast from a record
      // the same null as pass-through, and lets a compiler that checks enum switches point out a
      // newly added type.
      break;
  }
  return nullptr;
}

namespace {

// The meaning of one of the format's own statuses; empty for the numbers
// that are DOS errors of the file layer. The numbers below 100 a format
// shares with DOS keep the DOS word (JAM's and Hudson's 5 when the base lock
// cannot be had is access denied; Hudson's 80 is a file that exists), except
// 1, which the file layer never answers (a lock refused as unsupported
// counts as granted).
std::string_view formatStatusWords(BaseType type, uint16_t status) {
  // The type is chosen first because a status has a meaning only within its format. Each format's
  // switch returns on every path, so its unknown numbers never reach the last line of the
  // function.
  switch (type) {
    case BaseType::kJam:
      switch (status) {
        case JamMessageBase::kCreateNoMemory:
          return "no memory for the header info of a new JAM base";
        case JamMessageBase::kShortHeaderInfo:
          return "the .JHR is shorter than its 1024-byte header info";
        case JamMessageBase::kDamagedHeader:
          return "a message header in the .JHR is damaged";
        case kJamLeftoversNotEmpty:
          return "the .JHR is missing or short while another file of the JAM base holds bytes";
        case JamMessageBase::kNotComposing:
          return "no new message was started";
        case JamMessageBase::kBaseFull:
          return "the JAM base is full (an offset or number would pass 2^31 - 1)";
        default:
          return {};
      }
    case BaseType::kHudson:
      switch (status) {
        case HudsonMessageBase::kCreateNoDirectory:  // also kInfoUnreadable
          return "the Hudson directory could not be made or its MSGINFO.BBS not read";
        case HudsonMessageBase::kNoFreeNumber:
          return "the Hudson base has no free message number or record";
        case HudsonMessageBase::kTextFileFull:
          return "the Hudson MSGTXT.BBS is full";
        case HudsonMessageBase::kDamaged:
          return "the files do not form a Hudson base";
        case HudsonMessageBase::kBoardOutOfRange:
          return "the board is not 1 to 200";
        case HudsonMessageBase::kOpenedReadOnly:
          return "the Hudson base is open for reading only";
        default:
          return {};
      }
    case BaseType::kFido:
      switch (status) {
        case FidoMessageBase::kCreateFailed:
          return "the *.MSG directory could not be made";
        case FidoMessageBase::kLoadMissing:
          return "the message file does not exist";
        case FidoMessageBase::kOpenNoDirectory:
          return "the *.MSG directory does not exist";
        case FidoMessageBase::kLoadCannotOpen:
          return "the message file cannot be opened";
        case FidoMessageBase::kComposeNoTempName:
          return "no name for a temporary message file could be had";
        case FidoMessageBase::kComposeCannotOpen:
          return "the temporary message file cannot be opened";
        case FidoMessageBase::kNoFreeNumber:
          return "the *.MSG directory has no free message number (1 to 31999)";
        case FidoMessageBase::kNotComposing:
          return "no new message was started";
        default:
          return {};
      }
    case BaseType::kPassthru:
      break;
  }
  // Reached for pass-through and unknown types only. Their creation answers kFormatNotAvailable,
  // which gets words here; any other number is left to the DOS text.
  return status == kFormatNotAvailable ? "no base can be made of this type" : std::string_view();
}

}  // namespace

std::string baseStatusText(BaseType type, uint16_t status) {
  const std::string_view words = formatStatusWords(type, status);
  // Empty words are the signal that the format does not claim the number.
  if (words.empty()) return platform::dosErrorText(status);
  // For example, pass-through with status 1 gives "no base can be made of this type, status 1".
  return std::string(words) + ", status " + std::to_string(status);
}

// Works from the type and status stored by openMessageBase, so the caller needs no location. Under
// any other problem the status is still 0 and the text would describe no failure.
std::string OpenedBase::statusText() const {
  return "(" + baseStatusText(type, status) + ")" + (why.empty() ? "" : ": " + why);
}

OpenedBase openMessageBase(platform::Env& env, const BaseLocation& location, uint16_t defaultZone,
                           BaseAccess access) {
  OpenedBase opened;
  // Set before the first return, so that every result carries the type its status has to be read
  // with.
  opened.type = location.type;
  std::unique_ptr<MessageBase> base = makeMessageBase(env, location, defaultZone);
  if (!base) {
    opened.problem = OpenProblem::kHoldsNoMessages;
    return opened;
  }
  // Of the formats only Hudson makes a missing base when it opens.
  if (access == BaseAccess::kReadOnlyExisting && location.type == BaseType::kHudson &&
      !base->exists()) {
    // exists() has to be asked before the open, which would itself make the files. The other
    // formats go on to the open, and whatever status it gives is reported below.
    opened.problem = OpenProblem::kNotThereYet;
    return opened;
  }
  // Both read-only accesses open alike; they differ only in the check above.
  opened.status = access == BaseAccess::kReadWrite ? base->open() : base->openReadOnly();
  if (opened.status != 0) {
    opened.problem = OpenProblem::kOpenFailed;
    opened.why = explainPathProblem(env, locationPath(location));
    // The base is still owned by the local pointer, so returning here destroys it and leaves
    // opened.base null.
    return opened;
  }
  opened.base = std::move(base);
  return opened;
}

std::vector<Text> baseFileNames(BaseType type) {
  switch (type) {
    case BaseType::kJam:
      // An empty base name leaves just the extension of each file.
      return {jam::headerFileName(Text()), jam::textFileName(Text()), jam::indexFileName(Text()),
              jam::lastReadFileName(Text())};
    case BaseType::kHudson: {
      std::vector<Text> names;
      for (const std::string_view name :
           {hudson::kInfoFileName, hudson::kIndexFileName, hudson::kNameIndexFileName,
            hudson::kHeaderFileName, hudson::kTextFileName, hudson::kLastReadFileName,
            hudson::kEchoMailListName, hudson::kNetMailListName}) {
        names.emplace_back(name);
      }
      return names;
    }
    case BaseType::kFido:
    case BaseType::kPassthru:
      break;
  }
  return {};
}

std::size_t baseLocationLimit(BaseType type) {
  switch (type) {
    case BaseType::kJam:
      return jam::kBasePathLimit;
    case BaseType::kFido:
      return FidoMessageBase::kBasePathLimit;
    case BaseType::kHudson:
    case BaseType::kPassthru:
      break;
  }
  return Text::kMaxLength;
}

// The empty directory yields the bare file name, by the same naming rule the format uses.
Text fidoMessageFileName(int32_t number) { return fido::messageFileName(Text(), number); }

bool baseNameTaken(platform::Env& env, BaseType type, const Text& basePath) {
  switch (type) {
    case BaseType::kFido:
      return fidoBaseTaken(env, basePath);
    case BaseType::kJam:
      return jamBaseTaken(env, basePath);
    case BaseType::kHudson:
    case BaseType::kPassthru:
      break;
  }
  // For Hudson this means "not asked" rather than "free": createEmptyBase can still answer that a
  // base exists there.
  return false;
}

uint16_t createEmptyBase(platform::Env& env, const BaseLocation& location) {
  switch (location.type) {
    case BaseType::kFido:
      return createEmptyFidoBase(env, location.path);
    case BaseType::kJam:
      return createEmptyJamBase(env, location.path);
    case BaseType::kHudson:
      // The board is not passed on, because the files in the directory serve all boards.
      return createEmptyHudsonBase(env, location.directory);
    case BaseType::kPassthru:
      break;
  }
  return kFormatNotAvailable;
}

uint16_t finishEmptyBase(platform::Env& env, const BaseLocation& location) {
  switch (location.type) {
    case BaseType::kFido:
      // A *.MSG base has no finishing step of its own: creation is run again, which relies on it
      // accepting a directory the stopped run already made.
      return createEmptyFidoBase(env, location.path);
    case BaseType::kJam:
      return finishEmptyJamBase(env, location.path);
    case BaseType::kHudson: {
      const uint16_t status = createEmptyHudsonBase(env, location.directory);
      // A base that already exists is the wanted end state here, though createEmptyBase reports it
      // as a status. Other failures pass through unchanged.
      return status == kHudsonBaseExists ? 0 : status;
    }
    case BaseType::kPassthru:
      break;
  }
  // Not zero, so a type without a base is never taken for a finished one.
  return kFormatNotAvailable;
}

}  // namespace norvask
