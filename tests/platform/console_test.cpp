#include "platform/console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace norvask {
namespace {

TEST(ConsoleTest, ConvertsCodePage437ToUtf8) {
  EXPECT_EQ(platform::cp437ToUtf8("a\xFE" "b"), "a\u25A0b");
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
