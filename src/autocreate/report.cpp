#include "autocreate/report.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "autocreate/area_creation.h"
#include "fileio/file_helpers.h"
#include "host/area_records.h"
#include "msgbase/base_factory.h"
#include "msgbase/base_type.h"
#include "platform/clock.h"
#include "platform/dos_error.h"
#include "platform/dos_fs.h"
#include "platform/dos_path.h"
#include "run/exit_code.h"
#include "run/log.h"
#include "run/version.h"
#include "util/date_time.h"
#include "util/net_address.h"
#include "util/text_utils.h"

namespace norvask {
namespace {

constexpr const char* kSubject = "New areas created";
constexpr const char* kRuleLine =
    "------------------------------------ ---------------------- ----------";
// Byte 254 is the square of code page 437.
constexpr const char* kOriginPrefix = " * Origin: \xFE Tavrolin \xFE (";
constexpr std::string_view kOriginStart = " * Origin: ";
constexpr std::size_t kOriginLineWidth = 79;

// The Origin line: NORVASK.CFG's text, cut so that the line keeps to 79
// characters with the address, in place of the fixed one.
Text originLine(const RunContext& ctx, const NetAddress& address) {
  const std::string tail = " (" + addressToText(address).str() + ")";
  if (!ctx.norvask.hasOrigin) return kOriginPrefix + Text(tail.substr(2));
  const std::size_t room =
      kOriginLineWidth - std::min(kOriginLineWidth, kOriginStart.size() + tail.size());
  const std::string_view text = ctx.norvask.origin.view();
  return Text(std::string(kOriginStart) + std::string(trimRightView(text.substr(0, room))) + tail);
}

// The base of an area record; a Hudson area's board is its area number.
BaseLocation areaLocation(const AreaRecord& area, const Text& hudsonDirectory) {
  BaseLocation location;
  location.type = static_cast<BaseType>(area.baseType);
  location.path = area.path;
  location.board = area.areaNumber;
  location.directory = hudsonDirectory;
  return location;
}

std::unique_ptr<MessageBase> openBaseOrExit(platform::Env& env, const BaseLocation& location,
                                            uint16_t defaultZone, const std::string& what) {
  OpenedBase opened = openMessageBase(env, location, defaultZone, BaseAccess::kReadWrite);
  const std::string path = locationText(location).str();
  const uint8_t baseType = baseTypeNumber(location.type);
  switch (opened.problem) {
    case OpenProblem::kNone:
    case OpenProblem::kNotThereYet:  // not asked for
      break;
    case OpenProblem::kHoldsNoMessages:
      fatalExit(ExitCode::kBaseOpen, "cannot open " + what + " " + path + ": its base type " +
                                         std::to_string(baseType) + " holds no messages");
    case OpenProblem::kOpenFailed:
      fatalExit(ExitCode::kBaseOpen,
                "cannot open " + what + " " + path + " " + opened.statusText());
  }
  return std::move(opened.base);
}

}  // namespace

namespace {

// Room kept in a body for the lines after the list: the rule, the count,
// a blank line, the continuation line, the tear line and the Origin line.
constexpr int32_t kEndLinesRoom = 256;

std::string areaLine(const CreatedAreaEntry& area, const Text& today) {
  return " " + padRight(area.tag, ' ', 34).str() + "   " + padRight(area.sender, ' ', 20).str() +
         "   " + today.str();
}

}  // namespace

uint16_t composeNewAreasMessage(RunContext& ctx, MessageBase& base,
                                const std::vector<CreatedAreaEntry>& areas, std::size_t from,
                                std::size_t& listed) {
  const ToolConfig& config = ctx.config;
  const NetAddress& toolAddress = config.reportAddress();
  const uint32_t now = platform::currentDosDateTime(ctx.env);
  const Text today = dosDateText(now);

  base.startNewMessage();
  base.setFromName(kVersionText);
  base.setOrigAddress(toolAddress);
  base.setToName(config.reportName());
  base.setDestAddress(toolAddress);
  base.setSubject(from == 0 ? Text(kSubject) : Text(kSubject) + " (continued)");
  base.setDateText(today);
  base.setTimeText(dosTimeText(now));
  base.setEchoed(false);
  base.setLocal(true);
  base.setPrivate(true);
  base.setReceived(true);
  base.setSent(true);

  base.writeLine(Text(1, kKludgeMark) + "PID:" + kVersionText);
  base.writeLine("The following is a list of all the new areas created on your system:");
  base.writeLine("");
  base.writeLine("  Area:                                Received from:         Date:");
  base.writeLine(kRuleLine);
  listed = 0;
  for (std::size_t i = from; i < areas.size(); ++i) {
    const std::string line = areaLine(areas[i], today);
    // A body that is full would lose the rest: it goes on in a further
    // message.
    if (listed > 0 && base.bodyRoomLeft() - kEndLinesRoom < static_cast<int32_t>(line.size()) + 1) {
      break;
    }
    base.writeLine(Text(line));
    ++listed;
  }
  base.writeLine(kRuleLine);
  base.writeLine("  " + Text(std::to_string(listed)) + " area(s)");
  if (from + listed < areas.size()) base.writeLine("  (continued in the next message)");
  base.writeLine("");
  base.writeLine(Text("--- ") + kVersionText);
  base.writeLine(originLine(ctx, toolAddress));
  return base.writeMessage();
}

namespace {

// A message that could not be stored ends nothing (the areas exist); the
// log and standard error say so.
void noteNotWritten(RunContext& ctx, const std::string& what, BaseType type, uint16_t status) {
  const std::string why = what + " was not written (" + baseStatusText(type, status) + ")";
  ctx.log.logLine(0, Text(why));
  ctx.warnings.push_back(why);
}

// The created areas a stage still needs.
std::vector<CreatedAreaEntry> areasFor(const RunContext& ctx, PendingStage stage) {
  std::vector<CreatedAreaEntry> areas;
  for (const Text& entry : ctx.createdAreas) {
    CreatedAreaEntry parts = splitCreatedAreaEntry(entry);
    if (!ctx.pendingWork.stageDone(parts.tag, stage)) areas.push_back(std::move(parts));
  }
  return areas;
}

std::vector<Text> tagsOf(const std::vector<CreatedAreaEntry>& areas) {
  std::vector<Text> tags;
  tags.reserve(areas.size());
  for (const CreatedAreaEntry& area : areas) tags.push_back(area.tag);
  return tags;
}

// What storing the new-areas messages answers: the status, 0 when every
// message is stored, and the number of the first.
struct Stored {
  uint16_t status = 0;
  int32_t number = 0;
};

// Composes and stores the new-areas messages (one, unless the base's body
// is too small for the list), then closes the base: the first failed
// store's status, else the close's. A base whose close fails may not have
// put all of the messages on disk, so they count as not stored.
Stored storeAndClose(RunContext& ctx, MessageBase& base,
                     const std::vector<CreatedAreaEntry>& areas) {
  Stored stored;
  for (std::size_t from = 0; from < areas.size() && stored.status == 0;) {
    std::size_t listed = 0;
    stored.status = composeNewAreasMessage(ctx, base, areas, from, listed);
    if (from == 0) stored.number = base.msgNumber();
    from += listed;
  }
  const uint16_t closed = base.close();
  if (stored.status == 0) stored.status = closed;
  return stored;
}

}  // namespace

Text reportDirectory(const RunContext& ctx) {
  return ctx.config.reportDirectory.empty() ? ctx.hostSetup.netmailDirectory
                                            : ctx.config.reportDirectory;
}

namespace {

// A *.MSG directory opens whether or not its messages can be written in it;
// the kernel is asked (nothing is written) so that a read-only one is
// refused before any area is made, not found when the areas are made.
void requireWritableDirectory(RunContext& ctx, const Text& directory, const std::string& what) {
  if (const uint16_t error = platform::writeAccess(ctx.env, withoutEndSeparators(directory).view());
      error != 0) {
    fatalExit(ExitCode::kBaseOpen, "cannot write messages in " + what + " " + directory.str() +
                                       " (" + platform::dosErrorText(error) + ")");
  }
}

}  // namespace

void checkReportTargets(RunContext& ctx) {
  const ToolConfig& config = ctx.config;
  // Nothing was written: a failed close loses nothing.
  (void)openBaseOrExit(ctx.env, {BaseType::kFido, reportDirectory(ctx), 0, Text()},
                       config.addresses[0].zone, "the report directory")
      ->close();
  requireWritableDirectory(ctx, reportDirectory(ctx), "the report directory");
  if (config.announceArea.areaNumber == 0) return;
  const AreaRecord& area = config.announceArea;
  const BaseLocation location = areaLocation(area, ctx.hostSetup.hudsonDirectory);
  const std::string what = "the announce area " + area.tag.str();
  (void)openBaseOrExit(ctx.env, location, config.addresses[0].zone, what)->close();
  // JAM and Hudson bases are opened for writing: that open already asked.
  if (location.type == BaseType::kFido) requireWritableDirectory(ctx, location.path, what);
}

void writeReport(RunContext& ctx) {
  if (ctx.createdAreas.empty()) return;
  const ToolConfig& config = ctx.config;
  if (const std::vector<CreatedAreaEntry> areas = areasFor(ctx, PendingStage::kReport);
      !areas.empty()) {
    ctx.console.consoleLine("Processing WRITE REPORT...");
    const Text path = reportDirectory(ctx);
    std::unique_ptr<MessageBase> base =
        openBaseOrExit(ctx.env, {BaseType::kFido, path, 0, Text()}, config.addresses[0].zone,
                       "the report directory");
    base->setMailType(kMailTypeNet);
    if (const Stored stored = storeAndClose(ctx, *base, areas); stored.status == 0) {
      ctx.log.logLine(5, "Created report for " + config.reportName() + " (" +
                             fidoMessageFileName(stored.number) + ")");
      noteStageDone(ctx, PendingStage::kReport, tagsOf(areas));
    } else {
      noteNotWritten(ctx, "the report to " + config.reportName().str() + " in " + path.str(),
                     BaseType::kFido, stored.status);
    }
  }
  if (config.announceArea.areaNumber == 0) {
    // No announce area: nothing is owed.
    noteStageDone(ctx, PendingStage::kAnnounce, tagsOf(areasFor(ctx, PendingStage::kAnnounce)));
    return;
  }
  writeAnnouncement(ctx);
}

void writeAnnouncement(RunContext& ctx) {
  const std::vector<CreatedAreaEntry> areas = areasFor(ctx, PendingStage::kAnnounce);
  if (areas.empty()) return;
  ctx.console.consoleLine("Processing WRITE ANNOUNCE...");
  const AreaRecord& area = ctx.config.announceArea;
  std::unique_ptr<MessageBase> base =
      openBaseOrExit(ctx.env, areaLocation(area, ctx.hostSetup.hudsonDirectory),
                     ctx.config.addresses[0].zone, "the announce area " + area.tag.str());
  base->setMailType(kMailTypeEcho);
  if (const Stored stored = storeAndClose(ctx, *base, areas); stored.status == 0) {
    ctx.log.logLine(5, "Posted announce in area: " + area.tag);
    noteStageDone(ctx, PendingStage::kAnnounce, tagsOf(areas));
  } else {
    noteNotWritten(ctx, "the announcement in area " + area.tag.str(),
                   static_cast<BaseType>(area.baseType), stored.status);
  }
}

}  // namespace norvask
