#include "driver/setup_tools.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "driver/program.h"
#include "msgbase/base_factory.h"
#include "msgbase/base_type.h"
#include "platform/console.h"
#include "platform/dos_error.h"
#include "platform/dos_fs.h"
#include "platform/dos_path.h"
#include "run/exit_code.h"
#include "run/run_context.h"
#include "run/tool_config.h"

namespace norvask {
namespace {

void problem(std::FILE* err, const std::string& text) {
  std::fprintf(err, "norvask-setup: %s\n", text.c_str());
}

// An entry of NORVASK_DRIVES that cannot be read is said, as a SCAN says it.
bool drivesReadable(platform::Env& env, std::FILE* err) {
  try {
    checkDriveMap(env);
  } catch (const FatalError& e) {
    problem(err, e.diagnostic());
    return false;
  }
  return true;
}

// A place named on the command line in its full DOS form ("C:\FIDO\ANN",
// or "//srv/x/ann" outside every drive). A host path ("/srv/x") stands for
// its DOS form, not for a path on the current drive. Empty when the place
// lies on a drive that is not mapped.
std::string dosFormOf(platform::Env& env, const std::string& place) {
  const bool hostPath = !place.empty() && place[0] == '/' && (place.size() == 1 || place[1] != '/');
  if (!hostPath) return platform::fullPath(env, place);
  platform::FileSystem& fs = env.fs();
  return platform::fullPath(
      env, platform::dosFormOfHostDirectory(place, fs.driveMap(), fs.physicalMap()));
}

// The DOS form of a directory with its closing separator: '/' in the
// host-root form, as the system writes directories there.
std::string directoryForm(const std::string& dos) {
  if (!dos.empty() && platform::isPathSeparator(dos.back())) return dos;
  return dos + (dos.starts_with("//") ? '/' : '\\');
}

std::string hostPathOf(platform::Env& env, const std::string& dos) {
  const platform::ResolvedPath r = platform::resolvePath(env, dos);
  return r.error == 0 ? r.hostPath : std::string();
}

std::string lastComponent(const std::string& path) {
  const std::vector<std::string> parts = platform::splitDosPath(path).components;
  return parts.empty() ? std::string() : parts.back();
}

// ---- newbase -------------------------------------------------------------------

std::optional<BaseType> baseTypeOf(const std::string& word) {
  static constexpr std::array<std::pair<std::string_view, BaseType>, 5> kNames = {{
      {"JAM", BaseType::kJam},
      {"MSG", BaseType::kFido},
      {"Opus", BaseType::kFido},
      {"Fido", BaseType::kFido},
      {"Hudson", BaseType::kHudson},
  }};
  for (const auto& [name, type] : kNames) {
    if (platform::equalsIgnoreCase(word, name)) return type;
  }
  return std::nullopt;
}

std::string kindOf(BaseType type) {
  return type == BaseType::kFido ? "*.MSG" : std::string(baseTypeName(baseTypeNumber(type)));
}

// Why the location names no base of the type; empty when it does.
std::string badLocation(platform::Env& env, BaseType type, const std::string& location,
                        const std::string& dos) {
  if (location.empty()) return "LOCATION is empty";
  const std::string named = "LOCATION " + location;
  if (platform::hasWildcards(location)) return named + " holds a wildcard";
  if (dos.empty()) return named + ": " + platform::explainPath(env, location);
  const std::string leaf = lastComponent(dos);
  if (type == BaseType::kJam) {
    if (platform::isPathSeparator(location.back()) || leaf.empty() ||
        leaf.find('.') != std::string::npos) {
      return named +
             ": a JAM base is named by its directory and a base name without extension, such as "
             "C:\\FIDO\\ANNOUNCE";
    }
  }
  if (!leaf.empty() && platform::isDosDeviceName(leaf)) return named + " names a DOS device";
  const std::size_t length = platform::isPathSeparator(dos.back()) ? dos.size() - 1 : dos.size();
  if (const std::size_t limit = baseLocationLimit(type); length > limit) {
    return named + " is " + std::to_string(length) + " characters long as " + dos + "; a " +
           kindOf(type) + " base keeps " + std::to_string(limit);
  }
  return std::string();
}

// What of a base stands at the place already: the names as on disk, empty
// when nothing does. A *.MSG base is there when its directory holds
// messages; a directory without them is used as it is.
std::vector<std::string> existingBaseFiles(platform::Env& env, BaseType type,
                                           const std::string& place) {
  std::vector<std::string> found;
  if (type == BaseType::kFido) {
    constexpr uint8_t kFiles =
        platform::kAttrReadOnly | platform::kAttrHidden | platform::kAttrArchive;
    for (const platform::DirEntry& entry : platform::findAll(env, place + "*.MSG", kFiles)) {
      found.push_back(entry.name);
    }
    return found;
  }
  for (const Text& name : baseFileNames(type)) {
    const platform::ResolvedPath r = platform::resolvePath(env, place + name.str());
    if (r.error == 0 && r.exists && !r.nulDevice) found.push_back(r.leaf);
  }
  return found;
}

// "1.MSG, 2.MSG, 3.MSG and 4 more"
std::string someNames(const std::vector<std::string>& names) {
  constexpr std::size_t kShown = 3;
  std::string text;
  for (std::size_t i = 0; i < names.size() && i < kShown; ++i) {
    text += (i == 0 ? "" : ", ") + names[i];
  }
  if (names.size() > kShown) text += " and " + std::to_string(names.size() - kShown) + " more";
  return text;
}

}  // namespace

int makeNewBase(platform::Env& env, const std::string& type, const std::string& location,
                std::FILE* out, std::FILE* err) {
  const std::optional<BaseType> kind = baseTypeOf(type);
  if (!kind) {
    problem(err, "TYPE " + type + " is no message base type: JAM, MSG (also Opus, Fido) or HUDSON");
    return kToolBadArguments;
  }
  if (!drivesReadable(env, err)) return kToolFailed;
  const std::string dos = dosFormOf(env, location);
  if (const std::string why = badLocation(env, *kind, location, dos); !why.empty()) {
    problem(err, why);
    return kToolBadArguments;
  }

  // The place the base is known by: a JAM base by its name, the others by
  // their directory.
  const std::string place = *kind == BaseType::kJam ? dos : directoryForm(dos);
  const std::vector<std::string> existing = existingBaseFiles(env, *kind, place);
  if (!existing.empty()) {
    problem(err,
            place + ": " +
                (*kind == BaseType::kFido ? "the directory holds *.MSG files already ("
                                          : "a " + kindOf(*kind) + " base is there already (") +
                someNames(existing) + "); nothing was changed");
    return kToolFailed;
  }

  const platform::ResolvedPath before = platform::resolvePath(env, place);
  BaseLocation where;
  where.type = *kind;
  if (*kind == BaseType::kHudson) {
    where.board = 1;  // the base is shared by all its boards; creation names none
    where.directory = Text(place);
  } else {
    where.path = Text(place);
  }
  if (const uint16_t status = createEmptyBase(env, where); status != 0) {
    const std::string directory = *kind == BaseType::kJam
                                      ? place.substr(0, place.size() - lastComponent(place).size())
                                      : place;
    const std::string why = platform::explainPath(env, directory);
    problem(err, "cannot make the " + kindOf(*kind) + " base " + place + " (" +
                     baseStatusText(*kind, status) + ")" + (why.empty() ? "" : ": " + why));
    return kToolFailed;
  }
  const bool directoryWasThere = *kind != BaseType::kJam && before.error == 0 && before.exists;
  std::fprintf(out, "Made an empty %s base %s%s (host %s)%s\n", kindOf(*kind).c_str(),
               *kind == BaseType::kHudson ? "in " : "", place.c_str(),
               hostPathOf(env, place).c_str(),
               directoryWasThere ? "; the directory was there already" : "");
  return kToolDone;
}

// ---- log -------------------------------------------------------------------------

namespace {

// The log SETUP.NV names, SETUP.NV found as a SCAN finds it; empty with the
// problem said when there is none.
std::string configuredLog(platform::Env& env, std::FILE* err) {
  RunContext ctx(env, {});
  if (const Status loaded = loadToolConfig(ctx); !loaded.isOk()) {
    problem(err, loaded.message());
    return std::string();
  }
  if (ctx.config.logFileName.empty()) {
    problem(err, ctx.toolConfigPath.str() + " names no log (its logFileName is empty)");
  }
  return ctx.config.logFileName.str();
}

}  // namespace

int showLog(platform::Env& env, const std::optional<std::string>& file, std::FILE* out,
            std::FILE* err) {
  if (!drivesReadable(env, err)) return kToolFailed;
  std::string dos;
  if (file) {
    dos = dosFormOf(env, *file);
    if (dos.empty()) {
      problem(err, *file + ": " + platform::explainPath(env, *file));
      return kToolFailed;
    }
  } else {
    dos = configuredLog(env, err);
    if (dos.empty()) return kToolFailed;
  }

  platform::HostFile log;
  if (const uint16_t error = platform::openExisting(env, dos, 0, log); error != 0) {
    const std::string why = platform::explainPath(env, dos);
    problem(err, why.empty()
                     ? "cannot read the log " + dos + " (" + platform::dosErrorText(error) + ")"
                     : "no log: " + why);
    return kToolFailed;
  }
  // Block by block. Every CR goes (a line ends CR LF, the closing Active
  // line CR CR LF), and every other control character becomes '?': a log
  // quotes tags and lines of other systems' mail, which must not act on
  // the terminal it is shown on.
  constexpr std::size_t kBlock = 64 * 1024;
  std::vector<char> block(kBlock);
  std::string lines;
  bool lineOpen = false;
  int64_t offset = 0;
  for (;;) {
    std::size_t got = 0;
    if (const uint16_t error = platform::readAt(log, offset, block.data(), kBlock, got);
        error != 0) {
      problem(err, "cannot read the log " + dos + " (" + platform::dosErrorText(error) + ")");
      return kToolFailed;
    }
    if (got == 0) break;
    offset += static_cast<int64_t>(got);
    lines.clear();
    for (std::size_t i = 0; i < got; ++i) {
      if (block[i] != '\r') lines += block[i];
    }
    if (!lines.empty()) lineOpen = lines.back() != '\n';
    for (char& c : lines) {
      const auto b = static_cast<unsigned char>(c);
      if ((b < 0x20 && c != '\n' && c != '\t') || b == 0x7F) c = '?';
    }
    const std::string utf8 = platform::cp437ToUtf8(lines);
    std::fwrite(utf8.data(), 1, utf8.size(), out);
  }
  if (lineOpen) std::fputc('\n', out);
  if (std::fflush(out) != 0 || std::ferror(out) != 0) {
    problem(err, "cannot write the log to standard output");
    return kToolFailed;
  }
  return kToolDone;
}

}  // namespace norvask
