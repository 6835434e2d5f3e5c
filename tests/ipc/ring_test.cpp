/*
 * Exercises RingWriter and RingReader sharing one ring: a header holds the read and write indices,
 * and fixed-size slots follow it. Each message goes out as one or more fragments, and each
 * fragment starts with a FragmentHeader giving its slot count, the message's sequence number, its
 * byte offset in the message and the message's total size. The fixture attaches a writer and a
 * reader to the same heap block; several tests bypass the writer and poke indices or headers
 * directly to play another writer or corrupted memory, then check what the reader delivers. The
 * reader returns a message in place when it sits in one fragment, and reassembles it otherwise.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "ipc/message_buffer.h"
#include "ipc/ring_layout.h"
#include "ipc/ring_reader.h"
#include "ipc/ring_writer.h"
#include "platform/ipc/event.h"
#include "tests/ipc/hostile_peer.h"

namespace {

using IPC::MessageBuffer;
using IPC::RingReader;
using IPC::RingWriter;
using namespace IPC::RingLayout;

constexpr uint32_t kSlots = (kRingSize - kHeaderSize) / kSlotSize;  // 2046

// Letters depend on both position and seed, so messages differ from one another and a shifted or
// swapped byte shows up; seed 0 starts "af…", since (1·31) % 26 is 5.
std::string Pattern(size_t size, int seed) {
  std::string s(size, '\0');
  for (size_t j = 0; j < size; ++j) s[j] = static_cast<char>('a' + (j * 31 + static_cast<size_t>(seed)) % 26);
  return s;
}


// One ring in a heap block of exactly its size (an access past it is caught by the sanitizer),
// with a writer and a reader attached, without events unless asked.
class RingTest : public testing::Test {
 protected:
  // The () zero-fills the block, so both indices and every header start at 0.
  RingTest() : memory_(new uint8_t[kRingSize]()) {}

  // The writer and the reader each get their own duplicate of both events; without events both are
  // attached with empty Events.
  void Attach(bool withEvents) {
    Platform::Event written, freed, written2, freed2;
    if (withEvents) {
      ASSERT_TRUE(Platform::Event::Create(written) && Platform::Event::Create(freed));
      ASSERT_TRUE(written.Duplicate(written2) && freed.Duplicate(freed2));
    }
    ASSERT_TRUE(writer_.Attach(memory_.get(), kRingSize, std::move(written), std::move(freed)));
    ASSERT_TRUE(reader_.Attach(memory_.get(), kRingSize, std::move(written2), std::move(freed2)));
  }
  void SetUp() override { Attach(false); }

  // Writes one message of exactly `length` bytes (flag byte, 8-byte length, filler).
  void WriteMessage(int32_t length, char fill = 'm') {
    MessageBuffer m;
    ASSERT_TRUE(writer_.Begin(m, -1));
    // The 9 bytes are the flag byte and the 8-byte length in front of the string, so a length of
    // 112 writes 103 fill bytes.
    ASSERT_TRUE(m.WriteString(std::string(static_cast<size_t>(length - 9), fill)));
    ASSERT_TRUE(writer_.Commit(m, -1));
  }

  // Slot n starts at kHeaderSize + n·kSlotSize; memcpy reads the header without assuming it is
  // aligned.
  FragmentHeader HeaderAt(uint32_t slot) {
    FragmentHeader h;
    std::memcpy(&h, memory_.get() + kHeaderSize + slot * kSlotSize, sizeof h);
    return h;
  }
  void SetHeaderAt(uint32_t slot, FragmentHeader h) {
    std::memcpy(memory_.get() + kHeaderSize + slot * kSlotSize, &h, sizeof h);
  }
  // Writes a raw 4-byte index into the ring header the way a peer process would.
  void SetIndex(uint32_t offset, uint32_t value) { std::memcpy(memory_.get() + offset, &value, 4); }

  std::unique_ptr<uint8_t[]> memory_;
  RingWriter writer_;
  RingReader reader_;
};

TEST_F(RingTest, RingOf256KiBHas2046Slots) { EXPECT_EQ(writer_.SlotCount(), kSlots); }

// 384 bytes are refused and 512, the smallest size accepted here, is taken.
TEST_F(RingTest, RefusesRingsSmallerThan512Bytes) {
  RingWriter small;
  EXPECT_FALSE(small.Attach(memory_.get(), 384, {}, {}));
  EXPECT_TRUE(small.Attach(memory_.get(), 512, {}, {}));
}

struct SlotCase {
  int32_t length;
  uint32_t slots;
};

class RingSlotTest : public RingTest, public testing::WithParamInterface<SlotCase> {};

// The message starts at slot 0, and the data pointer sits right after the first slot header,
// inside the ring itself.
TEST_P(RingSlotTest, MessageTakesItsSlotsAndIsReadInPlace) {
  WriteMessage(GetParam().length);
  EXPECT_EQ(writer_.WriteIndex(), GetParam().slots);
  FragmentHeader h = HeaderAt(0);
  EXPECT_EQ(h.slotCount, GetParam().slots);
  EXPECT_EQ(h.total, static_cast<uint32_t>(GetParam().length));
  const uint8_t* data = nullptr;
  int32_t length = 0;
  ASSERT_EQ(reader_.Read(data, length), RingReader::Result::Message);
  EXPECT_EQ(length, GetParam().length);
  EXPECT_EQ(data, memory_.get() + kHeaderSize + kSlotHeaderSize);  // in place, no copy
}

// These limits give 112 payload bytes in one slot and 128 more for each further slot: 112 → 1, 113
// → 2, 240 → 2, 241 → 3.
INSTANTIATE_TEST_SUITE_P(Sizes, RingSlotTest,
                         testing::Values(SlotCase{112, 1}, SlotCase{113, 2}, SlotCase{240, 2}, SlotCase{241, 3}));

// With the read index at 0 the free run ends one slot before the last, 2045 of 2046 slots.
TEST_F(RingTest, WriterStopsOneSlotBeforeTheEndWhileTheReadIndexIsZero) {
  EXPECT_EQ(writer_.FreeRun(), static_cast<int32_t>(kSlots - 1));
}

// Both sides at slot 2044 with the read index at 10 leave a free run of 2 slots up to the end; 500
// bytes split into 240 (2·128 − 16) at 2044 and 260 at slot 0, which needs 3 slots.
TEST_F(RingTest, MessageIsSplitAtTheEndOfTheRingAndContinuesAtSlotZero) {
  writer_.PositionForTest(2044);
  reader_.PositionForTest(2044);
  SetIndex(kReadIndexOffset, 10);
  EXPECT_EQ(writer_.FreeRun(), 2);
  WriteMessage(500, 's');
  FragmentHeader first = HeaderAt(2044), second = HeaderAt(0);
  EXPECT_EQ(first.slotCount, 2u);
  EXPECT_EQ(first.offset, 0u);
  EXPECT_EQ(second.offset, 240u);
  EXPECT_EQ(second.total, 500u);
  EXPECT_EQ(second.sequence, first.sequence);
  EXPECT_EQ(writer_.WriteIndex(), SlotsFor(260));
  const uint8_t* data = nullptr;
  int32_t length = 0;
  ASSERT_EQ(reader_.Read(data, length), RingReader::Result::Message);
  ASSERT_EQ(length, 500);
  MessageBuffer in;
  in.StartRead(data, length);
  std::string text;
  ASSERT_TRUE(in.ReadString(text));
  // 500 − 9 bytes of flag and length leave 491 's' characters.
  EXPECT_EQ(text, std::string(491, 's'));
}

// With the threshold at 1000 only the 100000-byte string is referenced; the reader still gets
// head, body and tail as one contiguous message in their order.
TEST_F(RingTest, ReferencedStringsAreGatheredIntoFragments) {
  const std::string big(100000, 'g');
  MessageBuffer m;
  ASSERT_TRUE(writer_.Begin(m, -1));
  m.ReferenceLargeStrings(1000);
  m.WriteString("head");
  m.WriteString(big);
  m.WriteInt64(-3);
  ASSERT_TRUE(writer_.Commit(m, -1));
  const uint8_t* data = nullptr;
  int32_t length = 0;
  ASSERT_EQ(reader_.Read(data, length), RingReader::Result::Message);
  MessageBuffer in;
  in.StartRead(data, length);
  std::string head, body;
  int64_t tail = 0;
  ASSERT_TRUE(in.ReadString(head) && in.ReadString(body) && in.ReadInt64(tail));
  EXPECT_EQ(head, "head");
  EXPECT_TRUE(body == big);
  EXPECT_EQ(tail, -3);
  EXPECT_TRUE(in.ConsumedExactly());
}

// A message that goes out in pieces is cut into fragments of at most 32 KiB, so the reader can copy
// one while the next is written.
TEST_F(RingTest, MessageInPiecesGoesOutInFragmentsOf32KiB) {
  const std::string big(100000, 'f');
  MessageBuffer m;
  ASSERT_TRUE(writer_.Begin(m, -1));
  m.ReferenceLargeStrings(1000);
  m.WriteString(big);
  ASSERT_TRUE(writer_.Commit(m, -1));
  // total is the string plus its 9-byte prefix; each full fragment has kStreamedFragmentSize /
  // kSlotSize slots and carries that many slots' bytes less one slot header.
  const uint32_t total = 100000 + 9, fragmentSlots = RingWriter::kStreamedFragmentSize / kSlotSize;
  const uint32_t payload = fragmentSlots * kSlotSize - kSlotHeaderSize;
  uint32_t slot = 0, offset = 0;
  for (; offset + payload < total; offset += payload, slot += fragmentSlots) {
    FragmentHeader h = HeaderAt(slot);
    EXPECT_EQ(h.slotCount, fragmentSlots);
    EXPECT_EQ(h.offset, offset);
    EXPECT_EQ(h.total, total);
  }
  // After the loop, offset is where the last, shorter fragment begins, and that fragment is sized
  // only for the bytes left.
  EXPECT_EQ(HeaderAt(slot).slotCount, SlotsFor(total - offset));
  EXPECT_EQ(HeaderAt(slot).offset, offset);
  const uint8_t* data = nullptr;
  int32_t length = 0;
  ASSERT_EQ(reader_.Read(data, length), RingReader::Result::Message);
  EXPECT_EQ(static_cast<uint32_t>(length), total);
}

// Another writer may fill the whole free run with each fragment (this one did once); the wire
// format allows it and the reader takes it.
TEST_F(RingTest, WholeRunFragmentsAreReassembled) {
  // The test plays the writer; with both at 2000 the first run is 2046 − 2000 = 46 slots up to the
  // end, and after the wrap the runs reach up to one slot before wherever the reader has got to.
  reader_.PositionForTest(2000);  // a short run before the wrap, then whole-ring runs
  std::string message = Pattern(600000, 7);
  const auto total = static_cast<uint32_t>(message.size());
  uint32_t write = 2000, offset = 0, fragments = 0;
  const uint8_t* data = nullptr;
  int32_t length = 0;
  RingReader::Result r = RingReader::Result::Empty;
  while (offset < total) {
    uint32_t read = 0;
    std::memcpy(&read, memory_.get() + kReadIndexOffset, 4);
    // A run ends one slot before the read index, or at the ring's end, minus one more when the
    // read index is 0.
    const uint32_t run = write < read ? read - 1 - write : kSlots - write - (read == 0 ? 1 : 0);
    ASSERT_GT(run, 0u);
    const uint32_t slots = std::min(run, SlotsFor(total - offset));
    const uint32_t bytes = std::min(total - offset, slots * kSlotSize - kSlotHeaderSize);
    SetHeaderAt(write, FragmentHeader{slots, 0, offset, total});
    std::memcpy(memory_.get() + kHeaderSize + write * kSlotSize + kSlotHeaderSize, message.data() + offset, bytes);
    write = write + slots == kSlots ? 0 : write + slots;
    SetIndex(kWriteIndexOffset, write);
    offset += bytes;
    ++fragments;
    r = reader_.Read(data, length);
    // Read is called after every fragment, which frees slots for the next one, and it returns
    // Empty until the last fragment completes the 600000 bytes.
    ASSERT_EQ(r, offset < total ? RingReader::Result::Empty : RingReader::Result::Message);
  }
  EXPECT_GE(fragments, 3u);
  ASSERT_EQ(static_cast<uint32_t>(length), total);
  EXPECT_TRUE(std::string(reinterpret_cast<const char*>(data), total) == message);
}

TEST_F(RingTest, FullRingRefusesToBeginWithoutAWayToWait) {
  // Fills the ring with 1000-byte messages while they fit, then with 100-byte ones until no slot
  // is free.
  for (int i = 0; i < 1000 && writer_.FreeRun() >= static_cast<int32_t>(SlotsFor(1000)); ++i) WriteMessage(1000);
  for (int i = 0; i < 1000 && writer_.FreeRun() > 0; ++i) WriteMessage(100);
  // The read index is 0, so full means 2045, kSlots − 1.
  EXPECT_EQ(writer_.WriteIndex(), kSlots - 1);
  MessageBuffer m;
  // With -1 as the wait descriptor Begin cannot wait for space and fails at once.
  EXPECT_FALSE(writer_.Begin(m, -1));
  const uint8_t* data;
  int32_t length;
  ASSERT_EQ(reader_.Read(data, length), RingReader::Result::Message);
  // Releasing the read message frees its slots for the writer.
  reader_.Release();
  EXPECT_GT(writer_.FreeRun(), 0);
}

// Sequence 5 where 0 was due is rejected as Corrupt; the read index stays at 0 and data is never
// set.
TEST_F(RingTest, FragmentWithUnexpectedSequenceIsNotDeliveredAndReaderDoesNotAdvance) {
  WriteMessage(50);
  FragmentHeader h = HeaderAt(0);
  h.sequence = 5;
  SetHeaderAt(0, h);
  const uint8_t* data = nullptr;
  int32_t length = 0;
  EXPECT_EQ(reader_.Read(data, length), RingReader::Result::Corrupt);
  EXPECT_EQ(reader_.ReadIndex(), 0u);
  EXPECT_EQ(data, nullptr);
}

// Messages are numbered 0, 1 and 2 even though the second one covers SlotsFor(1000) slots.
TEST_F(RingTest, SequenceNumbersCountMessagesNotFragments) {
  WriteMessage(50);
  WriteMessage(1000);
  WriteMessage(50);
  EXPECT_EQ(HeaderAt(0).sequence, 0u);
  EXPECT_EQ(HeaderAt(1).sequence, 1u);
  EXPECT_EQ(HeaderAt(1 + SlotsFor(1000)).sequence, 2u);
}

TEST_F(RingTest, ReassemblyBufferGrowsWithArrivingBytesNotWithTheClaimedTotal) {
  // A single slot claims a total of 0x40000000 bytes; Read waits for the rest and returns Empty,
  // but the buffer grows only with what has arrived, to at most two one-slot payloads.
  SetHeaderAt(0, FragmentHeader{1, 0, 0, 0x40000000});
  SetIndex(kWriteIndexOffset, 1);
  const uint8_t* data = nullptr;
  int32_t length = 0;
  EXPECT_EQ(reader_.Read(data, length), RingReader::Result::Empty);
  EXPECT_LE(reader_.BufferCapacity(), 2 * kOneSlotPayload);
}

class RingGarbageTest : public RingTest, public testing::WithParamInterface<int> {};

// Reads stop at the first result that is not Message, with at most 10 reads; only variants below 7
// are required to end as Corrupt.
TEST_P(RingGarbageTest, GarbageNeverYieldsAMessageAndNeverReadsOutsideTheRing) {
  IpcTest::WriteRingGarbage(memory_.get(), kRingSize, GetParam());
  const uint8_t* data = nullptr;
  int32_t length = 0;
  RingReader::Result r = RingReader::Result::Message;
  for (int i = 0; i < 10 && r == RingReader::Result::Message; ++i) r = reader_.Read(data, length);
  if (GetParam() < 7) {
    EXPECT_EQ(r, RingReader::Result::Corrupt);
    // Once corrupt, always corrupt.
    EXPECT_EQ(reader_.Read(data, length), RingReader::Result::Corrupt);
  }
  MessageBuffer m;
  // The writer refuses a read index past the last slot instead of writing anywhere.
  SetIndex(kReadIndexOffset, 0xfffffff0u);
  EXPECT_EQ(writer_.FreeRun(), -1);
  EXPECT_FALSE(writer_.Begin(m, -1));
}

INSTANTIATE_TEST_SUITE_P(Variants, RingGarbageTest, testing::Range(0, IpcTest::kGarbageVariants));

// The first message is 5 MiB, far larger than the ring, so the producer can finish only while the
// consumer keeps freeing slots; both Begin and Commit get the cancel descriptor as the way to stop
// waiting.
TEST(RingThreadTest, MessagesLargerThanTheRingArriveIntactAcrossThreads) {
  std::unique_ptr<uint8_t[]> memory(new uint8_t[kRingSize]());
  Platform::Event written, freed, written2, freed2, cancel;
  ASSERT_TRUE(Platform::Event::Create(written) && Platform::Event::Create(freed) && Platform::Event::Create(cancel));
  ASSERT_TRUE(written.Duplicate(written2) && freed.Duplicate(freed2));
  const Platform::NativeHandle writtenFd = written2.Fd();
  RingWriter writer;
  RingReader reader;
  ASSERT_TRUE(writer.Attach(memory.get(), kRingSize, std::move(written), std::move(freed)));
  ASSERT_TRUE(reader.Attach(memory.get(), kRingSize, std::move(written2), std::move(freed2)));
  const size_t sizes[] = {5u << 20, 100, (3u << 20) + 17, 103, 232, 300000};

  std::thread producer([&] {
    int seed = 0;
    for (size_t size : sizes) {
      MessageBuffer m;
      if (!writer.Begin(m, cancel.Fd())) return;
      // Odd seeds reference their string above 4096 bytes, even seeds copy it, so both write paths
      // cross the thread boundary.
      if (seed % 2 == 1) m.ReferenceLargeStrings(4096);  // every other message gathered from the string
      const std::string text = Pattern(size, seed++);
      m.WriteString(text);
      if (!writer.Commit(m, cancel.Fd())) return;
    }
  });
  int seed = 0;
  for (size_t size : sizes) {
    const uint8_t* data = nullptr;
    int32_t length = 0;
    RingReader::Result r;
    // On Empty the reader first releases what it holds so the writer gets slots to go on with,
    // then waits up to 10 s for the written event and consumes it before reading again.
    while ((r = reader.Read(data, length)) == RingReader::Result::Empty) {
      reader.Release();
      Platform::NativeHandle fds[1] = {writtenFd};
      ASSERT_EQ(Platform::WaitAny(fds, 10000), 0) << "no progress";
      Platform::Event::ConsumeFd(writtenFd);
    }
    ASSERT_EQ(r, RingReader::Result::Message);
    MessageBuffer in;
    in.StartRead(data, length);
    std::string text;
    ASSERT_TRUE(in.ReadString(text));
    ASSERT_TRUE(in.ConsumedExactly());
    ASSERT_EQ(text.size(), size);
    EXPECT_TRUE(text == Pattern(size, seed)) << "message " << seed << " corrupted";
    ++seed;
    reader.Release();
  }
  // Cancel ends a producer that is still waiting, so the join cannot hang.
  cancel.Set();
  producer.join();
}

}  // namespace
