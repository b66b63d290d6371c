#include "msgbase/fido/fido_header.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace norvask::fido {
namespace {

FidoHeader sampleHeader() {
  FidoHeader h;
  h.fromName = "Sysop";
  h.toName = "All";
  h.subject = "Test";
  h.dateTime = "15 Mar 96  14:07:00";
  h.timesRead = 0x0102;
  h.destNode = 100;
  h.origNode = 5;
  h.cost = 0x0304;
  h.origNet = 234;
  h.destNet = 500;
  h.dateWritten = 0x206F7060;
  h.dateStored = 0x11223344;
  h.replyTo = 0xFFFF;
  h.attribute = 0x0181;
  h.nextReply = 7;
  return h;
}

TEST(FidoHeaderTest, EncodesEveryFieldAtItsOffsetLowByteFirst) {
  std::array<uint8_t, FidoHeader::kEncodedSize> bytes;
  bytes.fill(0xEE);
  sampleHeader().encodeTo(bytes);
  EXPECT_EQ(std::memcmp(bytes.data(), "Sysop\0", 6), 0);
  EXPECT_EQ(bytes[35], 0);
  EXPECT_EQ(std::memcmp(bytes.data() + 36, "All\0", 4), 0);
  EXPECT_EQ(std::memcmp(bytes.data() + 72, "Test\0", 5), 0);
  EXPECT_EQ(std::memcmp(bytes.data() + 144, "15 Mar 96  14:07:00\0", 20), 0);
  const std::array<uint8_t, 26> tail = {0x02, 0x01, 100,  0,    5,    0,    0x04, 0x03, 234,
                                        0,    0xF4, 0x01, 0x60, 0x70, 0x6F, 0x20, 0x44, 0x33,
                                        0x22, 0x11, 0xFF, 0xFF, 0x81, 0x01, 7,    0};
  EXPECT_EQ(std::memcmp(bytes.data() + 164, tail.data(), tail.size()), 0);
}

TEST(FidoHeaderTest, RoundTripsAndCutsTextsToTheirWidth) {
  FidoHeader h = sampleHeader();
  h.fromName = Text(40, 'x');
  h.subject = Text(80, 's');
  std::array<uint8_t, FidoHeader::kEncodedSize> bytes{};
  h.encodeTo(bytes);
  FidoHeader back;
  ASSERT_TRUE(back.decodeFrom(bytes));
  EXPECT_EQ(back.fromName, Text(35, 'x'));
  EXPECT_EQ(back.subject, Text(71, 's'));
  EXPECT_EQ(back.toName, h.toName);
  EXPECT_EQ(back.dateTime, h.dateTime);
  EXPECT_EQ(back.dateWritten, h.dateWritten);
  EXPECT_EQ(back.dateStored, h.dateStored);
  EXPECT_EQ(back.replyTo, 0xFFFF);
  EXPECT_EQ(back.attribute, 0x0181);
  EXPECT_EQ(back.destNet, 500);
}

TEST(FidoHeaderTest, ShortInputIsRefusedAndLeavesTheRecord) {
  std::array<uint8_t, FidoHeader::kEncodedSize - 1> bytes{};
  FidoHeader h = sampleHeader();
  EXPECT_FALSE(h.decodeFrom(bytes));
  EXPECT_EQ(h.fromName, Text("Sysop"));
}

}  // namespace
}  // namespace norvask::fido
