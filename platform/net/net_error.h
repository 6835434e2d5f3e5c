#pragma once

#include <cstdint>

namespace Platform {

// How a socket call ended. Mapped from errno in exactly one place (ToNetError), so callers never
// look at errno themselves.
enum class NetError : int32_t {
  kNone = 0,
  kRefused,       // nobody listens at the address (also: unreachable)
  kNoResources,   // out of descriptors, buffers or memory
  kAddressInUse,  // the local address is taken
  kPermission,
  kReset,         // the peer reset the connection or it broke
  kNotConnected,  // the socket is closed, or shut down
  kWouldBlock,    // nothing to read yet (a receive that was told not to wait)
  kTimedOut,      // a bounded wait ran out (a connect given a time limit)
  kOther,
};

NetError ToNetError(int systemCode);

}  // namespace Platform
