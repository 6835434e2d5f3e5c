/*
 * Converts runtime-call values to and from the IPC library's integer and string encodings. Floats
 * and doubles travel as bit patterns, float arrays as four little-endian bytes each, and layer
 * lists as a type byte and a flags byte each. Decoders fill a local vector and assign it only
 * after every check passes.
 */
#include "sim/protocol/payload_codec.h"

#include <bit>
#include <cstring>

#include "sim/protocol/runtime_calls.h"

namespace Sim::Protocol {

// The float's 32 bits are zero-extended, so the result is never negative; BitsToFloat keeps only
// the low 32 bits.
int64_t FloatBits(float value) { return static_cast<int64_t>(std::bit_cast<uint32_t>(value)); }

float BitsToFloat(int64_t bits) { return std::bit_cast<float>(static_cast<uint32_t>(bits)); }

int64_t DoubleBits(double value) { return std::bit_cast<int64_t>(value); }

double BitsToDouble(int64_t bits) { return std::bit_cast<double>(bits); }

std::string EncodeFloatArray(std::span<const float> values) {
  std::string text;
  text.reserve(values.size() * 4);
  for (float value : values) {
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    // Low byte first, so 1.0f (bits 0x3F800000) becomes 00 00 80 3F whatever the host's byte
    // order.
    for (int shift = 0; shift < 32; shift += 8) text.push_back(static_cast<char>((bits >> shift) & 0xFF));
  }
  return text;
}

bool DecodeFloatArray(std::string_view text, std::vector<float>& values) {
  // Both checks run before reserving, so 260 bytes (65 floats) are refused.
  if (text.size() % 4 != 0 || text.size() / 4 > kMaxFloatArrayCount) return false;
  std::vector<float> decoded;
  decoded.reserve(text.size() / 4);
  for (size_t i = 0; i < text.size(); i += 4) {
    uint32_t bits = 0;
    for (int b = 0; b < 4; ++b) bits |= static_cast<uint32_t>(static_cast<uint8_t>(text[i + b])) << (8 * b);
    decoded.push_back(std::bit_cast<float>(bits));
  }
  values = std::move(decoded);
  return true;
}

std::string EncodeLayerList(std::span<const LayerSummary> layers) {
  std::string text;
  text.reserve(layers.size() * 2);
  for (const LayerSummary& layer : layers) {
    text.push_back(static_cast<char>(layer.type));
    text.push_back(static_cast<char>(layer.flags));
  }
  return text;
}

bool DecodeLayerList(std::string_view text, std::vector<LayerSummary>& layers) {
  if (text.size() % 2 != 0 || text.size() / 2 > kMaxLayerCount) return false;
  std::vector<LayerSummary> decoded;
  decoded.reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    decoded.push_back({static_cast<uint8_t>(text[i]), static_cast<uint8_t>(text[i + 1])});
  }
  layers = std::move(decoded);
  return true;
}

}  // namespace Sim::Protocol
