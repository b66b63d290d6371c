#include "jam_writer_helper.h"

#include <cstdlib>
#include <iostream>
#include <string>

#include "fileio/dos_file.h"
#include "msgbase/jam/jam_message_base.h"
#include "support/helper_switch.h"

namespace norvask::testing {

int runJamWriter(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string path = argv[0];
  const long count = std::strtol(argv[1], nullptr, 10);
  const std::string tag = argv[2];
  // Short pauses and many tries, so that the two writers take turns often.
  fileServices().lockWaitMs = 1;
  fileServices().fileRetries = 20000;
  JamMessageBase base;
  base.setPath(Text(path));
  if (base.open() != 0) {
    std::cout << "failed open" << std::endl;
    return 3;
  }
  // Both writers start together: each waits for a line on its input.
  std::cout << "ready" << std::endl;
  std::string go;
  std::getline(std::cin, go);
  for (long i = 1; i <= count; ++i) {
    const std::string name = tag + " " + std::to_string(i);
    base.setMailType(1);
    base.startNewMessage();
    base.setFromName("Writer");
    base.setToName(Text(name));
    base.setSubject("Concurrent");
    base.writeLine(Text(name));
    const uint16_t status = base.writeMessage();
    if (status != 0) {
      std::cout << "failed " << i << " " << status << std::endl;
      return 4;
    }
  }
  base.close();
  std::cout << "stored" << std::endl;
  return 0;
}

}  // namespace norvask::testing

namespace norvask::testing {
namespace {

const HelperSwitch kWriterSwitch(kJamWriterSwitch, runJamWriter);

}  // namespace
}  // namespace norvask::testing
