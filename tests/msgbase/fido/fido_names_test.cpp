/*
 * Pins down how message numbers are read from directory entries and how file names are built from
 * a base directory, using literal expected values.
 */
#include "msgbase/fido/fido_names.h"

#include <gtest/gtest.h>

namespace norvask::fido {
namespace {

TEST(FidoNamesTest, EntryNamesGiveNumbersOnlyInsideTheRange) {
  struct Case {
    const char* entry;
    int32_t number;
  };
  // Zero means "not a message": 31999 is the highest number accepted, so 32000 gives 0, while
  // leading zeros or a leading blank still parse.
  const Case cases[] = {
      {"1.MSG", 1},     {"17.MSG", 17},
      {"17.msg", 17},   {"17.Msg", 17},
      {"007.MSG", 7},   {"31999.MSG", 31999},
      {"0.MSG", 0},     {"32000.MSG", 0},
      {"70000.MSG", 0}, {"99999999999.MSG", 0},
      {"ABC.MSG", 0},   {"12A.MSG", 0},
      {".MSG", 0},      {"17", 0},
      {"17.MS", 0},     {"17.MSGX", 0},
      {"17.TXT", 0},    {"17.5.MSG", 0},
      {"-5.MSG", 0},    {" 7.MSG", 7},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(messageNumberOfName(c.entry), c.number) << c.entry;
  }
}

TEST(FidoNamesTest, NamesFollowTheBaseDirectory) {
  // The base already ends in a backslash, and the expected names contain no second one.
  const Text base("C:\\MAIL\\NET\\");
  EXPECT_EQ(messageFileName(base, 17), Text("C:\\MAIL\\NET\\17.MSG"));
  EXPECT_EQ(messageListPattern(base), Text("C:\\MAIL\\NET\\*.MSG"));
  EXPECT_EQ(lastReadFileName(base), Text("C:\\MAIL\\NET\\LastRead"));
  EXPECT_EQ(directoryProbeName(base), Text("C:\\MAIL\\NET\\Nul"));
}

}  // namespace
}  // namespace norvask::fido
