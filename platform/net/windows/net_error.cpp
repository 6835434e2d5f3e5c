/*
 * Maps a Winsock error code onto the NetError kinds: 0 gives kNone, and any code not listed gives
 * kOther.
 */
#include "platform/net/net_error.h"

#include "platform/net/windows/winsock.h"

namespace Platform {

NetError ToNetError(int systemCode) {
  switch (systemCode) {
    case 0:
      return NetError::kNone;
    case WSAECONNREFUSED:
    case WSAENETUNREACH:
    case WSAEHOSTUNREACH:
    case WSAETIMEDOUT:
      return NetError::kRefused;
    case WSAEMFILE:
    case WSAENOBUFS:
    case WSA_NOT_ENOUGH_MEMORY:
    // Winsock not started, or its network system not ready, counts as a lack of resources. A
    // failed EnsureStarted code from Open or Listen lands here.
    case WSANOTINITIALISED:
    case WSASYSNOTREADY:
      return NetError::kNoResources;
    case WSAEADDRINUSE:
    case WSAEADDRNOTAVAIL:
      return NetError::kAddressInUse;
    case WSAEACCES:
      return NetError::kPermission;
    case WSAECONNRESET:
    case WSAECONNABORTED:
    case WSAENETRESET:
    // WSAESHUTDOWN, a call on a socket already shut down, reads as a broken connection.
    case WSAESHUTDOWN:
      return NetError::kReset;
    case WSAEWOULDBLOCK:
      return NetError::kWouldBlock;
    case WSAENOTCONN:
    case WSAENOTSOCK:
    case WSA_INVALID_HANDLE:
      return NetError::kNotConnected;
    default:
      return NetError::kOther;
  }
}

}  // namespace Platform
