#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "platform/unique_fd.h"

namespace Platform {

// A local message endpoint. Every Send/Receive moves one whole packet.
// Linux: AF_UNIX SOCK_SEQPACKET in the abstract namespace, the address being a NUL byte,
// "VelmorIPC" and the endpoint name, without a terminator; descriptors travel beside a packet as
// SCM_RIGHTS.
// Windows: a message-mode named pipe "\\.\pipe\VelmorIPC" + the endpoint name; handles are
// duplicated into the peer process before the packet that names them is sent.
// Either way a packet names the handles it hands over by the values HandOver gives, and the
// receiver gets each one with TakeOver.
class EndpointSocket {
 public:
  enum class ConnectStatus { Connected, NotFound, AccessDenied, Failed };
  enum class ReceiveStatus { Received, TimedOut, Truncated, Failed };
  // What a handed-over handle must be for TakeOver to take it.
  enum class HandleKind { Event, SharedMemory };

  struct Credentials {
    uint32_t pid = 0;
    uint32_t uid = 0;  // Windows: the peer's session, as EffectiveUserId() gives ours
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
  // What a wait on this endpoint watches: Linux, the socket; Windows, a listener's pending
  // connection (a connected pipe itself is not waitable there).
  NativeHandle Fd() const { return fd_.Get(); }

  // Takes one pending connection without blocking; false when none is pending.
  bool Accept(EndpointSocket& out) const;
  // The peer's process and user ids as the kernel recorded them at connect time.
  bool PeerCredentials(Credentials& out) const;
  // The values that name `handles` in the next packet to the peer, in order: Linux, each one's
  // index among the descriptors that Send passes beside the packet; Windows, the value of a
  // duplicate made in the peer process now. False (nothing handed over) when one cannot be.
  bool HandOver(std::span<const NativeHandle> handles, std::vector<uint64_t>& names) const;
  // Sends one packet with the descriptors beside it; false unless the whole packet went. On
  // Windows the descriptors are in the peer already (HandOver) and nothing travels beside it.
  bool Send(const void* data, size_t length, std::span<const NativeHandle> fds = {}) const;
  // Waits up to timeoutMs (< 0: forever) for one packet. `length` gets its size (0 for an empty
  // packet or an orderly shutdown). A packet larger than `capacity` is Truncated; a packet with
  // more descriptors than kMaxDescriptors is Failed; in both cases its descriptors are closed.
  // On Windows `fds` receives nothing: the handles a packet names are in this process already.
  ReceiveStatus Receive(void* buffer, size_t capacity, size_t& length, int timeoutMs,
                        std::vector<UniqueFd>* fds = nullptr) const;
  // The handle a received packet names by `name`, moved out of `received` (what Receive gave,
  // which keeps owning the rest). Never trusts the peer: Linux, `name` must be the index of a
  // descriptor not taken yet; Windows, `name` must be a handle of this process of `kind` not taken
  // from this packet yet (the peer cannot duplicate a handle for us without holding one). An
  // invalid UniqueFd otherwise.
  static UniqueFd TakeOver(uint64_t name, HandleKind kind, std::vector<UniqueFd>& received);

 private:
  UniqueFd fd_;
#ifdef _WIN32
  // A listener: the pipe instance waiting for the next client, whose connection fd_ (an event)
  // signals. Kept apart so that its pending connect outlives moves of the endpoint.
  std::shared_ptr<struct PipeListener> listener_;
  // A connected pipe: whether this is the server's end, which decides how the peer is asked for.
  bool serverEnd_ = false;
#endif
};

}  // namespace Platform
