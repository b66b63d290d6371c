/*
 * Appends GoldEd's lines for the areas in ctx.createdAreas and tells the record of pending work
 * which of them are settled. openAreaDefFile has to come first, as writeAreaDefs writes only when
 * ctx.areaDefOpen is set. writeAreaDefs splits the created entries into tag and location and has
 * areaDefLine format them from the template and GEcho's setup. Where a stopped run left areas
 * behind, areaDefTags supplies the tags the file already holds.
 */
#include "autocreate/area_defs.h"

#include <string>
#include <vector>

#include "autocreate/area_creation.h"
#include "fileio/append_file.h"
#include "fileio/dos_file.h"
#include "fileio/file_helpers.h"
#include "host/area_records.h"
#include "platform/dos_error.h"
#include "run/exit_code.h"
#include "util/net_address.h"
#include "util/text_utils.h"

namespace norvask {
namespace {

// From GEcho 1.20 on the group byte is a number (0 is the first group),
// which GoldEd writes as '#' and the group counted from 1.
constexpr int kFirstNumericGroupVersion = 120;

// Major 1 and revision 20 make 120, so group byte 0 gives "#1". The unsigned cast keeps a byte
// above 127 from turning negative where char is signed.
std::string groupText(const RunContext& ctx, char group) {
  const int version = ctx.hostSetup.majorVersion * 100 + ctx.hostSetup.revision;
  if (version >= kFirstNumericGroupVersion) {
    return "#" + std::to_string(static_cast<unsigned char>(group) + 1);
  }
  return std::string(1, group);
}

}  // namespace

SortedTextList areaDefTags(platform::Env& env, const Text& name) {
  SortedTextList tags;
  std::string text;
  if (readWholeFile(env, name, text) != 0) return tags;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    const std::size_t lead = line.find_first_not_of(" \t");
    if (lead == std::string::npos) continue;
    line.erase(0, lead);
    // The keyword, in any case, and one space must fill the first 8 characters: in "AreaDef
    // FIDO.CHAT Echo" the tag runs from position 8 up to 17.
    if (line.size() < 8 || upperCase(Text(line.substr(0, 8))) != "AREADEF ") continue;
    std::size_t tagStart = line.find_first_not_of(" \t", 8);
    if (tagStart == std::string::npos) continue;
    // Lines are split at the line feed alone, so a tag that ends its line must stop at the
    // carriage return.
    std::size_t tagEnd = line.find_first_of(" \t\r", tagStart);
    tags.insert(upperCase(Text(line.substr(
        tagStart, tagEnd == std::string::npos ? std::string::npos : tagEnd - tagStart))));
  }
  return tags;
}

void openAreaDefFile(RunContext& ctx) {
  const Text& name = ctx.config.areaDefFileName;
  if (name.empty()) return;
  if (const uint16_t error = openForAppend(ctx.env, ctx.areaDefFile, name); error != 0) {
    const std::string why = explainPathProblem(ctx.env, name);
    fatalExit(ExitCode::kConfig, "cannot open or create the AreaDef file " + name.str() + " (" +
                                     platform::dosErrorText(error) + ")" +
                                     (why.empty() ? "" : ": " + why));
  }
  ctx.areaDefOpen = true;
}

std::string areaDefLine(const RunContext& ctx, const Text& tag, const Text& location) {
  const AreaRecord& t = ctx.config.areaTemplate;
  // writeAreaDefs takes an empty line as nothing to write, yet still counts the area as done.
  if (t.baseType == static_cast<uint8_t>(BaseType::kPassthru)) return std::string();
  // Index 0 selects the template's own origin text, another index one from GEcho's setup.
  const Text origin = t.originIndex == 0 ? t.origin : ctx.hostSetup.origin(t.originIndex);
  const NetAddress aka =
      t.akaIndex < ctx.hostSetup.akaCount() ? ctx.hostSetup.aka(t.akaIndex) : ctx.hostSetup.aka(0);
  std::string line = "AreaDef ";
  // takePlan and finishPendingAreas raise maxTagLength, so lines built before all areas are in
  // could be padded too short to align.
  line += padRight(tag, ' ', ctx.maxTagLength).str();
  line += " \"" + areaDescription(ctx, tag).str() + "\" ";
  line += groupText(ctx, t.group);
  line += " Echo ";
  line += baseTypeName(t.baseType);
  line += " " + location.str() + " ";
  line += addressToText(aka).str();
  line += " (Loc)";
  if (!origin.empty()) line += " \"" + origin.str() + "\"";
  return line;
}

void writeAreaDefs(RunContext& ctx) {
  if (ctx.createdAreas.empty()) return;
  std::vector<Text> stored;
  if (!ctx.areaDefOpen) {
    // Nothing to write: the stage is done for every area.
    for (const Text& entry : ctx.createdAreas) stored.push_back(splitCreatedAreaEntry(entry).tag);
    noteStageDone(ctx, PendingStage::kAreaDef, stored);
    return;
  }
  // A stopped run may have written the line of an area it began and not
  // noted it: such an area gets no second line.
  SortedTextList listed;
  const auto begunBefore = [&ctx](const Text& tag) {
    return ctx.pendingWork.begunByStoppedRun(tag);
  };
  // One area begun earlier is enough to read the file, once and before this run's first append.
  for (const Text& entry : ctx.createdAreas) {
    if (begunBefore(splitCreatedAreaEntry(entry).tag)) {
      listed = areaDefTags(ctx.env, ctx.areaDefFile.name());
      break;
    }
  }
  for (const Text& entry : ctx.createdAreas) {
    const CreatedAreaEntry parts = splitCreatedAreaEntry(entry);
    if (ctx.pendingWork.stageDone(parts.tag, PendingStage::kAreaDef)) continue;
    const std::string line = areaDefLine(ctx, parts.tag, parts.location);
    // Both tests must hold to skip a line: a tag listed in the file but not begun by a stopped run
    // still gets its new line.
    if (!line.empty() && !(begunBefore(parts.tag) && listed.contains(parts.tag))) {
      const std::string out = line + "\r\n";
      // The areas exist whatever the editor's file says, so a failed write
      // ends nothing; the line is cut off again, and the log and standard
      // error say which areas have no line.
      if (const uint16_t error =
              appendBlock(ctx.areaDefFile, out.data(), static_cast<uint16_t>(out.size()));
          error != 0) {
        const std::string why = "the AreaDef lines from area " + parts.tag.str() +
                                " on were not written to " + ctx.areaDefFile.name().str() + " (" +
                                platform::dosErrorText(error) + ")";
        ctx.log.logLine(0, Text(why));
        ctx.warnings.push_back(why);
        // If areas A, B and C are due and B fails, only A is noted; B and C stay owed to a later
        // run.
        noteStageDone(ctx, PendingStage::kAreaDef, stored);
        return;
      }
    }
    stored.push_back(parts.tag);
  }
  // Noted after the appends: a run stopped in between leaves a line that the listed test finds
  // next time, while the reverse order could lose the line.
  noteStageDone(ctx, PendingStage::kAreaDef, stored);
  ctx.log.logLine(5, "GoldEd AreaDef files is updated");
}

}  // namespace norvask
