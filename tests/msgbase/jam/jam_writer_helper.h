// A second writer for the JAM lock tests: the test binary re-executed as
//
//   <test binary> --jam-writer <base path> <count> <tag>
//
// with NORVASK_DRIVES set, opens the base, prints "ready" and waits for a
// line on its input; then stores <count> messages, each addressed to
// "<tag> <i>" with one text line naming the same, prints "stored" (or
// "failed <i> <status>") and ends. It waits 1 ms between lock tries, so that
// two writers take turns often.
#pragma once

namespace norvask::testing {

inline constexpr const char* kJamWriterSwitch = "--jam-writer";

int runJamWriter(int argc, char** argv);

}  // namespace norvask::testing
