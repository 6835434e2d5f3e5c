/*
 * Checks the payload codec's conversions. Float and double values must survive a trip through
 * their bit patterns exactly. Float arrays use four little-endian bytes per value, and layer lists
 * use two bytes per layer. Each decoder refuses a length that does not divide evenly or that goes
 * past its maximum count, and leaves the caller's vector as it was when it refuses.
 */
#include "sim/protocol/payload_codec.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "sim/protocol/runtime_calls.h"

namespace Sim::Protocol {
namespace {

TEST(PayloadCodecTest, FloatAndDoubleBitsRoundTripExactly) {
  for (float value : {0.0f, -0.0f, 0.064f, -0.032f, 1e-38f, std::numeric_limits<float>::max()}) {
    // Compared as bits, so -0.0f must stay distinct from 0.0f, which plain float equality would
    // not show.
    EXPECT_EQ(std::bit_cast<uint32_t>(BitsToFloat(FloatBits(value))), std::bit_cast<uint32_t>(value));
  }
  for (double value : {0.0, 12345.678901234, -1e300}) EXPECT_EQ(BitsToDouble(DoubleBits(value)), value);
  // NaN never compares equal, so its round trip is checked with isnan instead.
  EXPECT_TRUE(std::isnan(BitsToFloat(FloatBits(std::numeric_limits<float>::quiet_NaN()))));
}

TEST(PayloadCodecTest, FloatArrayRoundTripsAndIsLittleEndian) {
  const std::vector<float> values = {1.0f, -2.5f, 0.064f};
  const std::string text = EncodeFloatArray(values);
  // Three floats at four bytes each give 12 bytes.
  ASSERT_EQ(text.size(), 12u);
  EXPECT_EQ(static_cast<uint8_t>(text[3]), 0x3F);  // 1.0f = 0x3F800000, high byte last
  std::vector<float> decoded;
  ASSERT_TRUE(DecodeFloatArray(text, decoded));
  EXPECT_EQ(decoded, values);
}

TEST(PayloadCodecTest, FloatArrayDecodingRefusesPartialAndOverlongTextAndKeepsOutput) {
  std::vector<float> decoded = {7.0f};
  // Five bytes is not a whole number of floats; one float over kMaxFloatArrayCount is too long.
  // Both are refused and leave {7.0f} in place.
  EXPECT_FALSE(DecodeFloatArray(std::string(5, '\0'), decoded));
  EXPECT_FALSE(DecodeFloatArray(std::string(4 * (kMaxFloatArrayCount + 1), '\0'), decoded));
  EXPECT_EQ(decoded, std::vector<float>{7.0f});
  // Exactly the maximum count is accepted and replaces the output; empty text decodes to an empty
  // array.
  EXPECT_TRUE(DecodeFloatArray(std::string(4 * kMaxFloatArrayCount, '\0'), decoded));
  EXPECT_EQ(decoded.size(), kMaxFloatArrayCount);
  EXPECT_TRUE(DecodeFloatArray("", decoded));
  EXPECT_TRUE(decoded.empty());
}

TEST(PayloadCodecTest, LayerListRoundTrips) {
  const std::vector<LayerSummary> layers = {{1, 4}, {3, 0}, {0, 0xFF}};
  std::vector<LayerSummary> decoded;
  ASSERT_TRUE(DecodeLayerList(EncodeLayerList(layers), decoded));
  EXPECT_EQ(decoded, layers);
}

TEST(PayloadCodecTest, LayerListDecodingRefusesOddAndOverlongTextAndKeepsOutput) {
  std::vector<LayerSummary> decoded = {{9, 9}};
  // Three bytes cannot hold whole two-byte entries, and one entry over kMaxLayerCount is too long.
  // Neither touches the {9, 9} already there.
  EXPECT_FALSE(DecodeLayerList(std::string(3, '\x01'), decoded));
  EXPECT_FALSE(DecodeLayerList(std::string(2 * (kMaxLayerCount + 1), '\x01'), decoded));
  ASSERT_EQ(decoded.size(), 1u);
  EXPECT_EQ(decoded[0], (LayerSummary{9, 9}));
}

}  // namespace
}  // namespace Sim::Protocol
