// Making, opening, probing and creating the message base of an area, for
// every base type in one place: callers above the message bases name a type
// and a location and never a format's file names, extensions or locks (what
// they show of a name, such as a new netmail message's file, the factory
// answers). The layers above msgbase see only this folder's own headers,
// not the formats' folders.
//
// Each format folder offers one factory entry (fido/fido_factory.h, and the
// JAM and Hudson folders likewise); the functions here pick the entry by the
// base type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "msgbase/base_type.h"
#include "msgbase/message_base.h"
#include "platform/env.h"
#include "util/text.h"

namespace norvask {

// Where the base of an area lives, as its area record and GEcho's setup
// tell it.
struct BaseLocation {
  BaseType type = BaseType::kPassthru;
  // *.MSG: the directory; JAM: the path and base name without extension.
  Text path;
  // Hudson: the board, and the directory that holds the base's files.
  uint16_t board = 0;
  Text directory;
};

// The location as one text, for diagnostics: the path; for Hudson
// "board 5 in C:\MAIL\HUDSON" ("board 5" when the directory is empty).
Text locationText(const BaseLocation& location);

// The path on disk a location stands for, as a failed open is explained
// by: the directory of a Hudson or *.MSG base with a '\' added, else the
// path.
Text locationPath(const BaseLocation& location);

// A new base at the location, its path set, not opened; it opens its files
// in the Env, which must outlive it. A *.MSG base takes `defaultZone` for
// the addresses it reads without a zone. Null for a pass-through area, an
// unknown type, or a format this build does not carry.
std::unique_ptr<MessageBase> makeMessageBase(platform::Env& env, const BaseLocation& location,
                                             uint16_t defaultZone);

// How openMessageBase opens a base.
enum class BaseAccess : uint8_t {
  // open(): walking and writing.
  kReadWrite,
  // openReadOnly(): walking and reading only.
  kReadOnly,
  // openReadOnly() of a base that is there: a missing base that opening
  // would make empty (Hudson) is left unmade (a run that makes nothing).
  kReadOnlyExisting,
};

// Why openMessageBase gave no base.
enum class OpenProblem : uint8_t {
  kNone,
  // A pass-through area or an unknown type: its area has no base.
  kHoldsNoMessages,
  // kReadOnlyExisting of a missing base that opening would make.
  kNotThereYet,
  // The format's open failed; `status` and `why` tell more.
  kOpenFailed,
};

// A status of a base of the type in words, with its number: one of the
// format's own numbers by its meaning ("the files do not form a Hudson base,
// status 5000"), any other as the DOS error of the file layer it is ("access
// denied, DOS error 5"). Messages put it in parentheses behind what failed.
std::string baseStatusText(BaseType type, uint16_t status);

// The opened base, or why there is none.
struct OpenedBase {
  std::unique_ptr<MessageBase> base;  // null unless problem is kNone
  OpenProblem problem = OpenProblem::kNone;
  BaseType type = BaseType::kPassthru;  // the location's type
  // kOpenFailed: the open's status, and why the location's path does not
  // resolve (empty when it resolves).
  uint16_t status = 0;
  std::string why;

  // kOpenFailed: the status in words in parentheses ("(the files do not form
  // a Hudson base, status 5000)"), followed by ": " and `why` when there is
  // one.
  std::string statusText() const;
};

// Makes the base at the location (as makeMessageBase) and opens it as
// `access` asks.
OpenedBase openMessageBase(platform::Env& env, const BaseLocation& location, uint16_t defaultZone,
                           BaseAccess access);

// The files a base of the type is made of, named beside its location: for
// JAM the extensions that follow the base name (".JHR", ".JDT", ".JDX",
// ".JLR"); for Hudson the names in its directory, the five of the base and
// LASTREAD.BBS, ECHOMAIL.BBS and NETMAIL.BBS, which programs using the base
// make when they first write them. Empty for *.MSG (a file per message) and
// the types without a base.
std::vector<Text> baseFileNames(BaseType type);

// The longest location a base of the type keeps (a JAM path and base name,
// a *.MSG directory): the format cuts a longer one, which would put the base
// somewhere else. Text::kMaxLength for the types whose format sets no limit
// of its own (a Hudson directory too long for its file names is refused by
// the base).
std::size_t baseLocationLimit(BaseType type);

// The name a *.MSG base gives the file of its message of the number,
// without the directory ("17.MSG").
Text fidoMessageFileName(int32_t number);

// True when a base of the type already stands at the path on disk (a *.MSG
// directory, a JAM base name). False for the types whose bases have no name
// of their own (pass-through, Hudson) and for unknown types.
bool baseNameTaken(platform::Env& env, BaseType type, const Text& basePath);

// Creates an empty base at the location: the base's status, 0 on success;
// kFormatNotAvailable for a type this build cannot create.
inline constexpr uint16_t kFormatNotAvailable = 1;
uint16_t createEmptyBase(platform::Env& env, const BaseLocation& location);

// Makes whole the empty base a stopped run of this program began at the
// location (its record of pending work names the location as its own): a
// base already whole is left as it is, what the stopped creation left is
// completed. 0 when the base is whole afterwards, else the status.
uint16_t finishEmptyBase(platform::Env& env, const BaseLocation& location);

}  // namespace norvask
