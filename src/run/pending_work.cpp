/*
 * Keeps a journal of unfinished area work in step with a copy in memory, so that a later run can
 * pick up where a stopped one ended. Reading splits the file into lines, checks each one's CRC and
 * replays the good ones through apply; noting goes the other way, to the file first and into
 * memory once the write has succeeded. load comes first, because it sets the path that append
 * opens and fills the areas the other calls look up. removeWhenDone ends the cycle by deleting the
 * file once no area has a stage left.
 */
#include "run/pending_work.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "fileio/append_file.h"
#include "fileio/file_helpers.h"
#include "platform/dos_error.h"
#include "util/crc32.h"
#include "util/text_utils.h"

namespace norvask {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr char kSeparator = '\t';
// Indexed by the value of PendingStage, as are the names in stagesLeftText, so the order here must
// follow the enum. The words are also what is stored in the file: changing one makes existing
// records read as damaged.
constexpr std::string_view kStageVerbs[kPendingStageCount] = {"AREADEF", "REPORT", "ANNOUNCE"};
// Appends are written in blocks of whole lines below the file layer's
// 16-bit block size.
constexpr std::size_t kAppendBlock = 0xF000;

// Eight digits and the closing zero fill the nine bytes. fieldsOf compares this text exactly, so a
// CRC written in lower-case digits does not match.
std::string crcText(std::string_view body) {
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(crc32Block(body)));
  return std::string(hex, 8);
}

// One line of the record: the fields, their CRC, the line end.
std::string recordLine(const std::vector<std::string_view>& fields) {
  std::string body;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) body += kSeparator;
    body += fields[i];
  }
  // The CRC covers the fields and the tabs between them, but not the tab in front of the CRC
  // itself; fieldsOf cuts the line at that same place.
  return body + kSeparator + crcText(body) + std::string(kLineEnd);
}

// The fields of a line whose CRC holds, without the CRC; empty otherwise.
std::vector<std::string> fieldsOf(std::string_view line) {
  const std::size_t last = line.rfind(kSeparator);
  if (last == std::string_view::npos || crcText(line.substr(0, last)) != line.substr(last + 1))
    return {};
  std::vector<std::string> fields;
  std::size_t from = 0;
  // Ends at the tab before the CRC, and keeps empty fields: "AREA", tag, sender, "3" and an empty
  // location still give five fields, the count knownLine asks for.
  for (;;) {
    const std::size_t at = line.find(kSeparator, from);
    fields.emplace_back(line.substr(from, at - from));
    if (at == last) break;
    from = at + 1;
  }
  return fields;
}

bool knownLine(const std::vector<std::string>& f) {
  // An empty list stands for a failed CRC, and also for a blank line, which therefore counts as
  // damage.
  if (f.empty()) return false;
  // The base type must be a single digit, because apply turns it into a number by subtracting '0'
  // without a further check.
  if (f[0] == "AREA") return f.size() == 5 && f[3].size() == 1 && f[3][0] >= '0' && f[3][0] <= '9';
  if (f[0] == "TEMP") return f.size() == 2;
  return f.size() == 2 &&
         std::find(std::begin(kStageVerbs), std::end(kStageVerbs), f[0]) != std::end(kStageVerbs);
}

// Tells a missing file, which is a normal empty record, from one that exists but cannot be read,
// which load must remember as unreadable.
uint16_t readWhole(platform::Env& env, const Text& path, std::string& bytes, bool& missing) {
  bytes.clear();
  missing = !fileExists(env, path);
  return missing ? 0 : readWholeFile(env, path, bytes);
}

}  // namespace

bool PendingArea::done() const {
  return std::all_of(stagesDone.begin(), stagesDone.end(), [](bool d) { return d; });
}

std::string stagesLeftText(const PendingArea& area) {
  static constexpr const char* kNames[kPendingStageCount] = {"AreaDef line", "report",
                                                             "announcement"};
  std::string list;
  for (std::size_t s = 0; s < kPendingStageCount; ++s) {
    if (area.stagesDone[s]) continue;
    if (!list.empty()) list += ", ";
    list += kNames[s];
  }
  return list;
}

PendingWork::~PendingWork() {
  // The Env would otherwise keep a pointer to a destroyed object. Notes registered by another
  // object are left in place.
  if (env_.tempFileNotes() == this) env_.setTempFileNotes(nullptr);
}

namespace {

// The name in the directory of `file` (DOS or host path).
Text nameBeside(const Text& file, std::string_view name) {
  const std::string_view v = file.view();
  // The colon counts as a separator too, so "C:X.LOG" gives "C:NORVASK.PND". A name without any
  // separator gives the bare file name.
  const std::size_t slash = v.find_last_of("\\/:");
  return Text(slash == std::string_view::npos ? std::string_view() : v.substr(0, slash + 1)) +
         Text(name);
}

}  // namespace

Text pendingWorkPath(const Text& besideFile) { return nameBeside(besideFile, kPendingWorkName); }

std::vector<std::string> PendingWork::load(const Text& path, bool repair) {
  std::vector<std::string> problems;
  path_ = path;
  areas_.clear();
  byTag_.clear();
  tempFiles_.clear();
  unreadable_ = false;
  std::string bytes;
  bool missing = false;
  if (const uint16_t error = readWhole(env_, path, bytes, missing); error != 0) {
    unreadable_ = true;
    problems.push_back("the record of pending work " + path.str() + " cannot be read (" +
                       platform::dosErrorText(error) + ")");
    return problems;
  }
  if (missing) return problems;

  std::vector<std::string> carried;  // readable lines of a damaged file
  std::size_t damaged = 0;
  std::size_t from = 0;
  while (from < bytes.size()) {
    const std::size_t end = bytes.find('\n', from);
    // Only the position is kept here; append does the cutting, so reading an otherwise sound
    // record leaves the file untouched.
    if (end == std::string::npos) {
      // Cut by a stop while it was written: the next note replaces it.
      cutLineAt_ = static_cast<int32_t>(from);
      break;
    }
    std::string_view line(bytes.data() + from, end - from);
    from = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::vector<std::string> fields = fieldsOf(line);
    if (!knownLine(fields)) {
      ++damaged;
      continue;
    }
    carried.emplace_back(line);
    carried.back() += kLineEnd;
    // Lines are replayed in file order, so a later AREA line for a tag replaces the earlier one
    // together with its stages.
    apply(fields);
  }
  for (PendingArea& area : areas_) area.fromStoppedRun = true;
  if (damaged == 0) return problems;

  std::string sentence = "the record of pending work " + path.str() + " holds " +
                         std::to_string(damaged) + " damaged line(s)";
  // Without repair the file stays as it is, and the areas from its readable lines are still in
  // memory.
  if (repair) {
    const Text aside = nameBeside(path, kPendingWorkSetAsideName);
    (void)deleteFile(env_, aside);
    // The old name has to be free before append runs, since append opens path_ again and must
    // start a new file there. An earlier set-aside file was deleted just above, so just the latest
    // damaged record is kept.
    uint16_t error = renameFile(env_, path, aside);
    cutLineAt_ = -1;
    if (error == 0) {
      std::string lines;
      for (const std::string& line : carried) lines += line;
      error = append(lines);
    }
    sentence += error == 0
                    ? "; it is set aside as " + aside.str() + " and what could be read is kept"
                    : "; setting it aside failed (" + platform::dosErrorText(error) + ")";
  }
  problems.push_back(sentence);
  return problems;
}

// Expects fields that passed knownLine, as it indexes them without checking. Stage lines can be
// applied twice without harm.
void PendingWork::apply(const std::vector<std::string>& f) {
  if (f[0] == "TEMP") {
    tempFiles_.push_back(f[1]);
    return;
  }
  const Text tag(f[1]);
  const auto found = byTag_.find(tag.str());
  PendingArea* it = found == byTag_.end() ? nullptr : &areas_[found->second];
  if (f[0] == "AREA") {
    PendingArea area;
    area.tag = tag;
    area.sender = Text(f[2]);
    area.baseType = static_cast<uint8_t>(f[3][0] - '0');
    area.location = Text(f[4]);
    if (it == nullptr) {
      // The index is taken before the push, so it is the new element's place. Areas are never
      // removed singly, which keeps the stored indexes valid until both containers are cleared
      // together.
      byTag_.emplace(tag.str(), areas_.size());
      areas_.push_back(area);
    } else {
      *it = area;
    }
    return;
  }
  if (it == nullptr) return;  // a stage of an area whose work was done
  for (std::size_t s = 0; s < kPendingStageCount; ++s) {
    if (f[0] == kStageVerbs[s]) it->stagesDone[s] = true;
  }
}

const PendingArea* PendingWork::find(const Text& tag) const {
  const auto found = byTag_.find(tag.str());
  return found == byTag_.end() ? nullptr : &areas_[found->second];
}

bool PendingWork::stageDone(const Text& tag, PendingStage stage) const {
  const PendingArea* area = find(tag);
  return area != nullptr && area->stageDone(stage);
}

bool PendingWork::anyUndone() const {
  return std::any_of(areas_.begin(), areas_.end(), [](const PendingArea& a) { return !a.done(); });
}

// All writing to the record passes through here. Empty input returns before the file is opened, so
// a call with nothing to note creates no record.
uint16_t PendingWork::append(const std::string& lines) {
  if (lines.empty()) return 0;
  if (!file_.isOpen()) {
    if (const uint16_t error = openForAppend(env_, file_, path_); error != 0) return error;
  }
  // New text written straight after the cut bytes would join them into one line that fails its
  // CRC. The position is forgotten only after the truncation succeeds, so a failed attempt is
  // repeated by the next append.
  if (cutLineAt_ >= 0) {
    // Runs take turns, so the cut line is a stopped run's: it goes.
    uint16_t error = seekFile(file_, cutLineAt_);
    if (error == 0) error = truncateFile(file_);
    if (error != 0) return error;
    cutLineAt_ = -1;
  }
  std::string_view rest = lines;
  while (!rest.empty()) {
    std::size_t take = rest.size();
    // Looks back for the last line end at or before the block size, so that take is at most 0xF001
    // and still fits the 16-bit count.
    if (take > kAppendBlock) take = rest.rfind('\n', kAppendBlock) + 1;
    if (const uint16_t error = appendBlock(file_, rest.data(), static_cast<uint16_t>(take));
        error != 0) {
      return error;
    }
    rest.remove_prefix(take);
  }
  return 0;
}

uint16_t PendingWork::noteArea(const PendingArea& area) {
  const PendingArea* known = find(area.tag);
  // The same base at the same place needs no new line, and the stages already done stay done. With
  // another type or location the area starts afresh: apply overwrites the entry, which clears its
  // stages and fromStoppedRun.
  if (known != nullptr && known->baseType == area.baseType && known->location == area.location)
    return 0;
  const std::string type(1, static_cast<char>('0' + area.baseType % 10));
  const uint16_t error =
      append(recordLine({"AREA", area.tag.view(), area.sender.view(), type, area.location.view()}));
  if (error == 0) apply({"AREA", area.tag.str(), area.sender.str(), type, area.location.str()});
  // The area is this run's now; what a stopped run did for it no longer counts.
  return error;
}

uint16_t PendingWork::noteStage(PendingStage stage, const std::vector<Text>& tags) {
  const std::string_view verb = kStageVerbs[static_cast<std::size_t>(stage)];
  std::string lines;
  for (const Text& tag : tags) {
    // Tags without a noted area and stages already recorded add no line, so repeating a call after
    // success writes nothing.
    if (find(tag) == nullptr || stageDone(tag, stage)) continue;
    lines += recordLine({verb, tag.view()});
  }
  const uint16_t error = append(lines);
  if (error != 0) return error;
  // Memory follows only after the whole write succeeded; after an error the stages still count as
  // open and can be noted again.
  for (const Text& tag : tags) {
    if (find(tag) != nullptr) apply({std::string(verb), tag.str()});
  }
  return 0;
}

void PendingWork::aboutToMake(const std::string& hostPath) {
  // The path goes to the file but not into tempFiles_, so removeTempFiles cannot delete a file
  // that this run is still using.
  if (const uint16_t error = append(recordLine({"TEMP", hostPath})); error != 0) noteError_ = error;
}

namespace {

// The names the program gives its temporary files: eight hexadecimal
// digits, no extension. A line naming any other file (a record written by
// hand, say) removes nothing.
bool temporaryFileName(std::string_view hostPath) {
  // Without a slash the search gives npos, and adding 1 wraps to 0, so the whole string is the
  // leaf. "/tmp/0A1B2C3D" qualifies, "/tmp/0a1b2c3d" does not.
  const std::string_view leaf = hostPath.substr(hostPath.find_last_of('/') + 1);
  return leaf.size() == 8 && std::all_of(leaf.begin(), leaf.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
         });
}

}  // namespace

int PendingWork::removeTempFiles() {
  int removed = 0;
  for (const std::string& hostPath : tempFiles_) {
    if (!temporaryFileName(hostPath)) continue;
    // The host-root form ("//tmp/x"): a path of one slash is taken on the
    // working directory's drive.
    const Text name("/" + hostPath);
    // The length is compared so that a path Text did not hold in full is skipped: its shortened
    // form could name a different file.
    if (name.length() != hostPath.size() + 1 || !fileExists(env_, name)) continue;
    if (deleteFile(env_, name) == 0) ++removed;
  }
  return removed;
}

uint16_t PendingWork::removeWhenDone() {
  // A record with no areas, for instance only TEMP lines, counts as done and is removed.
  if (path_.empty() || unreadable_ || anyUndone()) return 0;
  if (file_.isOpen()) closeFile(file_);
  if (!fileExists(env_, path_)) return 0;
  const uint16_t error = deleteFile(env_, path_);
  if (error == 0) {
    areas_.clear();
    byTag_.clear();
    tempFiles_.clear();
  }
  return error;
}

}  // namespace norvask
