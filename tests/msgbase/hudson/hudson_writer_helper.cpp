#include "hudson_writer_helper.h"

#include <string>

#include "msgbase/hudson/hudson_message_base.h"
#include "support/helper_switch.h"
#include "support/test_env.h"
#include "support/writer_process.h"

namespace norvask::testing {

int runHudsonWriter(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string path = argv[0];
  HudsonMessageBase base(testEnv());
  // Short pauses between lock tries, so that two writers take turns fast.
  const WriterOptions options{2, 5000, true, "done"};
  return runWriter(testEnv(), base, argv, options, [&](MessageBase& m, long i) {
    m.setFromName(Text("Writer " + std::to_string(i)));
    m.setEchoed(true);
    m.writeLine(Text("Message " + std::to_string(i) + " of process " + path));
  });
}

}  // namespace norvask::testing

namespace norvask::testing {
namespace {

const HelperSwitch kWriterSwitch(kHudsonWriterSwitch, runHudsonWriter);

}  // namespace
}  // namespace norvask::testing
