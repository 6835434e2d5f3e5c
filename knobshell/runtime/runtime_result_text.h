#pragma once

#include <cstdint>
#include <string>

namespace Knobshell {

// A runtime or loader result as the shell explains it: its name, its number and what it means,
// for example "vlmError_LibSignCheck (-3021): the runtime library's signature check failed".
std::string DescribeRuntimeResult(int32_t result);

// Whether a failed start means the installed runtime and this tool's SDK do not match: the
// runtime lacks an entry point the tool needs, or did not accept the tool's connection.
bool MeansVersionMismatch(int32_t result);

}  // namespace Knobshell
