// A second (and third) process storing messages into one Hudson base: the
// test binary re-executed as
//
//   <test binary> --hudson-writer <board and directory> <count>
//
// with the drive map in NORVASK_DRIVES. It opens the base, prints "ready",
// waits for a line "go", then stores `count` messages one after the other
// and prints the number of each, then "done" (or "failed <status>").
#pragma once

namespace norvask::testing {

inline constexpr const char* kHudsonWriterSwitch = "--hudson-writer";

int runHudsonWriter(int argc, char** argv);

}  // namespace norvask::testing
