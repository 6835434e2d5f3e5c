/*
 * Checks that PacketAssembler rebuilds packets from a byte stream arriving in pieces of any size,
 * and that it refuses a bad header once its 16 bytes are staged. AssemblerFeed acts as the socket
 * reader: it copies bytes into the free space, commits them, and drains every complete packet
 * before the next read, collecting each record's sequence number. Comparing those numbers with
 * Range exposes reordering, loss and duplication. The length arithmetic throughout is a 16-byte
 * header plus 112 bytes per record.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "telemetry/packet_assembler.h"
#include "tests/telemetry/test_records.h"

namespace VLM::Telemetry {
namespace {

using Testing::EncodePackets;
using Testing::NumberedRecords;
using Testing::PacketHeader;
using Testing::SequenceOf;
using Status = PacketAssembler::Status;

// Feeds `bytes` to the assembler in pieces of the given sizes (the last one repeated), as reads
// from a socket would, and returns the sequence numbers of the records taken, in order.
class AssemblerFeed {
 public:
  // Each read is clipped to the free room and to the bytes left, so oversized piece sizes are
  // harmless; returns kMalformed as soon as a drain reports it, otherwise kNeedMore once every
  // byte is committed.
  Status Feed(const std::vector<unsigned char>& bytes, std::vector<size_t> pieces) {
    size_t at = 0;
    size_t piece = 0;
    while (at < bytes.size()) {
      std::span<unsigned char> room = sut.FreeSpace();
      EXPECT_FALSE(room.empty()) << "no room while assembling";
      const size_t want = pieces[std::min(piece++, pieces.size() - 1)];
      const size_t n = std::min({want, room.size(), bytes.size() - at});
      std::memcpy(room.data(), bytes.data() + at, n);
      sut.Commit(n);
      at += n;
      const Status s = Drain();
      if (s == Status::kMalformed) {
        return s;
      }
    }
    return Status::kNeedMore;
  }

  // Takes packets until Next reports anything but kPacket, and returns that status; each record is
  // copied out of the packet into a TelemetryEvent before its sequence is read.
  Status Drain() {
    PacketAssembler::Packet p;
    Status s;
    while ((s = sut.Next(p)) == Status::kPacket) {
      ++packets;
      for (size_t i = 0; i < p.count; ++i) {
        TelemetryEvent e;
        std::memcpy(&e, p.records + i * kRecordSize, kRecordSize);
        sequences.push_back(SequenceOf(e));
      }
    }
    return s;
  }

  PacketAssembler sut;
  std::vector<uint64_t> sequences;
  size_t packets = 0;
};

// Expected sequences for records numbered from zero, for example Range(3) gives 0, 1, 2.
std::vector<uint64_t> Range(uint64_t count) {
  std::vector<uint64_t> v(count);
  for (uint64_t i = 0; i < count; ++i) v[i] = i;
  return v;
}

TEST(PacketAssemblerTest, PacketCutAtAnyPointIsAssembledWhole) {
  const auto records = NumberedRecords(64 + 3, 1.0, 0.001);
  const auto bytes = EncodePackets(records, 64);  // a full packet, then one of three records
  // Every split point from the first byte to the last: the first read takes cut bytes and the
  // second, asked for the whole size, is clipped to the rest, so headers and records both get
  // torn.
  for (size_t cut = 1; cut < bytes.size(); ++cut) {
    AssemblerFeed feed;
    ASSERT_EQ(feed.Feed(bytes, {cut, bytes.size()}), Status::kNeedMore) << cut;
    ASSERT_EQ(feed.sequences, Range(67)) << "cut at " << cut;
    EXPECT_EQ(feed.sut.Staged(), 0u);
  }
}

TEST(PacketAssemblerTest, StreamReadOneByteAtATimeIsAssembled) {
  const auto records = NumberedRecords(200, 1.0, 0.001);
  AssemblerFeed feed;
  feed.Feed(EncodePackets(records, 64), {1});
  EXPECT_EQ(feed.sequences, Range(200));
  // 200 records at 64 per packet give packets of 64, 64, 64 and 8.
  EXPECT_EQ(feed.packets, 4u);
}

TEST(PacketAssemblerTest, TwoPacketsInOneReadAreBothTaken) {
  const auto records = NumberedRecords(128, 1.0, 0.001);
  const auto bytes = EncodePackets(records, 64);
  // Each 64-record packet is 16 + 112 x 64 = 7184 bytes, so two make 14368.
  ASSERT_EQ(bytes.size(), kStagingCapacity);  // exactly what the staging buffer holds
  AssemblerFeed feed;
  feed.Feed(bytes, {bytes.size()});
  EXPECT_EQ(feed.packets, 2u);
  EXPECT_EQ(feed.sequences, Range(128));
}

TEST(PacketAssemblerTest, ReadsOfOddSizesNeverRunOutOfRoom) {
  const auto records = NumberedRecords(64 * 40, 1.0, 0.001);
  const auto bytes = EncodePackets(records, 64);
  AssemblerFeed feed;
  // 7183 and 7185 stop one byte either side of a 7184-byte packet boundary; 14368 asks for the
  // whole buffer and is clipped to the free room.
  feed.Feed(bytes, {7183, 1, 9000, 14368, 5, 7185});
  EXPECT_EQ(feed.sequences, Range(64 * 40));
}

TEST(PacketAssemblerTest, EmptyPacketAndLargestStageablePacketAreAccepted) {
  std::vector<unsigned char> bytes;
  AppendPacket({}, bytes);  // no records: the header alone
  const auto big = NumberedRecords(128, 1.0, 0.001, 10);
  // 128 records make 16 + 14336 = 14352 bytes, the largest packet that fits staging.
  const auto bigBytes = EncodePackets(big, 128);
  bytes.insert(bytes.end(), bigBytes.begin(), bigBytes.end());
  AssemblerFeed feed;
  EXPECT_EQ(feed.Feed(bytes, {100}), Status::kNeedMore);
  EXPECT_EQ(feed.packets, 2u);
  ASSERT_EQ(feed.sequences.size(), 128u);
  EXPECT_EQ(feed.sequences.front(), 10u);
}

struct BadHeader {
  const char* name;
  uint64_t totalLength;
  uint64_t recordCount;
};

class MalformedHeaderTest : public testing::TestWithParam<BadHeader> {};

TEST_P(MalformedHeaderTest, HeaderIsRefusedAsSoonAsItIsInAndNothingIsTaken) {
  const BadHeader& h = GetParam();
  const auto good = EncodePackets(NumberedRecords(2, 1.0, 0.001), 64);
  std::vector<unsigned char> bytes = good;
  const auto header = PacketHeader(h.totalLength, h.recordCount);
  bytes.insert(bytes.end(), header.begin(), header.end());

  AssemblerFeed feed;
  EXPECT_EQ(feed.Feed(bytes, {bytes.size()}), Status::kMalformed);
  EXPECT_EQ(feed.sequences, Range(2));  // the packet before it was taken
  // Nothing is consumed from a refused header, so Next keeps returning kMalformed on later calls.
  EXPECT_EQ(feed.sut.Staged(), 16u);    // the bad header stays
  PacketAssembler::Packet p;
  EXPECT_EQ(feed.sut.Next(p), Status::kMalformed);
}

// Length must equal 16 + 112 x count exactly, and count may not exceed 128, the most that staging
// holds.
INSTANTIATE_TEST_SUITE_P(
    Headers, MalformedHeaderTest,
    testing::Values(
        BadHeader{"CountAboveLimit", 16 + 112 * 10000ull, 10000},
        BadHeader{"LengthOneTooLong", 16 + 112 + 1, 1},
        BadHeader{"LengthOneTooShort", 16 + 112 - 1, 1},
        BadHeader{"ZeroLengthEmptyPacket", 0, 0},
        BadHeader{"HugeLengthLimitCount", ~0ull, 9999},
        // 16 + 112 x count wraps around to 16 in 64 bits: the count check must come first.
        BadHeader{"CountWrappingTheLength", 16, 0x8000000000000000ull},
        // Valid by count and length, but it could never fit the staging buffer: waiting for it
        // would stall the stream for good.
        BadHeader{"LargestCountAllowed", 16 + 112 * 9999ull, 9999},
        BadHeader{"OneRecordMoreThanStageable", 16 + 112 * 129ull, 129}),
    [](const testing::TestParamInfo<BadHeader>& info) { return std::string(info.param.name); });

TEST(PacketAssemblerTest, HeaderValidityFollowsCountLengthAndRoom) {
  EXPECT_TRUE(IsValidPacketHeader(16, 0));
  EXPECT_TRUE(IsValidPacketHeader(16 + 112 * 64, 64));
  EXPECT_TRUE(IsValidPacketHeader(16 + 112 * 128, 128));
  EXPECT_FALSE(IsValidPacketHeader(16 + 112 * 129, 129));
  // A length for 64 records with a count of 63 is refused: the two must agree.
  EXPECT_FALSE(IsValidPacketHeader(16 + 112 * 64, 63));
}

TEST(PacketAssemblerTest, CommitIsClippedToTheFreeRoom) {
  PacketAssembler sut;
  const size_t room = sut.FreeSpace().size();
  sut.Commit(room + 100);
  EXPECT_EQ(sut.Staged(), kStagingCapacity);
  sut.Reset();
  EXPECT_EQ(sut.Staged(), 0u);
  EXPECT_EQ(sut.FreeSpace().size(), kStagingCapacity);
}

}  // namespace
}  // namespace VLM::Telemetry
