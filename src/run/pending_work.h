// The record of pending work: what a SCAN is about to do for each new area,
// kept in a small file of its own (NORVASK.PND, beside the log) until the
// area's AreaDef line, report and announcement are stored.
//
// A run that is killed, loses its disk or ends with an error part-way
// leaves the record behind; the next run (runs on a system take turns, see
// the run lock of host/area_file.h, so whatever the record holds when a
// run has started belongs to runs that have ended) finishes the work: it
// makes the area at the base its predecessor began, puts it into its
// AreaDef file, report and announcement, and removes the temporary files
// the stopped run noted.
//
// The file is a list of lines, each appended whole and checked by its own
// CRC, so a line cut by a stop is known as such:
//   AREA     tag  sender  base type  location    before anything is made
//   AREADEF  tag                                 its AreaDef line is stored
//   REPORT   tag                                 it is in a stored report
//   ANNOUNCE tag                                 it is in a stored announcement
//   TEMP     host path                           a temporary file about to be made
// Fields are separated by a tab, the last is the CRC-32 of the line before
// it (eight hex digits), the line ends CR LF. A line cut at the file's end
// is a stopped writer's: it is passed over, and the next note replaces it.
// Any other line that does not read is damage: the file is set aside as NORVASK.BAD and the lines
// that do read are carried into a new record.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "fileio/dos_file.h"
#include "platform/env.h"
#include "util/text.h"

namespace norvask {

inline constexpr const char* kPendingWorkName = "NORVASK.PND";
inline constexpr const char* kPendingWorkSetAsideName = "NORVASK.BAD";

// What remains to be done for an area once it is made.
enum class PendingStage : uint8_t { kAreaDef, kReport, kAnnounce };
inline constexpr std::size_t kPendingStageCount = 3;

struct PendingArea {
  Text tag;
  Text sender;  // the address as text
  uint8_t baseType = 0;
  // The base's path (JAM: with the base name; *.MSG: the directory), the
  // Hudson board in digits, empty for a pass-through area.
  Text location;
  std::array<bool, kPendingStageCount> stagesDone{};
  // Noted by a run before this one (read from the file).
  bool fromStoppedRun = false;

  bool stageDone(PendingStage stage) const { return stagesDone[static_cast<std::size_t>(stage)]; }
  bool done() const;
};

// What remains for the area, for people: "AreaDef line, report,
// announcement" or a part of it; empty when nothing does.
std::string stagesLeftText(const PendingArea& area);

class PendingWork : public platform::TempFileNotes {
 public:
  explicit PendingWork(platform::Env& env) : env_(env) {}
  ~PendingWork() override;
  PendingWork(const PendingWork&) = delete;
  PendingWork& operator=(const PendingWork&) = delete;

  // Reads the record at `path` (a missing file is an empty record). With
  // `repair`, a damaged file is set aside and its readable lines carried
  // into a new one. Answers what went wrong, one sentence each (nothing
  // of it ends the run).
  std::vector<std::string> load(const Text& path, bool repair);
  const Text& path() const { return path_; }

  const std::vector<PendingArea>& areas() const { return areas_; }
  // The area of the tag (compared as GEcho stores tags), or null.
  const PendingArea* find(const Text& tag) const;
  // Whether a run that has ended began the area of the tag.
  bool begunByStoppedRun(const Text& tag) const {
    const PendingArea* area = find(tag);
    return area != nullptr && area->fromStoppedRun;
  }
  bool stageDone(const Text& tag, PendingStage stage) const;
  // Whether any area still has work to do.
  bool anyUndone() const;
  // Host paths of temporary files that stopped runs were about to make.
  const std::vector<std::string>& tempFiles() const { return tempFiles_; }

  // Notes an area before anything is made for it: 0 or the DOS error.
  uint16_t noteArea(const PendingArea& area);
  // Notes the stage done for each tag (one write for all): 0 or the error.
  uint16_t noteStage(PendingStage stage, const std::vector<Text>& tags);
  // A temporary file about to be made: noted so a next run can remove it.
  // A note that cannot be written leaves the error in noteError().
  void aboutToMake(const std::string& hostPath) override;
  uint16_t noteError() const { return noteError_; }

  // Removes the temporary files stopped runs noted that are still there
  // (only names of the program's own temporary form); answers how many went.
  int removeTempFiles();
  // When no area has work left, the record goes: 0 or the DOS error. A
  // record that could not be read stays: what it holds is not known.
  uint16_t removeWhenDone();

 private:
  uint16_t append(const std::string& lines);
  void apply(const std::vector<std::string>& fields);

  platform::Env& env_;
  Text path_;
  DosFile file_;
  int32_t cutLineAt_ = -1;   // where a line cut short by a stop begins
  bool unreadable_ = false;  // the file is there but could not be read
  uint16_t noteError_ = 0;
  std::vector<PendingArea> areas_;
  // Where each tag's area is in areas_: a run of thousands of new areas
  // looks each one up several times.
  std::unordered_map<std::string, std::size_t> byTag_;
  std::vector<std::string> tempFiles_;
};

// The name of the record in the directory of `besideFile` (a DOS or host
// path of the log, or of SETUP.NV).
Text pendingWorkPath(const Text& besideFile);

}  // namespace norvask
