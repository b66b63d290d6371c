// The second process of the lock tests: the test binary re-executed as
//
//   <test binary> --lock-holder <host path> <offset> <length> <kind> [<release after ms>]
//
// kind "ofd" takes an open-file-description lock, "posix" a classic POSIX
// record lock (as other programs take them), "probe" takes none and only
// asks the kernel whether the range is locked by anyone else. The holder
// prints "locked" (or "refused"), then waits: a line "release" on its input
// unlocks and prints "released"; with a release time it unlocks on its own
// after that many milliseconds. The end of its input ends it. The probe
// prints "held" or "free" and exits.
#pragma once

namespace norvask::testing {

inline constexpr const char* kLockHolderSwitch = "--lock-holder";

int runLockHolder(int argc, char** argv);

}  // namespace norvask::testing
