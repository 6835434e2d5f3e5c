// The debug-command lines "RunDbgCmd" carries.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/sim/fuzz_model.h"
#include "sim/service/debug_commands.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SimFuzz::FuzzModel fuzz;
  static const Sim::DebugCommands commands(fuzz.model);
  const Sim::DebugCommands::Reply reply = commands.Run(std::string_view(reinterpret_cast<const char*>(data), size));
  if (reply.text.size() > 4096) __builtin_trap();  // replies stay short whatever the line
  return 0;
}
