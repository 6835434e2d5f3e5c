/*
 * Finds the executable by asking which module holds this function's code.
 */
#include "sim/app/own_process.h"

#include "platform/dynamic_library.h"

namespace SampleApp {

std::string ProgramPath() { return Platform::ModulePathOf(reinterpret_cast<const void*>(&ProgramPath)); }

}  // namespace SampleApp
