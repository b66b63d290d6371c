// A second writer for the JAM lock tests: the test binary re-executed as
//
//   <test binary> --jam-writer <base path> <count> <tag>
//
// run as writer_process.h tells, which prints "stored" at the end. Each
// message is addressed to "<tag> <i>" with one text line naming the same.
// It waits 1 ms between lock tries, so that two writers take turns often.
#pragma once

namespace norvask::testing {

inline constexpr const char* kJamWriterSwitch = "--jam-writer";

int runJamWriter(int argc, char** argv);

}  // namespace norvask::testing
