#pragma once

#include <string>

namespace SampleApp {

// The absolute path of this program's executable; empty when it cannot be found.
std::string ProgramPath();

}  // namespace SampleApp
