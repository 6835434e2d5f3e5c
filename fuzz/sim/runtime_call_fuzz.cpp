// The encoded values of the runtime calls (layer lists, float arrays, float bits), decoded and
// handed to the model as the runtime endpoint does.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "fuzz/sim/fuzz_model.h"
#include "sim/protocol/payload_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Static, so the model keeps the state earlier inputs left in it.
  static SimFuzz::FuzzModel fuzz;
  // Byte 0 picks the call, bytes 1 to 8 give the bits and the rest is encoded text, so a 9-byte
  // input gives empty text.
  if (size < 9) return 0;
  int64_t bits = 0;
  // Copied byte by byte because data + 1 need not be aligned for int64_t.
  std::memcpy(&bits, data + 1, 8);
  const std::string_view text(reinterpret_cast<const char*>(data + 9), size - 9);
  switch (data[0] % 3) {
    case 0: {
      std::vector<Sim::Protocol::LayerSummary> layers;
      // Text that does not decode ends the input before the model sees it.
      if (!Sim::Protocol::DecodeLayerList(text, layers)) return 0;
      fuzz.model.SubmitFrame(SimFuzz::kApp, fuzz.session, bits, layers, Sim::Protocol::BitsToFloat(bits),
                             Sim::Protocol::BitsToDouble(bits));
      break;
    }
    case 1: {
      Sim::PropertyValue value;
      // The decoder is handed only value.floats, so the kind is set here.
      value.kind = Sim::Protocol::PropertyKind::FloatArray;
      if (!Sim::Protocol::DecodeFloatArray(text, value.floats)) return 0;
      fuzz.model.SetProperty(SimFuzz::kApp, fuzz.session, "DebugHudStereoGuideColor4f", value);
      break;
    }
    default: {
      Sim::PropertyValue value = Sim::PropertyValue::Float(Sim::Protocol::BitsToFloat(bits));
      // The fuzzed text becomes a property name, set by the tool with session 0.
      fuzz.model.SetProperty(SimFuzz::kTool, 0, text, value);
      float offset = 0;
      fuzz.model.GetRenderDesc(SimFuzz::kApp, fuzz.session, bits, offset);
      break;
    }
  }
  return 0;
}
