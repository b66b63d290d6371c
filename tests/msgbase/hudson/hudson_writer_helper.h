// A second (and third) process storing messages into one Hudson base: the
// test binary re-executed as
//
//   <test binary> --hudson-writer <board and directory> <count>
//
// run as writer_process.h tells, which prints the number of each message
// it stores and "done" at the end. Its messages are echomail from
// "Writer <i>" with one line naming the message and the base.
#pragma once

namespace norvask::testing {

inline constexpr const char* kHudsonWriterSwitch = "--hudson-writer";

int runHudsonWriter(int argc, char** argv);

}  // namespace norvask::testing
