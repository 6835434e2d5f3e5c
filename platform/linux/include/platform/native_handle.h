#pragma once

// The system's own names for what the platform layer's interfaces hand around: on Linux, file
// descriptors and pid_t. The Windows side has a header of the same name with its own types; the
// build puts the target system's folder on the include path.

namespace Platform {

// An open file, pipe, device or kernel object: a file descriptor.
using NativeHandle = int;
inline constexpr NativeHandle kNoHandle = -1;
inline constexpr bool IsHandle(NativeHandle handle) { return handle >= 0; }

// A socket: a file descriptor as well.
using NativeSocket = int;
inline constexpr NativeSocket kNoSocket = -1;

// A process id (pid_t).
using ProcessId = int;

}  // namespace Platform
