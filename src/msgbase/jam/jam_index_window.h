// The .JDX records in view of a JAM base: a window of up to 500 records read
// from 30 before the one wanted, and the record a seek stopped at. Records
// are named by their place in the index (message number minus the base
// number); the window is a snapshot of the file and is forgotten whenever
// the base changes the file or the place it stands on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fileio/dos_file.h"
#include "msgbase/jam/jam_records.h"

namespace norvask::jam {

class IndexWindow {
 public:
  static constexpr int32_t kRecords = 500;
  static constexpr int32_t kLookBehind = 30;

  IndexWindow();

  // Whether the window holds the record at place r.
  bool holds(int64_t r) const { return r >= first_ && r < first_ + count_; }
  // The record at place r when the window holds it (else `out` is left as
  // it was). Inline: the walk asks once a step.
  bool recordAt(int64_t r, IndexRecord& out) const {
    if (!holds(r)) return false;
    const auto at = static_cast<std::size_t>(r - first_) * IndexRecord::kEncodedSize;
    out.decodeFrom(std::span<const uint8_t>(bytes_.data() + at, IndexRecord::kEncodedSize));
    return true;
  }
  // Loads the window from kLookBehind places before r on (the seek stop is
  // forgotten): 0 or the transfer's error, which leaves the window empty.
  uint16_t load(DosFile& jdx, int64_t r);
  // Forgets the records and the seek stop.
  void drop();

  // The record a seek stopped at, kept by its place: a new base number from
  // another program makes the walk's number name another record.
  void stopAt(int64_t r, const IndexRecord& record) {
    stopPlace_ = r;
    stopRecord_ = record;
  }
  bool stoppedAt(int64_t r) const { return r == stopPlace_; }
  const IndexRecord& stopRecord() const { return stopRecord_; }

 private:
  static constexpr int64_t kNoStop = INT64_MIN;  // no place in an index

  std::vector<uint8_t> bytes_;
  int64_t first_ = 0;
  int32_t count_ = 0;
  int64_t stopPlace_ = kNoStop;
  IndexRecord stopRecord_;
};

}  // namespace norvask::jam
