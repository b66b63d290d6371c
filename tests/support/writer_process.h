// The part every writer process shares: a helper (the test binary
// re-executed through a HelperSwitch) that stores echomail messages into a
// base while the test, a lock holder or another writer works on the same
// base. It runs
//
//   <test binary> <switch> <base path> <count> [the format's own arguments]
//
// with the drive map in NORVASK_DRIVES: it opens the base, prints "ready",
// waits for a line "go", then stores `count` messages one after the other
// and closes the base. What it prints on the way and at the end is set by
// its options; on a failure it prints "failed open <status>" (exit 3) or
// "failed <i> <status>" for message i (exit 5), and it ends with 4 when its
// input ends before "go".
#pragma once

#include <cstdint>
#include <functional>

#include "msgbase/message_base.h"
#include "platform/env.h"

namespace norvask::testing {

struct WriterOptions {
  // The pause between lock tries and how many tries a store makes: short
  // pauses and many tries make writers take turns often.
  uint16_t lockWaitMs = 0;
  uint16_t fileRetries = 0;
  bool printNumbers = false;      // prints the number of each message stored
  const char* doneLine = "done";  // printed when all are stored
};

// Sets the fields and text of message i (1 to count) of an echomail message
// under composition.
using ComposeMessage = std::function<void(MessageBase& base, long i)>;

// Runs the writer over `base`, made over `env`, with argv[0] the base's
// path and argv[1] the count (the caller has seen that they are there);
// answers its exit code. The options' retries are set in `env`.
int runWriter(platform::Env& env, MessageBase& base, char** argv, const WriterOptions& options,
              const ComposeMessage& compose);

}  // namespace norvask::testing
