/*
 * Posts a given number of messages to a base from a separate process, reporting each stage on
 * standard output. argv must hold the path and the count, as no argument count is checked here.
 */
#include "support/writer_process.h"

#include <cstdlib>
#include <iostream>
#include <string>

#include "util/text.h"

namespace norvask::testing {

int runWriter(platform::Env& env, MessageBase& base, char** argv, const WriterOptions& options,
              const ComposeMessage& compose) {
  const Text path(argv[0]);
  const long count = std::strtol(argv[1], nullptr, 10);
  env.retries().lockWaitMs = options.lockWaitMs;
  env.retries().tries = options.fileRetries;
  base.setPath(path);
  if (const uint16_t status = base.open(); status != 0) {
    std::cout << "failed open " << status << std::endl;
    return 3;
  }
  std::cout << "ready" << std::endl;
  // Writing waits for "go", so a parent can have several writers open and ready before it releases
  // them together.
  std::string line;
  if (!std::getline(std::cin, line) || line != "go") return 4;
  for (long i = 1; i <= count; ++i) {
    base.setMailType(kMailTypeEcho);
    base.startNewMessage();
    compose(base, i);
    if (const uint16_t status = base.writeMessage(); status != 0) {
      std::cout << "failed " << i << " " << status << std::endl;
      return 5;
    }
    if (options.printNumbers) std::cout << base.msgNumber() << std::endl;
  }
  base.close();
  std::cout << options.doneLine << std::endl;
  return 0;
}

}  // namespace norvask::testing
