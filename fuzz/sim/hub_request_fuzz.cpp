// The home framework's requests, as any client of "HUB_IPC" may send them.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/sim/fuzz_model.h"
#include "sim/service/hub_messages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SimFuzz::FuzzModel fuzz;
  const std::string response =
      Sim::HandleHubRequest(fuzz.model, std::string_view(reinterpret_cast<const char*>(data), size));
  if (response.find("\"RESPONSE\"") == std::string::npos) __builtin_trap();  // every request is answered
  return 0;
}
