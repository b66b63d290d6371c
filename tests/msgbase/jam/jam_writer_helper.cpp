#include "jam_writer_helper.h"

#include <string>

#include "msgbase/jam/jam_message_base.h"
#include "support/helper_switch.h"
#include "support/test_env.h"
#include "support/writer_process.h"

namespace norvask::testing {

int runJamWriter(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string tag = argv[2];
  JamMessageBase base(testEnv());
  // Short pauses and many tries, so that the two writers take turns often.
  const WriterOptions options{1, 20000, false, "stored"};
  return runWriter(testEnv(), base, argv, options, [&](MessageBase& m, long i) {
    const std::string name = tag + " " + std::to_string(i);
    m.setFromName("Writer");
    m.setToName(Text(name));
    m.setSubject("Concurrent");
    m.writeLine(Text(name));
  });
}

}  // namespace norvask::testing

namespace norvask::testing {
namespace {

const HelperSwitch kWriterSwitch(kJamWriterSwitch, runJamWriter);

}  // namespace
}  // namespace norvask::testing
