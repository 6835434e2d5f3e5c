#pragma once

// Winsock for the Windows side of the TCP sockets: the system headers in the order they need, and
// the library's start-up, which every process does once before its first socket.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>
#include <ws2tcpip.h>

namespace Platform::Winsock {

// Starts Winsock 2.2 the first time it is called (any thread); 0 or the start-up's error code. The
// library stays started until the process ends.
int EnsureStarted();

// Waits up to `timeoutMs` (< 0: without a limit) for the socket to be readable (`forWrite` false)
// or writable; 1 ready, 0 time-out, -1 failure (WSAGetLastError). A socket in an error state (a
// failed connect) counts as ready: the next call reports the error.
int WaitFor(SOCKET socket, bool forWrite, int timeoutMs);

}  // namespace Platform::Winsock
