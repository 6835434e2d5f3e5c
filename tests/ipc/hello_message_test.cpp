/*
 * Checks the handshake record HelloMessage and its RingSetDescription through MessageBuffer. The
 * tests cover encoded sizes, round trips, replacing handle indices with names, the status a reply
 * without one decodes to, narrowing of numbers too wide for their field, the rules Check enforces
 * one at a time, and the ranges description decoding accepts. Every test starts from Request, a
 * message from pid 100 to pid 200 with three channels of 0x40000 bytes.
 */
#include "ipc/hello_message.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>
#include <string>

namespace {

using IPC::HelloMessage;
using IPC::MessageBuffer;
using IPC::RingSetDescription;

// Handles are numbered in encoding order: for each channel the four pairs in turn, dataWritten
// before spaceFreed. That gives 24 event handles, 0 to 23, then the mapping at 24 and the link
// event at 25. For example, outgoingReplies[2].spaceFreed is 2*8 + 3*2 + 1 = 23.
HelloMessage Request(bool rings) {
  HelloMessage m;
  m.senderProcessId = 100;
  m.receiverProcessId = 200;
  m.channelCount = 3;
  m.ringSize = 0x40000;
  m.hasRings = rings;
  if (rings) {
    m.rings.channelCount = 3;
    m.rings.ringSize = 0x40000;
    m.rings.creatorProcessId = 100;
    uint64_t handle = 0;
    for (int c = 0; c < 3; ++c) {
      for (auto* p : {&m.rings.incomingCalls[c], &m.rings.incomingReplies[c], &m.rings.outgoingCalls[c],
                      &m.rings.outgoingReplies[c]}) {
        p->dataWritten = handle++;
        p->spaceFreed = handle++;
      }
    }
    m.rings.mapping = handle++;
    m.rings.linkEvent = handle;
  }
  return m;
}

struct SizeCase {
  bool rings;
  bool status;
  int32_t bytes;
};

class HelloSizeTest : public testing::TestWithParam<SizeCase> {};

TEST_P(HelloSizeTest, EncodedSizeMatchesTheWire) {
  MessageBuffer out;
  out.StartWrite(512, false);
  HelloMessage m = Request(GetParam().rings);
  ASSERT_TRUE(GetParam().status ? m.EncodeWithStatus(out) : m.Encode(out));
  // The ring set adds 232 bytes, which is 29 eight-byte numbers: creator, channel count, ring size
  // and 26 handles, as the decode test below writes them. The status adds 8 more, so 69 + 232 =
  // 301, and 301 + 8 = 309.
  EXPECT_EQ(out.Position(), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(RequestsAndResponses, HelloSizeTest,
                         testing::Values(SizeCase{true, false, 301}, SizeCase{false, false, 69},
                                         SizeCase{true, true, 309}, SizeCase{false, true, 77}));

TEST(HelloMessageTest, RoundTripsWithRingsAndStatus) {
  HelloMessage sent = Request(true);
  sent.status = 3;
  MessageBuffer out;
  out.StartWrite(512, false);
  ASSERT_TRUE(sent.EncodeWithStatus(out));
  MessageBuffer in;
  in.StartRead(out.Data(), out.Position());
  HelloMessage got;
  ASSERT_TRUE(got.DecodeWithStatus(in));
  EXPECT_TRUE(in.ConsumedExactly());
  EXPECT_EQ(got.status, 3);
  EXPECT_EQ(got.rings.outgoingReplies[2].spaceFreed, 23u);
  EXPECT_EQ(got.rings.mapping, 24u);
  EXPECT_EQ(got.rings.linkEvent, 25u);
  // Check takes the sender and receiver ids the message must carry, here the ones Request sets.
  EXPECT_TRUE(got.Check(100, 200));
}

TEST(HelloMessageTest, HandleNamesReplaceIndicesInEncodingOrderOrNothingChanges) {
  HelloMessage m = Request(true);
  // Indices as their own names (how Linux names them) leave the description as it was.
  std::vector<uint64_t> names(26);
  for (size_t i = 0; i < names.size(); ++i) names[i] = i;
  // NameHandles replaces each handle value i by names[i], so 26 names are needed, one per handle.
  ASSERT_TRUE(m.rings.NameHandles(names));
  EXPECT_EQ(m.rings.outgoingReplies[2].spaceFreed, 23u);
  EXPECT_EQ(m.rings.linkEvent, 25u);
  // Other names land on the handle each index stood for.
  for (size_t i = 0; i < names.size(); ++i) names[i] = 0x1000 + 4 * i;
  ASSERT_TRUE(m.rings.NameHandles(names));
  EXPECT_EQ(m.rings.incomingCalls[0].dataWritten, 0x1000u);
  // incomingReplies[0].spaceFreed held index 3, so it becomes 0x1000 + 12.
  EXPECT_EQ(m.rings.incomingReplies[0].spaceFreed, 0x1000u + 4 * 3);
  EXPECT_EQ(m.rings.outgoingReplies[2].spaceFreed, 0x1000u + 4 * 23);
  EXPECT_EQ(m.rings.mapping, 0x1000u + 4 * 24);
  EXPECT_EQ(m.rings.linkEvent, 0x1000u + 4 * 25);
  // An index without a name changes nothing.
  HelloMessage short_ = Request(true);
  names.resize(25);
  // With 25 names, index 25 has none, so the call fails and leaves every handle at its index, the
  // first one included.
  EXPECT_FALSE(short_.rings.NameHandles(names));
  EXPECT_EQ(short_.rings.incomingCalls[0].dataWritten, 0u);
  EXPECT_EQ(short_.rings.linkEvent, 25u);
}

TEST(HelloMessageTest, MissingStatusMeansIncompatible) {
  MessageBuffer out;
  out.StartWrite(512, false);
  ASSERT_TRUE(Request(false).Encode(out));
  MessageBuffer in;
  in.StartRead(out.Data(), out.Position());
  HelloMessage got;
  got.status = 0;
  // A reply encoded without a status still decodes, and DecodeWithStatus then writes kIncompatible
  // over the 0 set beforehand.
  EXPECT_TRUE(got.DecodeWithStatus(in));
  EXPECT_EQ(got.status, HelloMessage::kIncompatible);
}

TEST(HelloMessageTest, NumbersAreCutBackToTheirFields) {
  MessageBuffer out;
  out.StartWrite(512, false);
  HelloMessage m = Request(false);
  m.Encode(out);
  // Patch the channel count (the 3rd number after two strings) to 0x100000003.
  const int32_t countOffset = 1 + 8 + 14 + 8 + 5 + 8 + 8;
  int64_t wide = 0x100000003;
  MessageBuffer in;
  std::vector<uint8_t> bytes(out.Data(), out.Data() + out.Position());
  std::memcpy(bytes.data() + countOffset, &wide, 8);
  in.StartRead(bytes.data(), static_cast<int32_t>(bytes.size()));
  HelloMessage got;
  ASSERT_TRUE(got.Decode(in));
  // Decoding keeps only the field's low 32 bits, so 0x100000003 becomes 3.
  EXPECT_EQ(got.channelCount, 3);
}

struct CheckCase {
  const char* name;
  std::function<void(HelloMessage&)> change;
};

class HelloCheckTest : public testing::TestWithParam<CheckCase> {};

TEST_P(HelloCheckTest, RefusesAResponseThatBreaksOneRule) {
  HelloMessage m = Request(true);
  ASSERT_TRUE(m.Check(100, 200));
  // Each case changes one field of a message Check accepts, so a failure pins down that single
  // rule; ringSizeInSet shows that the set's ring size must match the message's.
  GetParam().change(m);
  EXPECT_FALSE(m.Check(100, 200));
}

INSTANTIATE_TEST_SUITE_P(
    Rules, HelloCheckTest,
    testing::Values(CheckCase{"magic", [](HelloMessage& m) { m.magic = "VelmorIPC001\r\n"; }},
                    CheckCase{"greeting", [](HelloMessage& m) { m.greeting = ""; }},
                    CheckCase{"otherGreeting", [](HelloMessage& m) { m.greeting = "Howdy"; }},
                    CheckCase{"sender", [](HelloMessage& m) { m.senderProcessId = 101; }},
                    CheckCase{"receiver", [](HelloMessage& m) { m.receiverProcessId = 201; }},
                    CheckCase{"channels", [](HelloMessage& m) { m.channelCount = 2; }},
                    CheckCase{"ringSize", [](HelloMessage& m) { m.ringSize = 0x20000; }},
                    CheckCase{"ringChannels", [](HelloMessage& m) { m.rings.channelCount = 2; }},
                    CheckCase{"ringSizeInSet", [](HelloMessage& m) { m.rings.ringSize = 0x1000; }},
                    CheckCase{"creator", [](HelloMessage& m) { m.rings.creatorProcessId = 7; }}),
    [](const testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

struct DescriptionCase {
  int64_t pid, count, size;
  bool valid;
};

class DescriptionDecodeTest : public testing::TestWithParam<DescriptionCase> {};

TEST_P(DescriptionDecodeTest, DecodesOnlyCountsSizesAndCreatorsInRange) {
  // Read off the cases, decoding accepts a nonzero creator below 2^32, one to three channels, and
  // ring sizes from 256 to 0x100000. It refuses 255, 0x100001, zero or four channels, pid 0 and
  // pid 2^32.
  const DescriptionCase& c = GetParam();
  MessageBuffer out;
  out.StartWrite(512, false);
  out.WriteInt64(c.pid);
  out.WriteInt64(c.count);
  out.WriteInt64(c.size);
  // The 26 handle values that follow the three numbers: 3 channels * 8 event handles, plus the
  // mapping and the link event.
  for (int i = 0; i < 3 * 8 + 2; ++i) out.WriteInt64(i);
  MessageBuffer in;
  in.StartRead(out.Data(), out.Position());
  RingSetDescription d;
  EXPECT_EQ(d.Decode(in), c.valid);
}

INSTANTIATE_TEST_SUITE_P(Bounds, DescriptionDecodeTest,
                         testing::Values(DescriptionCase{1, 1, 256, true}, DescriptionCase{1, 3, 0x100000, true},
                                         DescriptionCase{1, 0, 0x40000, false}, DescriptionCase{1, 4, 0x40000, false},
                                         DescriptionCase{1, 3, 255, false}, DescriptionCase{1, 3, 0x100001, false},
                                         DescriptionCase{0, 3, 0x40000, false},
                                         DescriptionCase{0x100000000, 3, 0x40000, false}));

}  // namespace
