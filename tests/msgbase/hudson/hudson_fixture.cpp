/*
 * Sets up Hudson bases in a temporary directory and moves their raw bytes in and out for the
 * tests. writeBase encodes messages into the five files through putFile, and readBase takes them
 * back for comparison, so contents are checked apart from the code under test. The retry settings
 * belong to the shared test Env, so the constructor saves them and the destructor restores them
 * for later tests.
 */
#include "hudson_fixture.h"

#include <algorithm>

namespace norvask::testing {

HudsonFixture::HudsonFixture()
    : savedRetries_(testEnv().retries().tries), savedWait_(testEnv().retries().lockWaitMs) {
  tmp_.makeDir("HUDSON");
}

HudsonFixture::~HudsonFixture() {
  testEnv().retries().tries = savedRetries_;
  testEnv().retries().lockWaitMs = savedWait_;
}

std::string HudsonFixture::pathOf(uint16_t board) {
  std::string digits = std::to_string(board);
  // Board 7 becomes "007". The min keeps the unsigned subtraction from wrapping for boards of four
  // or more digits, which get no padding.
  return std::string(3 - std::min<std::size_t>(3, digits.size()), '0') + digits + kDir;
}

std::string HudsonFixture::hostFile(std::string_view name) const {
  return tmp_.sub("HUDSON/" + std::string(name));
}

void HudsonFixture::writeBase(const std::vector<RawMessage>& messages) {
  const RawBase b = encodeBase(messages);
  putFile("MSGINFO.BBS", b.info);
  putFile("MSGIDX.BBS", b.index);
  putFile("MSGTOIDX.BBS", b.names);
  putFile("MSGHDR.BBS", b.headers);
  putFile("MSGTXT.BBS", b.text);
}

RawBase HudsonFixture::readBase() const {
  return RawBase{fileBytes("MSGINFO.BBS"), fileBytes("MSGIDX.BBS"), fileBytes("MSGTOIDX.BBS"),
                 fileBytes("MSGHDR.BBS"), fileBytes("MSGTXT.BBS")};
}

std::string HudsonFixture::fileBytes(std::string_view name) const {
  return tmp_.readFile("HUDSON/" + std::string(name));
}

void HudsonFixture::putFile(std::string_view name, std::string_view bytes) {
  tmp_.writeFile("HUDSON/" + std::string(name), bytes);
  // The listing cache learns of files written behind its back when the
  // drive map is set again.
  platform::clearDirectoryCache(testEnv());
}

std::unique_ptr<HudsonMessageBase> HudsonFixture::makeBase(uint16_t board, bool openIt) {
  auto base = std::make_unique<HudsonMessageBase>(testEnv());
  base->setPath(Text(pathOf(board)));
  if (openIt) {
    // A failed open marks the test as failed but doesn't stop it, so the caller still gets an
    // object, then not open.
    EXPECT_EQ(base->open(), 0);
  }
  return base;
}

void HudsonFixture::shortenRetries(uint16_t tries, uint16_t waitMs) {
  testEnv().retries().tries = tries;
  testEnv().retries().lockWaitMs = waitMs;
}

}  // namespace norvask::testing
