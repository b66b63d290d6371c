/*
 * Checks comparison, text output, parsing and the stored form of a four-part address of zone, net,
 * node and point. Parsing fills missing parts from a default address, and the tests look at both
 * its answer and the address it leaves behind. The stored form is then checked byte by byte and
 * read back.
 */
#include "util/net_address.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace norvask {

// Lives in the namespace of NetAddress so that GoogleTest finds it by argument-dependent lookup.
// It prints the point even when it is 0, unlike addressToText.
inline std::ostream& operator<<(std::ostream& os, const NetAddress& a) {
  return os << a.zone << ':' << a.net << '/' << a.node << '.' << a.point;
}

namespace {

TEST(NetAddressTest, EqualityComparesAllFourWords) {
  EXPECT_TRUE(addressEquals({2, 450, 1, 0}, {2, 450, 1, 0}));
  EXPECT_FALSE(addressEquals({2, 450, 1, 0}, {2, 450, 1, 5}));
  EXPECT_FALSE(addressEquals({1, 450, 1, 0}, {2, 450, 1, 0}));
  EXPECT_FALSE(addressEquals({2, 451, 1, 0}, {2, 450, 1, 0}));
  EXPECT_FALSE(addressEquals({2, 450, 2, 0}, {2, 450, 1, 0}));
  EXPECT_TRUE((NetAddress{2, 450, 1, 5} == NetAddress{2, 450, 1, 5}));
}

TEST(NetAddressTest, TextForms) {
  struct Case {
    NetAddress address;
    const char* text;
    const char* noPoint;
  };
  // A point of 0 is left out of the text. The last row has the widest value in each part, which
  // gives the longest text.
  const Case cases[] = {
      {{2, 450, 1, 0}, "2:450/1", "2:450/1"},
      {{2, 450, 1, 5}, "2:450/1.5", "2:450/1"},
      {{0, 0, 0, 0}, "0:0/0", "0:0/0"},
      {{65535, 65535, 65535, 65535}, "65535:65535/65535.65535", "65535:65535/65535"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(addressToText(c.address), Text(c.text));
    EXPECT_EQ(addressToTextNoPoint(c.address), Text(c.noPoint));
  }
}

TEST(NetAddressTest, ParseAgainstTheDefault) {
  const NetAddress def{2, 450, 100, 7};  // the point is never taken from it
  struct Case {
    const char* text;
    NetAddress address;
    bool ok;
  };
  // A part that is absent comes from the default, as the net and node do for "3:", while an empty
  // zone before ':' or an empty net before '/' is an error. A part that is no number becomes 0 and
  // the others are still filled in, so a failed parse leaves a partial address. Numbers keep their
  // low 16 bits: 70000 - 65536 = 4464.
  const Case cases[] = {
      {"2:450/1.5@fidonet", {2, 450, 1, 5}, true},
      {"2:450/1.5@fido.net:x/y", {2, 450, 1, 5}, true},  // the domain is cut first
      {"1:234/5", {1, 234, 5, 0}, true},
      {"1.5", {2, 450, 1, 5}, true},
      {"450/1", {2, 450, 1, 0}, true},
      {"3:", {3, 450, 100, 0}, true},
      {"/7", {2, 0, 7, 0}, false},  // an empty net fails
      {"", {2, 450, 100, 0}, true},
      {"   ", {2, 450, 100, 0}, true},
      {".9", {2, 450, 100, 9}, true},
      {" 2 : 450 / 17 ", {2, 450, 17, 0}, true},
      {"2:/1", {2, 0, 1, 0}, false},
      {"2:450/abc", {2, 450, 0, 0}, false},
      {"2:450/1.x", {2, 450, 1, 0}, true},  // a bad point is only 0
      {"x:450/1", {0, 450, 1, 0}, false},
      {":450/1", {0, 450, 1, 0}, false},
      {"2:-1/1", {2, 65535, 1, 0}, true},  // low 16 bits
      {"2:70000/1", {2, 4464, 1, 0}, true},
      {"2:$1C2/$a", {2, 450, 10, 0}, true},
      {"2:450/1.5.6", {2, 450, 1, 0}, true},  // point "5.6" is not a number
      {"2:450:1/2", {2, 0, 2, 0}, false},     // net "450:1"
      {"2:99999999999/1", {2, 0, 1, 0}, false},
  };
  for (const auto& c : cases) {
    // Starting from 9 in each part shows that the parser sets all four, on failure too.
    NetAddress out{9, 9, 9, 9};
    EXPECT_EQ(parseAddress(Text(c.text), def, out), c.ok) << '"' << c.text << '"';
    EXPECT_EQ(out, c.address) << '"' << c.text << '"';
    // The same from a view into a longer line: nothing behind the view is read.
    const std::string line = std::string(c.text) + "9.9@x";
    NetAddress fromView{9, 9, 9, 9};
    EXPECT_EQ(parseAddress(std::string_view(line).substr(0, std::strlen(c.text)), def, fromView),
              c.ok)
        << '"' << c.text << '"';
    EXPECT_EQ(fromView, c.address) << '"' << c.text << '"';
  }
  // A view is read as a text holds it: its first 255 bytes.
  const std::string longLine = std::string(255, ' ') + "2:5020/1";
  NetAddress out;
  EXPECT_TRUE(parseAddress(std::string_view(longLine), def, out));
  // The cut leaves 255 blanks, which parse like an empty text: the default address with point 0.
  EXPECT_EQ(out, (NetAddress{def.zone, def.net, def.node, 0}));
}

TEST(NetAddressTest, StoredFormIsFourLittleEndianWords) {
  const NetAddress a{2, 450, 0x1234, 65535};
  std::vector<uint8_t> b(10, 0xEE);
  encodeAddress(b, 1, a);
  // Net 450 is 0x01C2 and is stored as C2 01. The 0xEE at both ends shows that exactly eight bytes
  // are written.
  EXPECT_EQ(b, (std::vector<uint8_t>{0xEE, 2, 0, 0xC2, 0x01, 0x34, 0x12, 0xFF, 0xFF, 0xEE}));
  EXPECT_EQ(decodeAddress(b, 1), a);

  std::array<std::byte, kNetAddressSize> raw{};
  encodeAddress(std::span<std::byte>(raw), 0, a);
  EXPECT_EQ(decodeAddress(std::span<const std::byte>(raw), 0), a);

  // A damaged, short buffer never reads outside itself.
  const std::vector<uint8_t> shortBuf = {1, 0, 2, 0};
  // Only zone and net are present; the two missing words read as 0.
  EXPECT_EQ(decodeAddress(shortBuf, 0), (NetAddress{1, 2, 0, 0}));
}

}  // namespace
}  // namespace norvask
