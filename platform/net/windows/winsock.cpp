/*
 * Holds the process-wide Winsock start-up and the readiness wait that the Windows socket and
 * listener share.
 */
#include "platform/net/windows/winsock.h"

#include <mutex>

namespace Platform::Winsock {

int EnsureStarted() {
  static std::once_flag once;
  // The result is kept, so every later call returns the first start-up's code, a failure included.
  static int result = 0;
  std::call_once(once, [] {
    WSADATA data{};
    result = WSAStartup(MAKEWORD(2, 2), &data);
  });
  return result;
}

int WaitFor(SOCKET socket, bool forWrite, int timeoutMs) {
  // select rather than WSAPoll: WSAPoll does not report a refused connect on every system.
  fd_set ready;
  fd_set failed;
  FD_ZERO(&ready);
  FD_ZERO(&failed);
  FD_SET(socket, &ready);
  FD_SET(socket, &failed);
  timeval limit{};
  if (timeoutMs >= 0) {
    // For example, 2500 ms becomes 2 s and 500000 µs. A negative timeout passes no timeval, so
    // select waits without limit.
    limit.tv_sec = timeoutMs / 1000;
    limit.tv_usec = (timeoutMs % 1000) * 1000;
  }
  const int n = select(0, forWrite ? nullptr : &ready, forWrite ? &ready : nullptr, &failed,
                       timeoutMs >= 0 ? &limit : nullptr);
  if (n == SOCKET_ERROR) return -1;
  // Readiness in either set gives 1, and the caller's next call tells which it was.
  return n > 0 ? 1 : 0;
}

}  // namespace Platform::Winsock
