#include "sim/app/own_process.h"

#include <charconv>
#include <filesystem>
#include <system_error>

#include "platform/dynamic_library.h"

namespace SampleApp {

int64_t CurrentProcessId() {
  std::error_code error;
  const std::string self = std::filesystem::read_symlink("/proc/self", error).filename().string();
  if (error) return 0;
  int64_t pid = 0;
  const auto [end, status] = std::from_chars(self.data(), self.data() + self.size(), pid);
  if (status != std::errc() || end != self.data() + self.size()) return 0;
  return pid;
}

std::string ProgramPath() { return Platform::ModulePathOf(reinterpret_cast<const void*>(&ProgramPath)); }

}  // namespace SampleApp
