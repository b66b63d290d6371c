/*
 * Checks how a host setup is read and written in its two sizes, and how the search list is put
 * together. rawSetup() plants different values in the old tables and in the extension block, so
 * the decode tests can tell which place a getter answered from: revision 2 must use the former,
 * revision 3 the latter. The round-trip test fills the struct by hand instead, and the search-list
 * test sets environment variables for its own scope.
 */
#include "host/host_setup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/test_env.h"

using norvask::testing::testEnv;

namespace norvask {
namespace {

using Bytes = std::vector<std::byte>;

void put(Bytes& b, std::size_t at, std::initializer_list<int> values) {
  for (int v : values) b[at++] = static_cast<std::byte>(v);
}
void putText(Bytes& b, std::size_t at, const char* s) {
  std::memcpy(b.data() + at, s, std::strlen(s));
}

// A raw setup with different addresses in the old table at 32 and in the
// extension block, and bad-echo numbers in both places.
Bytes rawSetup(int revision) {
  // Both revisions get the full-size buffer; the revision 2 test cuts it to the base size itself.
  Bytes b(HostSetup::kEncodedSize);
  put(b, 0, {2, 0});
  put(b, 10, {17});
  put(b, 32, {1, 0, 1, 0, 1, 0, 0, 0});            // akas[0] 1:1/1 in the old table
  put(b, 32 + 8 * 10, {1, 0, 1, 0, 11, 0, 0, 0});  // akas[10] 1:1/11
  putText(b, 612, "C:\\GECHO\\MSGBASE\\");
  putText(b, 665, "C:\\GECHO\\NETMAIL\\");
  putText(b, 1221, "First origin");
  // Origins are 61 bytes apart and counted from 1: number n starts at 1160 + 61 * n, which gives
  // 1221 for the first and 2380 for the twentieth.
  putText(b, 1160 + 61 * 20, "Twentieth origin");
  put(b, 3860, {1, revision});
  putText(b, 3863, "C:\\GECHO\\BAD\\");
  put(b, 5067, {2, 0, 0x9C, 0x13, 1, 0, 0, 0});            // akas[0] 2:5020/1
  put(b, 5067 + 8 * 31, {2, 0, 0x9C, 0x13, 99, 0, 3, 0});  // akas[31] 2:5020/99.3
  put(b, 5495, {0x2C, 0x01});                              // board 300
  return b;
}

TEST(HostSetupTest, RevisionTwoReadsTheOldAddressTableAndTheLegacyBoard) {
  const Bytes raw = rawSetup(2);
  // Only the base part is handed over, so decoding must succeed without the extension block,
  // although raw holds one.
  const HostSetup s = HostSetup::decodeFrom(std::span(raw).first(HostSetup::kBaseSize));
  EXPECT_EQ(s.version, 2);
  EXPECT_FALSE(s.hasExtension());
  EXPECT_EQ(s.akaCount(), 11u);
  EXPECT_EQ(s.aka(0).node, 1);
  EXPECT_EQ(s.aka(10).node, 11);
  EXPECT_EQ(s.aka(11).zone, 0);  // past the table
  EXPECT_EQ(s.badEchoBoardNumber(), 17);
  EXPECT_EQ(s.hudsonDirectory, Text("C:\\GECHO\\MSGBASE\\"));
  EXPECT_EQ(s.netmailDirectory, Text("C:\\GECHO\\NETMAIL\\"));
  EXPECT_EQ(s.origin(1), Text("First origin"));
  EXPECT_EQ(s.origin(20), Text("Twentieth origin"));
  // Numbers outside 1 to 20 give an empty text instead of a neighbouring field.
  EXPECT_EQ(s.origin(0), Text());
  EXPECT_EQ(s.origin(21), Text());
  EXPECT_EQ(s.majorVersion, 1);
  EXPECT_EQ(s.revision, 2);
  EXPECT_EQ(s.legacyBadEchoDirectory, Text("C:\\GECHO\\BAD\\"));
}

TEST(HostSetupTest, ExtensionBlockHoldsThe32AddressesAndA16BitBadEchoBoard) {
  const HostSetup s = HostSetup::decodeFrom(rawSetup(3));
  EXPECT_TRUE(s.hasExtension());
  EXPECT_EQ(s.akaCount(), 32u);
  EXPECT_EQ(s.aka(0).net, 5020);  // not the old table's 1:1/1
  EXPECT_EQ(s.aka(0).node, 1);
  EXPECT_EQ(s.aka(31).node, 99);
  EXPECT_EQ(s.aka(31).point, 3);
  EXPECT_EQ(s.badEchoBoardNumber(), 300);  // both bytes of the word
}

TEST(HostSetupTest, EncodeThenDecodeKeepsEveryField) {
  for (std::uint8_t revision : {2, 3}) {
    HostSetup s;
    // The revision comes first because akaCount() and encodedSize() depend on it: the last address
    // slot is 10 for revision 2 and 31 for revision 3.
    s.revision = revision;
    s.majorVersion = 1;
    s.legacyBadEchoBoard = 9;
    // 4711 does not fit in a byte, so it survives only if the extension's word is written in full.
    s.badEchoBoard = revision > 2 ? 4711 : 0;
    s.akas[0].zone = 2;
    s.akas[0].node = 7;
    s.akas[s.akaCount() - 1].node = 42;
    s.hudsonDirectory = "H";
    s.netmailDirectory = "N";
    s.origins[19] = "O20";
    s.legacyBadEchoDirectory = "B";
    Bytes b(s.encodedSize());
    s.encodeTo(b);
    EXPECT_EQ(b.size(), revision > 2 ? 5605u : 5067u);
    const HostSetup d = HostSetup::decodeFrom(b);
    EXPECT_EQ(d.revision, revision);
    EXPECT_EQ(d.badEchoBoardNumber(), revision > 2 ? 4711 : 9);
    EXPECT_EQ(d.aka(0).node, 7);
    EXPECT_EQ(d.aka(d.akaCount() - 1).node, 42);
    EXPECT_EQ(d.origin(20), Text("O20"));
    EXPECT_EQ(d.legacyBadEchoDirectory, Text("B"));
    // Encoding the decoded copy again must give the same bytes, which also covers fields the
    // checks above do not name.
    Bytes again(d.encodedSize());
    d.encodeTo(again);
    EXPECT_EQ(again, b);
  }
}

TEST(HostSetupTest, SearchListIsHostDirectoryThenPathThenGe) {
  testing::ScopedEnv path("PATH", "/p1;/p2");
  {
    testing::ScopedEnv ge("GE", "C:\\GE");
    EXPECT_EQ(hostSearchList(testEnv(), "C:\\GECHO\\"), "C:\\GECHO\\;/p1;/p2;C:\\GE");
  }
  // Empty parts keep their separators: with no host directory and no GE the list starts and ends
  // with a semicolon.
  testing::ScopedEnv ge("GE", nullptr);
  EXPECT_EQ(hostSearchList(testEnv(), ""), ";/p1;/p2;");
  // A long PATH is not cut: GE, which comes last, is still searched.
  const std::string longPath(400, 'p');
  testing::ScopedEnv longer("PATH", longPath.c_str());
  testing::ScopedEnv ge2("GE", "C:\\GE");
  EXPECT_EQ(hostSearchList(testEnv(), "H"), "H;" + longPath + ";C:\\GE");
}

}  // namespace
}  // namespace norvask
