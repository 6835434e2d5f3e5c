/*
 * Maps an errno value onto the NetError kinds: 0 maps to kNone, and any code not listed falls to
 * kOther.
 */
#include "platform/net/net_error.h"

#include <cerrno>

namespace Platform {

NetError ToNetError(int systemCode) {
  switch (systemCode) {
    case 0:
      return NetError::kNone;
    case ECONNREFUSED:
    case ENETUNREACH:
    case EHOSTUNREACH:
    // A connect that timed out in the kernel counts as refused. A bounded wait that runs out gets
    // kTimedOut from TcpSocket instead.
    case ETIMEDOUT:
      return NetError::kRefused;
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
      return NetError::kNoResources;
    case EADDRINUSE:
    case EADDRNOTAVAIL:
      return NetError::kAddressInUse;
    case EACCES:
    case EPERM:
      return NetError::kPermission;
    case ECONNRESET:
    case ECONNABORTED:
    case EPIPE:
      return NetError::kReset;
    case EAGAIN:
      // Only a receive told not to wait meets EAGAIN, when nothing is queued.
      return NetError::kWouldBlock;
    case ENOTCONN:
    case EBADF:
    case ENOTSOCK:
      return NetError::kNotConnected;
    default:
      return NetError::kOther;
  }
}

}  // namespace Platform
