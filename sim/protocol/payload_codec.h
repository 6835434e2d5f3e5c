#pragma once

// Encodings of the values the runtime calls carry beyond bool, integer and string: floats and
// doubles as their bit patterns in a 64-bit integer, float arrays and layer lists as byte strings.
// The decoders read bytes another process wrote: they check every length and never read past the
// text, and leave their output untouched on failure.
//
//   int64_t bits = FloatBits(0.064f);       float iad = BitsToFloat(bits);
//   std::string blob = EncodeLayerList(layers);   DecodeLayerList(blob, layers)

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "telemetry/event_records.h"

namespace Sim::Protocol {

int64_t FloatBits(float value);
float BitsToFloat(int64_t bits);
int64_t DoubleBits(double value);
double BitsToDouble(int64_t bits);

// Four little-endian bytes per float.
std::string EncodeFloatArray(std::span<const float> values);
// False when the text is not a whole number of floats or holds more than kMaxFloatArrayCount.
bool DecodeFloatArray(std::string_view text, std::vector<float>& values);

// One submitted layer as the service sees it: its type and the low byte of its flags, as the
// SubmittedLayers record carries it.
using LayerSummary = VLM::Telemetry::Records::LayerEntry;

// Two bytes per layer: type, flags.
std::string EncodeLayerList(std::span<const LayerSummary> layers);
// False when the text is not a whole number of layers or holds more than kMaxLayerCount.
bool DecodeLayerList(std::string_view text, std::vector<LayerSummary>& layers);

}  // namespace Sim::Protocol
