/*
 * Checks how console text leaves the program, in three stages: the code page 437 translation, the
 * bytes a Console writes in terminal mode, and the choice whether a stream is treated as a
 * terminal at all. Console output goes to a temporary file that is read back and searched for
 * escape sequences. The last test replaces the system calls, so the terminal state and the
 * environment come from the test and not from the machine.
 */
#include "platform/console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>

#include "platform/linux_system_calls.h"

namespace norvask {
namespace {

TEST(ConsoleTest, ConvertsCodePage437ToUtf8) {
  // The literal is split because a hex escape takes all hex digits after it; unsplit, the b would
  // become part of \xFE.
  EXPECT_EQ(platform::cp437ToUtf8("a\xFE"
                                  "b"),
            "a\u25A0b");
  EXPECT_EQ(platform::cp437ToUtf8("\xC0\xC4"), "\u2514\u2500");
  EXPECT_EQ(platform::cp437ToUtf8("\x80\xFF"), "\u00C7\u00A0");
  EXPECT_EQ(platform::cp437ToUtf8("\r\n\t"), "\r\n\t");
}

TEST(ConsoleTest, TerminalModeUsesAnsiSequences) {
  std::FILE* file = std::tmpfile();
  {
    platform::Console console(file, true);
    console.clearScreen(7);
    console.writeAt(1, 1, 14, "X");
    // Arguments are column, then row, while the sequence puts the row first: (1, 4) gives
    // ESC[4;1H.
    console.moveCursor(1, 4);
  }
  std::fflush(file);
  std::rewind(file);
  char buffer[256] = {};
  const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, file);
  std::fclose(file);
  const std::string out(buffer, n);
  EXPECT_NE(out.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(out.find("\x1b[1;1H"), std::string::npos);
  EXPECT_NE(out.find("\x1b[0;93;40mX"), std::string::npos);  // yellow on black
  EXPECT_NE(out.find("\x1b[4;1H"), std::string::npos);
}

}  // namespace
}  // namespace norvask

namespace norvask::platform {
namespace {

// A terminal on a seam whose environment the test sets.
class TerminalCalls : public ForwardingSystemCalls {
 public:
  TerminalCalls(SystemCalls& target, std::map<std::string, std::string> env)
      : ForwardingSystemCalls(target), env_(std::move(env)) {}
  // Calling each descriptor a terminal lets the temporary file pass, so that only the environment
  // decides the outcome.
  bool isTerminal(int) override { return true; }
  std::optional<std::string> environment(const std::string& name) override {
    auto it = env_.find(name);
    if (it == env_.end()) return std::nullopt;
    return it->second;
  }

 private:
  std::map<std::string, std::string> env_;
};

TEST(ConsoleTest, NoColorAndADumbTerminalGetNoScreenSequences) {
  struct Case {
    std::map<std::string, std::string> env;
    bool screen;
  };
  const Case cases[] = {
      {{{"TERM", "xterm"}}, true},
      {{{"TERM", "xterm"}, {"NO_COLOR", "1"}}, false},
      {{{"TERM", "xterm"}, {"NO_COLOR", ""}}, true},  // set to nothing asks for nothing
      {{{"TERM", "dumb"}}, false},
  };
  LinuxSystemCalls real;
  for (const Case& c : cases) {
    TerminalCalls calls(real, c.env);
    std::FILE* file = std::tmpfile();
    Console console(file, calls);
    EXPECT_EQ(console.isTerminal(), c.screen) << c.env.size();
    std::fclose(file);
  }
}

}  // namespace
}  // namespace norvask::platform
