#include "autocreate/area_creation.h"

#include <algorithm>
#include <array>
#include <string>

#include "fileio/file_helpers.h"
#include "host/area_file.h"
#include "host/area_records.h"
#include "msgbase/base_factory.h"
#include "msgbase/base_type.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "run/exit_code.h"
#include "util/text_utils.h"

namespace norvask {
namespace {

constexpr std::size_t kMaxTagLength = AreaRecord::kTagSize - 1;  // 50
constexpr std::size_t kNameLength = 8;
constexpr std::size_t kLocationWidth = 51;
constexpr uint16_t kLastHudsonBoard = 200;
// The export flags of the node that sent a new area.
constexpr uint8_t kSenderExportFlags = 8;

// Log texts; the leading bytes are code page 437 line drawing.
constexpr const char* kRefusedLine = "\xC0\xC4 Don`t allowed auto-creation from this node";
constexpr const char* kInvalidTagLine = "\xC0\xC4 Invalid area tag, not created";
constexpr const char* kCreatedPrefix = " \xC0 Created area number: #";

bool allowedInName(char c) {
  const auto b = static_cast<unsigned char>(c);
  return (b >= '!' && b <= ')') || b == '-' || (b >= 'A' && b <= 'Z') || b == '_' ||
         (b >= 'a' && b <= 'z');
}

Text decimal(uint32_t n) { return Text(std::to_string(n)); }

// A JAM base name under dir that no base uses yet: the tag's name, then the
// names from later starting characters, then one the system makes unique.
// A name no file may have under DOS (a device's), or no name at all.
bool unusableName(const Text& name) {
  return name.empty() || platform::isDosDeviceName(name.view());
}

Text chooseJamPath(const RunContext& ctx, const Text& dir, const Text& tag) {
  const std::size_t tries = tag.empty() ? 1 : tag.length();
  Text path;
  for (std::size_t skip = 0; skip < tries; ++skip) {
    const Text name = nameFromTag(tag, skip);
    // A device's name is taken by the device; an empty one (a tag of digits
    // only) would name a base by its directory alone.
    if (unusableName(name)) continue;
    path = dir + name;
    if (!baseNameTaken(BaseType::kJam, path)) return path;
  }
  if (ctx.dryRun) return dir + "(a name made unique)";
  const Text unique = tempFileName(dir);
  if (unique.empty()) {
    fatalExit(ExitCode::kNoUniqueName,
              "cannot obtain a unique JAM base name in " + dir.str() + " for area " + tag.str());
  }
  return unique;
}

uint16_t takeJamNumber(RunContext& ctx, const Text& tag) {
  for (uint32_t n = kFirstJamNumber; n <= kLastJamNumber; ++n) {
    const auto number = static_cast<uint16_t>(n);
    if (!jamNumberInUse(ctx, number)) {
      markJamNumber(ctx, number);
      return number;
    }
  }
  fatalExit(ExitCode::kLimit, "no free JAM area number left for area " + tag.str());
}

uint16_t takeHudsonBoard(RunContext& ctx, const Text& tag) {
  ToolConfig& config = ctx.config;
  const uint16_t first = config.areaTemplate.areaNumber;
  if (first > kLastHudsonBoard) {
    fatalExit(ExitCode::kLimit, "the area template's first Hudson board " + std::to_string(first) +
                                    " lies above 200 (area " + tag.str() + ")");
  }
  uint16_t board = first == 0 ? 1 : first;
  while (config.boardExcluded(static_cast<uint8_t>(board)) && board != kLastHudsonBoard) ++board;
  if (config.boardExcluded(static_cast<uint8_t>(board))) {
    fatalExit(ExitCode::kLimit, "no free Hudson board between " + std::to_string(first) +
                                    " and 200 for area " + tag.str());
  }
  config.excludeBoard(static_cast<uint8_t>(board));
  return board;
}

// The directory name of a new *.MSG area: the tag's name, or, where that
// is a device's name, the first name from a later starting character that
// is not (then one the system makes unique), as the JAM tries choose.
Text chooseMsgName(const RunContext& ctx, const Text& dir, const Text& tag) {
  const Text first = nameFromTag(tag);
  if (!platform::isDosDeviceName(first.view())) return first;
  for (std::size_t skip = 1; skip < tag.length(); ++skip) {
    const Text name = nameFromTag(tag, skip);
    if (!unusableName(name)) return name;
  }
  if (ctx.dryRun) return Text("(a name made unique)");
  const Text unique = tempFileName(dir);
  if (unique.empty()) {
    fatalExit(ExitCode::kNoUniqueName,
              "cannot obtain a unique directory name in " + dir.str() + " for area " + tag.str());
  }
  return unique.substr(lastPos('\\', unique));
}

// The path without the backslashes at its end.
Text withoutTrailingBackslashes(Text path) {
  while (!path.empty() && path[path.length() - 1] == '\\') path = path.substr(0, path.length() - 1);
  return path;
}

void makeDirectories(const RunContext& ctx, const Text& path, const Text& tag) {
  if (ctx.dryRun) return;
  if (!makePath(path)) {
    // The cause: a directory that may not be made (a read-only file system,
    // no write permission) is not one that "does not exist".
    std::string why = fileServices().lastFileError == platform::kDosAccessDenied
                          ? "access denied (DOS error 5): the file system is read-only or the "
                            "directory above is not writable"
                          : explainPathProblem(path);
    fatalExit(ExitCode::kWriteFailed, "cannot make directory " + path.str() + " for area " +
                                          tag.str() + (why.empty() ? "" : ": " + why));
  }
  // makePath takes a file that stands where the last directory goes for
  // that directory; the area would then point at a file and no base could
  // ever be opened there.
  if (fileExists(withoutTrailingBackslashes(path))) {
    fatalExit(ExitCode::kWriteFailed, "cannot make directory " + path.str() + " for area " +
                                          tag.str() + ": a file of that name is in the way");
  }
}

// GEcho's record holds a path of 50 characters. A longer one would be cut
// in the record while the base is made at the whole path, and GEcho would
// look for the area's mail where there is none.
void requireRoomInRecord(const Text& path, const Text& tag) {
  if (path.length() >= AreaRecord::kPathSize) {
    fatalExit(ExitCode::kConfig, "the path " + path.str() + " of new area " + tag.str() +
                                     " is longer than the 50 characters of GEcho's area record; "
                                     "shorten the area template's path in SETUP.NV");
  }
}

}  // namespace

Text makeCreatedAreaEntry(const Text& tag, const NetAddress& sender, const Text& location) {
  return tag + Text(1, kEntryAddressMark) + addressToText(sender) + Text(1, kEntryLocationMark) +
         location;
}

CreatedAreaEntry splitCreatedAreaEntry(const Text& entry) {
  const std::string_view v = entry.view();
  const std::size_t mark1 = v.find(kEntryAddressMark);
  if (mark1 == std::string_view::npos) return {entry, Text(), Text()};
  const std::size_t mark2 = v.find(kEntryLocationMark, mark1 + 1);
  if (mark2 == std::string_view::npos)
    return {Text(v.substr(0, mark1)), Text(v.substr(mark1 + 1)), Text()};
  return {Text(v.substr(0, mark1)), Text(v.substr(mark1 + 1, mark2 - mark1 - 1)),
          Text(v.substr(mark2 + 1))};
}

Text tagFromAreaLine(const Text& line) { return upperCase(trim(line.substr(5), ' ')); }

bool isValidTag(const Text& tag) {
  if (tag.empty() || tag.length() > kMaxTagLength) return false;
  for (std::size_t i = 0; i < tag.length(); ++i) {
    if (tag.byteAt(i) <= ' ') return false;
  }
  return true;
}

Text nameFromTag(const Text& tag, std::size_t skip) {
  Text name;
  for (std::size_t i = skip; i < tag.length() && name.length() < kNameLength; ++i) {
    if (allowedInName(tag[i])) name += tag[i];
  }
  return name;
}

bool isNodeAllowed(const RunContext& ctx, const NetAddress& address) {
  for (const NetAddress& allowed : ctx.config.allowedNodes) {
    if (addressEquals(allowed, address)) return true;
  }
  return false;
}

bool createArea(RunContext& ctx, const Text& tag, const NetAddress& sender) {
  const std::string from = tag.str() + " from " + addressToText(sender).str() + ": ";
  if (ctx.knownTags.contains(tag)) {
    if (ctx.dryRun) {
      const bool madeThisRun =
          std::any_of(ctx.createdAreas.begin(), ctx.createdAreas.end(),
                      [&](const Text& e) { return splitCreatedAreaEntry(e).tag == tag; });
      ctx.pending.push_back(from + (madeThisRun ? "known (created above in this run)"
                                                : "known (GEcho has the area)"));
    }
    return false;
  }

  ToolConfig& config = ctx.config;
  ctx.log.logLine(9, "Processing AREA:" + tag + " from " + addressToText(sender));
  if (!isValidTag(tag)) {
    ctx.log.logLine(1, kInvalidTagLine);
    if (ctx.dryRun) ctx.pending.push_back(from + "invalid tag, not created");
    return false;
  }
  if (!isNodeAllowed(ctx, sender)) {
    ctx.log.logLine(1, kRefusedLine);
    if (ctx.dryRun) ctx.pending.push_back(from + "sender not allowed, not created");
    return false;
  }
  if (ctx.areaCount >= kMaxAreas) {
    fatalExit(ExitCode::kLimit,
              "the area file holds 6500 active areas; area " + tag.str() + " was not created");
  }

  AreaRecord record = config.areaTemplate;
  const Text& dir = config.areaTemplate.path;
  Text location;
  uint16_t areaNumber = 0;
  switch (static_cast<BaseType>(record.baseType)) {
    case BaseType::kPassthru:
      break;
    case BaseType::kJam: {
      makeDirectories(ctx, dir, tag);
      record.path = chooseJamPath(ctx, dir, tag);
      requireRoomInRecord(record.path, tag);
      areaNumber = takeJamNumber(ctx, tag);
      // No record, export list, index entry or AreaDef line without its
      // base: GEcho could not open the area.
      if (!ctx.dryRun) {
        if (const uint16_t status = createEmptyBase({BaseType::kJam, record.path, 0, Text()});
            status != 0) {
          // A base path names no file of its own: what may be wrong is its
          // directory (unmapped, missing); otherwise the status tells.
          const std::string why = explainPathProblem(dir);
          fatalExit(ExitCode::kWriteFailed, "cannot create the JAM base " + record.path.str() +
                                                " of area " + tag.str() + " (status " +
                                                std::to_string(status) + ")" +
                                                (why.empty() ? "" : ": " + why));
        }
      }
      location = padRight(record.path, ' ', kLocationWidth);
      break;
    }
    case BaseType::kFido:
      record.path = dir + chooseMsgName(ctx, dir, tag) + "\\";
      requireRoomInRecord(record.path, tag);
      makeDirectories(ctx, record.path, tag);
      location = padRight(record.path, ' ', kLocationWidth);
      break;
    case BaseType::kHudson:
      areaNumber = takeHudsonBoard(ctx, tag);
      location = padRight(decimal(areaNumber), ' ', 3);
      break;
    default:
      fatalExit(ExitCode::kConfig, "the area template in SETUP.NV has the unknown base type " +
                                       std::to_string(record.baseType));
  }
  record.areaNumber = areaNumber;

  ctx.createdAreas.insert(makeCreatedAreaEntry(tag, sender, location));
  if (tag.length() > ctx.maxTagLength) ctx.maxTagLength = static_cast<uint16_t>(tag.length());
  ctx.knownTags.insert(tag);
  record.tag = tag;
  if (ctx.dryRun) {
    const std::string where =
        record.baseType == baseTypeNumber(BaseType::kHudson) ? "board " + decimal(areaNumber).str()
        : record.baseType == baseTypeNumber(BaseType::kPassthru) ? std::string("no base")
                                                                 : record.path.str();
    ctx.pending.push_back(from + "create " + std::string(baseTypeName(record.baseType)) +
                          " area number " + decimal(areaNumber).str() + " at " + where);
    ++ctx.areaCount;
    return true;
  }
  std::array<ExportEntry, ToolConfig::kExportCount> exports = config.exportList;
  exports[0] = ExportEntry{sender, kSenderExportFlags};
  endRunOnFailure(appendArea(ctx, record, tag, exports));

  ctx.log.logLine(
      9, kCreatedPrefix + decimal(areaNumber) + "(" + Text(baseTypeName(record.baseType)) + ")");
  ++ctx.areaCount;
  return true;
}

}  // namespace norvask
