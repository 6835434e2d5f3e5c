// Arbitrary maps text: the application under test chooses the names of the files it maps, so the
// module list's parser reads text another process shapes.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/module_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const std::string& path : Platform::ParseModuleMaps(text)) {
    if (path.empty() || path.front() != '/') __builtin_trap();  // only absolute paths are modules
  }
  return 0;
}
