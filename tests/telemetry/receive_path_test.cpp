/*
 * Checks PushStagedPackets, which moves complete packets from a PacketAssembler into an EventRing.
 * Bytes are staged directly and the ring is read back through DispatchAt. The cases cover the
 * attachment slot being cleared, a malformed header stopping intake, and a packet split across two
 * stagings.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "telemetry/event_attachment.h"
#include "telemetry/receive_path.h"
#include "tests/telemetry/ring_test_support.h"

namespace VLM::Telemetry {
namespace {

using Testing::DispatchAt;
using Testing::EncodePackets;
using Testing::MakeRecord;
using Testing::PacketHeader;

class ReceivePathTest : public testing::Test {
 protected:
  // Copies the bytes in one go without draining, so each call's bytes must fit the free room.
  void Stage(const std::vector<unsigned char>& bytes) {
    auto room = staging.FreeSpace();
    ASSERT_LE(bytes.size(), room.size());
    std::memcpy(room.data(), bytes.data(), bytes.size());
    staging.Commit(bytes.size());
  }

  // Declared before ring, so it exists by the time ring is built with it.
  StreamErrorList errors;
  EventRing ring{errors};
  PacketAssembler staging;
};

TEST_F(ReceivePathTest, AttachmentSlotOfAReceivedRecordIsCleared) {
  std::vector<TelemetryEvent> records = {MakeRecord(1.0, 1, kAttachmentEventType),
                                         MakeRecord(1.0, 2, Testing::kPlainType)};
  for (auto& r : records) {
    std::memset(r.payload + 8, 0xC3, 24);  // bytes 8..31: a "pointer" at 16..23 and its neighbours
  }
  Stage(EncodePackets(records));
  ASSERT_EQ(PushStagedPackets(staging, ring, 10.0), IntakeResult::kOk);

  // Delivery destroys attachments: had the slot kept the sender's bytes, this would delete them.
  const auto d = DispatchAt(ring, 100.0);
  ASSERT_EQ(d.records.size(), 2u);
  const TelemetryEvent& carrier = d.records[0];
  EXPECT_EQ(carrier.type, kAttachmentEventType);
  for (size_t i = 8; i < 32; ++i) {
    // Only bytes 16..23 are zeroed for the attachment type; the bytes around them keep the
    // sender's 0xC3.
    EXPECT_EQ(carrier.payload[i], (i >= 16 && i < 24) ? 0x00 : 0xC3) << "byte " << i;
  }
  // Other types keep those bytes: they are payload there.
  for (size_t i = 8; i < 32; ++i) {
    EXPECT_EQ(d.records[1].payload[i], 0xC3) << "byte " << i;
  }
}

TEST_F(ReceivePathTest, MalformedHeaderStopsIntakeAfterThePacketsBeforeIt) {
  std::vector<unsigned char> bytes = EncodePackets(Testing::NumberedRecords(3, 1.0, 0.01));
  // The count says two records but the length fits one, so this header is refused.
  const auto bad = PacketHeader(16 + 112, 2);
  bytes.insert(bytes.end(), bad.begin(), bad.end());
  const auto after = EncodePackets(Testing::NumberedRecords(3, 2.0, 0.01, 100));
  bytes.insert(bytes.end(), after.begin(), after.end());
  Stage(bytes);

  EXPECT_EQ(PushStagedPackets(staging, ring, 10.0), IntakeResult::kMalformed);
  // Only the three records before the bad header reach the ring; the packet after it, numbered
  // from 100, does not.
  EXPECT_EQ(ring.Counters().pushed, 3u);
  EXPECT_EQ(DispatchAt(ring, 100.0).Sequences(), (std::vector<uint64_t>{0, 1, 2}));
}

TEST_F(ReceivePathTest, PartialPacketWaitsForTheRestOfItsBytes) {
  const auto bytes = EncodePackets(Testing::NumberedRecords(5, 1.0, 0.01));
  // 100 bytes is less than the 16 + 5 x 112 = 576 of the packet, so nothing is pushed yet and the
  // result is still kOk.
  Stage(std::vector<unsigned char>(bytes.begin(), bytes.begin() + 100));
  EXPECT_EQ(PushStagedPackets(staging, ring, 10.0), IntakeResult::kOk);
  EXPECT_EQ(ring.Counters().pushed, 0u);
  Stage(std::vector<unsigned char>(bytes.begin() + 100, bytes.end()));
  EXPECT_EQ(PushStagedPackets(staging, ring, 10.0), IntakeResult::kOk);
  EXPECT_EQ(ring.Counters().pushed, 5u);
}

}  // namespace
}  // namespace VLM::Telemetry
