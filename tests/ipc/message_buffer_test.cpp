/*
 * Checks MessageBuffer's encoding against its decoding and against fixed byte layouts. Each test
 * writes values with StartWrite and the Write calls, copies the written bytes out with Bytes, and
 * reads them back through a Decoder set up with StartRead. Beyond round trips, the tests pin down
 * growth of an external block, the size limit, length and key checks on decode, the latched
 * failure state, Truncate, and large strings kept as references and split into pieces.
 * FunctionKeyHash is checked against hand-computed values.
 */
#include "ipc/message_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ipc/function_key.h"

namespace {

using IPC::FunctionKey;
using IPC::MessageBuffer;

// Takes the bytes from the start up to Position, so the leading typed-flag byte is included and
// unused capacity is not.
std::vector<uint8_t> Bytes(const MessageBuffer& buffer) {
  return std::vector<uint8_t>(buffer.Data(), buffer.Data() + buffer.Position());
}

// Decodes from a heap block of exactly the message's size, so a read past its end is caught.
struct Decoder {
  explicit Decoder(const std::vector<uint8_t>& bytes) : copy(new uint8_t[bytes.size()]) {
    std::memcpy(copy.get(), bytes.data(), bytes.size());
    buffer.StartRead(copy.get(), static_cast<int32_t>(bytes.size()));
  }
  // Declared before buffer, so it is destroyed after it; buffer reads from this block for its
  // whole life.
  std::unique_ptr<uint8_t[]> copy;
  MessageBuffer buffer;
};

class MessageBufferTypedTest : public testing::TestWithParam<bool> {};

TEST_P(MessageBufferTypedTest, RoundTripsEveryValueKind) {
  MessageBuffer out;
  out.StartWrite(0, GetParam());
  ASSERT_TRUE(out.WriteBool(true));
  ASSERT_TRUE(out.WriteInt64(-5));
  ASSERT_TRUE(out.WriteString("hello"));
  ASSERT_TRUE(out.WriteString(""));
  ASSERT_TRUE(out.WriteKey(FunctionKey("toHub")));
  ASSERT_TRUE(out.WriteByte(3));

  Decoder in(Bytes(out));
  EXPECT_EQ(in.buffer.Typed(), GetParam());
  bool flag = false;
  int64_t number = 0;
  // empty starts as "x", so the check below shows that ReadString overwrites its target even with
  // an empty string.
  std::string text, empty = "x";
  FunctionKey key;
  uint8_t byte = 0;
  ASSERT_TRUE(in.buffer.ReadBool(flag));
  ASSERT_TRUE(in.buffer.ReadInt64(number));
  ASSERT_TRUE(in.buffer.ReadString(text));
  ASSERT_TRUE(in.buffer.ReadString(empty));
  ASSERT_TRUE(in.buffer.ReadKey(key));
  ASSERT_TRUE(in.buffer.ReadByte(byte));
  EXPECT_TRUE(flag);
  EXPECT_EQ(number, -5);
  EXPECT_EQ(text, "hello");
  EXPECT_EQ(empty, "");
  EXPECT_EQ(key.View(), "toHub");
  EXPECT_EQ(byte, 3);
  // Holds only when every byte was read and no step failed, so a stray extra byte in the encoding
  // would show here.
  EXPECT_TRUE(in.buffer.ConsumedExactly());
}

INSTANTIATE_TEST_SUITE_P(UntypedAndTyped, MessageBufferTypedTest, testing::Bool());

TEST(MessageBufferTest, UntypedValuesHaveTheWireLayout) {
  MessageBuffer out;
  out.StartWrite(0, false);
  out.WriteBool(true);
  out.WriteInt64(0x0102030405060708);
  out.WriteString("ab");
  // Flag byte 0, the bool as one byte, the integer little-endian, then the string as an 8-byte
  // little-endian length followed by its bytes with no terminator.
  std::vector<uint8_t> expected = {0, 1, 8, 7, 6, 5, 4, 3, 2, 1, 2, 0, 0, 0, 0, 0, 0, 0, 'a', 'b'};
  EXPECT_EQ(Bytes(out), expected);
}

TEST(MessageBufferTest, TypedValuesCarryTagsButStringBytesDoNot) {
  MessageBuffer out;
  out.StartWrite(0, true);
  out.WriteBool(false);
  out.WriteInt64(1);
  out.WriteString("z");
  // Flag byte 1, then a tag before each value: 1 before the bool, 8 before the integer, and 8
  // before the string's length, which goes out as a tagged integer; the characters themselves are
  // not tagged.
  std::vector<uint8_t> expected = {1, 1, 0, 8, 1, 0, 0, 0, 0, 0, 0, 0, 8, 1, 0, 0, 0, 0, 0, 0, 0, 'z'};
  EXPECT_EQ(Bytes(out), expected);
}

TEST(MessageBufferTest, TypedDecodingFailsOnAWrongTag) {
  MessageBuffer out;
  out.StartWrite(0, true);
  out.WriteBool(true);
  Decoder in(Bytes(out));
  int64_t number = 0;
  // The next tag is the bool's 1, not the 8 an integer needs, so the read fails and the failure
  // latches.
  EXPECT_FALSE(in.buffer.ReadInt64(number));
  EXPECT_TRUE(in.buffer.Failed());
}

TEST(MessageBufferTest, FailureLatchesForEveryLaterOperation) {
  // Flag 0 (untyped), then a single byte.
  Decoder in({0, 1});
  int64_t number = 0;
  EXPECT_FALSE(in.buffer.ReadInt64(number));  // only one byte left
  bool flag = false;
  EXPECT_FALSE(in.buffer.ReadBool(flag));     // would fit, but the buffer has failed
  EXPECT_FALSE(in.buffer.ConsumedExactly());
}

struct GrowthCase {
  int32_t start;
  int32_t stringBytes;
  int32_t expectedCapacity;
};

class MessageBufferGrowthTest : public testing::TestWithParam<GrowthCase> {};

TEST_P(MessageBufferGrowthTest, GrowsToTheSmallestPowerOfTwoAboveTheNeededSize) {
  const GrowthCase& c = GetParam();
  std::vector<uint8_t> external(static_cast<size_t>(c.start));
  MessageBuffer out;
  out.StartWrite(external.data(), c.start, false);
  // With a start of 16 and 23 characters, 1 + 8 + 23 = 32 is needed; growth picks a power of two
  // strictly above that, which is 64, while a need of 31 gives 32.
  ASSERT_TRUE(out.WriteString(std::string(static_cast<size_t>(c.stringBytes), 'q')));
  EXPECT_EQ(out.Capacity(), c.expectedCapacity);
  // OnHeap is expected only when the capacity had to change, that is, when the external block was
  // too small.
  EXPECT_EQ(out.OnHeap(), c.expectedCapacity != c.start);
  Decoder in(Bytes(out));
  std::string text;
  ASSERT_TRUE(in.buffer.ReadString(text));
  EXPECT_EQ(text, std::string(static_cast<size_t>(c.stringBytes), 'q'));
}

// Needed size = 1 flag byte + 8 length bytes + the string.
INSTANTIATE_TEST_SUITE_P(Sizes, MessageBufferGrowthTest,
                         testing::Values(GrowthCase{112, 103, 112},  // exactly fits: stays
                                         GrowthCase{112, 104, 128},  // 113 needed
                                         GrowthCase{16, 23, 64},     // 32 needed: strictly greater
                                         GrowthCase{16, 22, 32},     // 31 needed
                                         GrowthCase{240, 5000, 8192}));

TEST(MessageBufferTest, EncodingOfAGibibyteOrMoreFails) {
  MessageBuffer out;
  out.StartWrite(0, false);
  // Never touched: the size check refuses it before any byte is copied.
  static const char one = 'x';
  // 1 flag byte + 8 length bytes + (kMaxSize - 9) characters makes exactly kMaxSize, so the limit
  // is refused at equality, not only above it.
  std::string_view huge(&one, static_cast<size_t>(MessageBuffer::kMaxSize) - 9);
  EXPECT_FALSE(out.WriteString(huge));
  EXPECT_TRUE(out.Failed());
  // Once the buffer has failed, even a one-byte write is refused.
  EXPECT_FALSE(out.WriteBool(true));
}

TEST(MessageBufferTest, DecodedStringLengthsMustBeNonNegativeAndInsideTheMessage) {
  // -1 and INT64_MIN are negative; 3 and 2^40 exceed the 2 bytes that follow the length.
  for (int64_t length : {int64_t{-1}, int64_t{3}, int64_t{INT64_MIN}, int64_t{1} << 40}) {
    MessageBuffer out;
    out.StartWrite(0, false);
    out.WriteInt64(length);
    out.WriteBool(true);  // 2 bytes of "string" follow the length
    out.WriteBool(true);
    Decoder in(Bytes(out));
    std::string text;
    EXPECT_FALSE(in.buffer.ReadString(text)) << length;
  }
}

TEST(MessageBufferTest, KeysDecodeUpTo62Characters) {
  for (size_t length : {size_t{62}, size_t{63}}) {
    MessageBuffer out;
    out.StartWrite(0, false);
    ASSERT_TRUE(out.WriteKey(FunctionKey(std::string(length, 'k'))));
    Decoder in(Bytes(out));
    FunctionKey key;
    // A 63-character key encodes but does not decode; decoding accepts at most 62.
    EXPECT_EQ(in.buffer.ReadKey(key), length == 62);
  }
}

TEST(MessageBufferTest, RegistrationKeepsAtMost63Characters) {
  FunctionKey key(std::string(80, 'n'));
  // An 80-character name is cut to 63, and index 63 holds the terminator.
  EXPECT_EQ(key.length, 63u);
  EXPECT_EQ(key.name[63], '\0');
}

TEST(MessageBufferTest, TruncateKeepsTheTypedFlagAndClearsTheFailure) {
  uint8_t ring[32];
  MessageBuffer out;
  out.StartWrite(ring, sizeof ring, false);
  out.WriteByte(1);
  out.WriteInt64(7);
  out.MarkFailed();
  // Keeps only the first byte, the untyped flag 0, so the earlier byte and integer go away along
  // with the failure.
  ASSERT_TRUE(out.Truncate(1));
  EXPECT_FALSE(out.Failed());
  out.WriteByte(3);
  out.WriteByte(2);
  EXPECT_EQ(Bytes(out), (std::vector<uint8_t>{0, 3, 2}));
}

TEST(MessageBufferTest, LargeStringsCanBeReferredToInsteadOfCopied) {
  const std::string big(5000, 'b'), small(10, 's');
  MessageBuffer out;
  out.StartWrite(0, false);
  // With a threshold of 4096, the 5000-byte string is referenced and the 10-byte one is copied.
  out.ReferenceLargeStrings(4096);
  out.WriteByte(0);
  out.WriteString(small);
  out.WriteString(big);
  out.WriteInt64(7);
  EXPECT_TRUE(out.HasReferences());
  // 1 flag + 1 byte + 8 + 10 for the small string + 8 for the big string's length + 8 for the
  // integer = 36; the 5000 characters stay in big.
  EXPECT_EQ(out.Position(), 1 + 1 + 8 + 10 + 8 + 8);  // own bytes only
  EXPECT_EQ(out.EncodedLength(), out.Position() + 5000);
  std::vector<MessageBuffer::Piece> pieces;
  out.Pieces(pieces);
  // The buffer's own bytes before the referenced string, the string itself, and the own bytes
  // after it.
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[1].data, reinterpret_cast<const uint8_t*>(big.data()));  // not copied
  std::vector<uint8_t> joined;
  for (const auto& p : pieces) joined.insert(joined.end(), p.data, p.data + p.size);
  Decoder in(joined);
  uint8_t kind = 9;
  std::string a, b;
  int64_t n = 0;
  ASSERT_TRUE(in.buffer.ReadByte(kind) && in.buffer.ReadString(a) && in.buffer.ReadString(b) && in.buffer.ReadInt64(n));
  EXPECT_EQ(a, small);
  EXPECT_EQ(b, big);
  EXPECT_EQ(n, 7);
  EXPECT_TRUE(in.buffer.ConsumedExactly());
  EXPECT_FALSE(out.Truncate(1));  // a message with references cannot be cut back
}

TEST(MessageBufferTest, DecoderNeverGrows) {
  Decoder in({0});
  // A buffer started with StartRead on a caller's block refuses writes instead of growing into a
  // new one.
  EXPECT_FALSE(in.buffer.WriteBool(true));
  bool flag = false;
  // Fails for two reasons at once: nothing is left after the flag byte, and the failed write has
  // latched.
  EXPECT_FALSE(in.buffer.ReadBool(flag));
}

TEST(FunctionKeyHashTest, CombinesWholeWordsThenTrailingBytes) {
  // "toHub": one word 't','o','H','u' little-endian, then 'b'.
  const uint64_t word = 0x75486f74;
  // Fits h = h * 37 + unit, starting from 0, over the 4-byte words and then the leftover bytes:
  // "toHub" gives word and then word * 37 + 'b'; "ab" has no whole word, so it gives 'a' * 37 +
  // 'b'.
  EXPECT_EQ(IPC::FunctionKeyHash{}(FunctionKey("toHub")), word * 37 + 'b');
  EXPECT_EQ(IPC::FunctionKeyHash{}(FunctionKey("")), 0u);
  EXPECT_EQ(IPC::FunctionKeyHash{}(FunctionKey("ab")), uint64_t{'a'} * 37 + 'b');
}

}  // namespace
