#pragma once

// The system's own names for what the platform layer's interfaces hand around: on Windows, HANDLE
// and SOCKET values and process ids, as integers so that no system header is needed here. The Linux
// side has a header of the same name with its own types; the build puts the target system's folder
// on the include path.

#include <cstdint>

namespace Platform {

// An open file, pipe, device or kernel object: a HANDLE's value. Failed calls give either null or
// INVALID_HANDLE_VALUE (-1); the platform layer keeps -1 for "none" and treats null and the
// pseudo-handles (negative) as no handle of its own.
using NativeHandle = std::intptr_t;
inline constexpr NativeHandle kNoHandle = -1;
inline constexpr bool IsHandle(NativeHandle handle) { return handle > 0; }

// A Winsock SOCKET; INVALID_SOCKET for none.
using NativeSocket = std::uintptr_t;
inline constexpr NativeSocket kNoSocket = ~std::uintptr_t{0};

// A process id (a DWORD; ids are multiples of four far below 2^31).
using ProcessId = int;

}  // namespace Platform
