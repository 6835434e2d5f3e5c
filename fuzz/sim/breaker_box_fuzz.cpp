// The bytes a program writes to a simulated breaker box. The first byte picks the fault; the rest
// arrives in pieces cut at every 0xFF byte.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "sim/service/breaker_box_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  constexpr int kFaults = static_cast<int>(Sim::BreakerFault::PlugInIgnored) + 1;  // the last one
  const auto fault = static_cast<Sim::BreakerFault>(data[0] % kFaults);
  Sim::BreakerBoxProtocol box(fault);
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  while (!rest.empty()) {
    const size_t cut = rest.find('\xFF');
    const std::string_view piece = rest.substr(0, cut);
    const Sim::BreakerBoxProtocol::Output output = box.Feed(piece);
    // An answer never grows with the input: at most two lines per line fed.
    if (output.bytes.size() > 2 * (piece.size() + 1) * 400) __builtin_trap();
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
  }
  return 0;
}
