#include "hudson_writer_helper.h"

#include <cstdlib>
#include <iostream>
#include <string>

#include "fileio/dos_file.h"
#include "msgbase/hudson/hudson_message_base.h"
#include "support/helper_switch.h"

namespace norvask::testing {

int runHudsonWriter(int argc, char** argv) {
  if (argc < 2) return 2;
  const Text path(argv[0]);
  const long count = std::strtol(argv[1], nullptr, 10);
  // Short pauses between lock tries, so that two writers take turns fast.
  fileServices().lockWaitMs = 2;
  fileServices().fileRetries = 5000;
  HudsonMessageBase base;
  base.setPath(path);
  if (const uint16_t status = base.open(); status != 0) {
    std::cout << "failed " << status << std::endl;
    return 3;
  }
  std::cout << "ready" << std::endl;
  std::string line;
  if (!std::getline(std::cin, line) || line != "go") return 4;
  for (long i = 0; i < count; ++i) {
    base.setMailType(kMailTypeEcho);
    base.startNewMessage();
    base.setFromName(Text("Writer " + std::to_string(i)));
    base.setEchoed(true);
    base.writeLine(Text("Message " + std::to_string(i) + " of process " + path.str()));
    if (const uint16_t status = base.writeMessage(); status != 0) {
      std::cout << "failed " << status << std::endl;
      return 5;
    }
    std::cout << base.msgNumber() << std::endl;
  }
  base.close();
  std::cout << "done" << std::endl;
  return 0;
}

}  // namespace norvask::testing

namespace norvask::testing {
namespace {

const HelperSwitch kWriterSwitch(kHudsonWriterSwitch, runHudsonWriter);

}  // namespace
}  // namespace norvask::testing
