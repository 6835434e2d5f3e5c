#pragma once

#include <cstdint>
#include <string>

namespace SampleApp {

// This process's id (read from /proc/self); 0 when it cannot be read.
int64_t CurrentProcessId();

// The absolute path of this program's executable; empty when it cannot be found.
std::string ProgramPath();

}  // namespace SampleApp
