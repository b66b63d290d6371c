// What the fuzz targets share: an Env over the real system calls for the
// whole process,
// a scratch directory mapped as drive F: that each input's files are
// written into, the split of one input into the files of a base, and the
// bounds a reader must keep on any input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/env.h"

namespace norvask::fuzz {

// The drive the scratch directory is mapped as, and its root in DOS form.
inline constexpr char kDrive = 'F';
inline constexpr const char* kDriveRoot = "F:\\";

// One input may carry several files: their contents follow one another,
// each ended by this mark (the last one by the end of the input).
inline constexpr std::string_view kFileMark = "@@FILE@@";

// The input cut at the first count - 1 file marks: exactly `count` parts,
// missing ones empty.
std::vector<std::string_view> splitFiles(const std::uint8_t* data, std::size_t size,
                                         std::size_t count);
// The parts joined with the marks again (the seed generator's side).
std::string joinFiles(const std::vector<std::string>& parts);

// Makes the scratch directory and the Env the targets read through (once)
// and answers the directory's host path; it is removed when the process
// ends normally.
const std::string& scratchDir();

// The Env of the targets: the real system calls, drive F: on the scratch
// directory, the console on standard error.
platform::Env& fuzzEnv();

// Empties the scratch directory, writes the files (a name relative to it,
// "BOARD/1.MSG", and the content) and forgets every cached listing, so the
// readers see just this input.
void putFiles(const std::vector<std::pair<std::string, std::string_view>>& files);

// Ends the process with a message when a reader breaks a bound that every
// input must keep (a walk that never ends, a line that consumes nothing).
[[noreturn]] void boundBroken(const char* what);

}  // namespace norvask::fuzz
