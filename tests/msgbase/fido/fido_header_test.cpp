/*
 * Checks the 190-byte header of a *.MSG file against literal bytes. sampleHeader() supplies a
 * filled record, which is encoded and compared at fixed offsets, or decoded again to see what
 * survives. The stamps get a test of their own because their two words are stored date first,
 * unlike a plain 32-bit number stored low byte first. Input that is too short must leave the
 * record as it was.
 */
#include "msgbase/fido/fido_header.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "util/date_time.h"

namespace norvask::fido {
namespace {

// Several words have two different bytes, such as 0x0102, so that a swapped byte order is noticed.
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
  // A non-zero fill shows whether the encoder really clears the rest of a text field; byte 35 is
  // the last one of the 36-byte sender name.
  bytes.fill(0xEE);
  sampleHeader().encodeTo(bytes);
  EXPECT_EQ(std::memcmp(bytes.data(), "Sysop\0", 6), 0);
  EXPECT_EQ(bytes[35], 0);
  EXPECT_EQ(std::memcmp(bytes.data() + 36, "All\0", 4), 0);
  EXPECT_EQ(std::memcmp(bytes.data() + 72, "Test\0", 5), 0);
  EXPECT_EQ(std::memcmp(bytes.data() + 144, "15 Mar 96  14:07:00\0", 20), 0);
  // The stamps date word first: 0x206F7060 is date 0x206F, time 0x7060.
  const std::array<uint8_t, 26> tail = {0x02, 0x01, 100,  0,    5,    0,    0x04, 0x03, 234,
                                        0,    0xF4, 0x01, 0x6F, 0x20, 0x60, 0x70, 0x22, 0x11,
                                        0x44, 0x33, 0xFF, 0xFF, 0x81, 0x01, 7,    0};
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
  // The fields are 36 and 72 bytes wide and keep one byte for the zero, hence 35 and 71
  // characters.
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

TEST(FidoHeaderTest, StampsAreTheDateWordThenTheTimeWord) {
  // 10 May 2024 14:42:46: date word 0x58AA, time word 0x7557. Read time word
  // first, the same bytes would be 23 Oct 2038.
  const uint32_t packed = packDosDateTime({2024, 5, 10, 14, 42, 46});
  // Date: (2024 - 1980) * 512 + 5 * 32 + 10 = 0x58AA. Time: 14 * 2048 + 42 * 32 + 46 / 2 = 0x7557;
  // seconds are stored halved, so an even number comes back unchanged.
  ASSERT_EQ(packed, 0x58AA7557u);
  const std::array<uint8_t, 4> onDisk = {0xAA, 0x58, 0x57, 0x75};
  std::array<uint8_t, FidoHeader::kEncodedSize> bytes{};
  FidoHeader h;
  h.dateWritten = packed;
  h.dateStored = packed;
  h.encodeTo(bytes);
  EXPECT_EQ(std::memcmp(bytes.data() + kDateWrittenOffset, onDisk.data(), 4), 0);
  EXPECT_EQ(std::memcmp(bytes.data() + kDateStoredOffset, onDisk.data(), 4), 0);

  std::copy(onDisk.begin(), onDisk.end(), bytes.begin() + kDateWrittenOffset);
  bytes[kDateStoredOffset] = 0x21;  // 1 Jan 1980 (date 0x0021), midnight
  bytes[kDateStoredOffset + 1] = 0;
  bytes[kDateStoredOffset + 2] = 0;
  bytes[kDateStoredOffset + 3] = 0;
  FidoHeader back;
  ASSERT_TRUE(back.decodeFrom(bytes));
  EXPECT_EQ(unpackDosDateTime(back.dateWritten), (DateTime{2024, 5, 10, 14, 42, 46}));
  EXPECT_EQ(unpackDosDateTime(back.dateStored), (DateTime{1980, 1, 1, 0, 0, 0}));
}

TEST(FidoHeaderTest, ShortInputIsRefusedAndLeavesTheRecord) {
  std::array<uint8_t, FidoHeader::kEncodedSize - 1> bytes{};
  FidoHeader h = sampleHeader();
  // One byte short of a header. The zero-filled input would blank the name if anything were copied
  // before the length is checked.
  EXPECT_FALSE(h.decodeFrom(bytes));
  EXPECT_EQ(h.fromName, Text("Sysop"));
}

}  // namespace
}  // namespace norvask::fido
