#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/unique_fd.h"

namespace Platform {

// A local message endpoint: AF_UNIX SOCK_SEQPACKET in the abstract namespace, the address being
// a NUL byte, "VelmorIPC" and the endpoint name, without a terminator. Every Send/Receive moves
// one whole packet; descriptors travel beside a packet as SCM_RIGHTS.
class EndpointSocket {
 public:
  enum class ConnectStatus { Connected, NotFound, AccessDenied, Failed };
  enum class ReceiveStatus { Received, TimedOut, Truncated, Failed };

  struct Credentials {
    uint32_t pid = 0;
    uint32_t uid = 0;
  };

  // At most this many descriptors are accepted beside one packet; more fail the receive.
  static constexpr size_t kMaxDescriptors = 32;

  // Binds and listens on the endpoint; false when the name is taken or too long.
  static bool Listen(std::string_view endpointName, EndpointSocket& out);
  // Connects to the endpoint. A full listen queue is retried until busyWaitMs has passed.
  static ConnectStatus Connect(std::string_view endpointName, int busyWaitMs, EndpointSocket& out);
  // Two connected endpoints (socketpair), for in-process use and measurements.
  static bool Pair(EndpointSocket& a, EndpointSocket& b);

  bool Valid() const { return fd_.Valid(); }
  NativeHandle Fd() const { return fd_.Get(); }

  // Takes one pending connection without blocking; false when none is pending.
  bool Accept(EndpointSocket& out) const;
  // The peer's process and user ids as the kernel recorded them at connect time.
  bool PeerCredentials(Credentials& out) const;
  // Sends one packet with the descriptors beside it; false unless the whole packet went.
  bool Send(const void* data, size_t length, std::span<const NativeHandle> fds = {}) const;
  // Waits up to timeoutMs (< 0: forever) for one packet. `length` gets its size (0 for an empty
  // packet or an orderly shutdown). A packet larger than `capacity` is Truncated; a packet with
  // more descriptors than kMaxDescriptors is Failed; in both cases its descriptors are closed.
  ReceiveStatus Receive(void* buffer, size_t capacity, size_t& length, int timeoutMs,
                        std::vector<UniqueFd>* fds = nullptr) const;

 private:
  UniqueFd fd_;
};

}  // namespace Platform
