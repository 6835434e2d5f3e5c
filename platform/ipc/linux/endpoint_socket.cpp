/*
 * Wraps Linux AF_UNIX sequenced-packet sockets in the abstract namespace so that processes can
 * exchange whole messages along with descriptors. Listen binds a non-blocking listener and Accept
 * hands out connected endpoints. Connect retries for up to busyWaitMs while the listen queue is
 * full, and Pair makes an unnamed connected pair. Send attaches up to kMaxDescriptors descriptors
 * as SCM_RIGHTS. Receive first waits through WaitAny, then reads one packet, appending any
 * arriving descriptors to the caller's vector or closing them. Because descriptors travel inside
 * the packet here, HandOver and TakeOver only number them by their position in that vector.
 */
#include "platform/ipc/endpoint_socket.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/clock.h"
#include "platform/ipc/event.h"

namespace Platform {

namespace {

constexpr std::string_view kPrefix = "VelmorIPC";

// Fills an abstract address; false when the name does not fit sun_path.
bool MakeAddress(std::string_view name, sockaddr_un& addr, socklen_t& length) {
  // Zeroing keeps sun_path[0] at 0, which puts the name in the abstract namespace: no file is
  // created, and the name disappears with the last socket bound to it.
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  // The leading 1 counts the zero byte. For example, a 9-character prefix and a 4-character name
  // give used = 1 + 9 + 4 = 14.
  size_t used = 1 + kPrefix.size() + name.size();
  if (used > sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path + 1, kPrefix.data(), kPrefix.size());
  std::memcpy(addr.sun_path + 1 + kPrefix.size(), name.data(), name.size());
  // Abstract names are compared over exactly this length, so the length counts only the used bytes
  // and not all of sun_path; trailing zeros would make a different name.
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + used);
  return true;
}

EndpointSocket::ConnectStatus ConnectStatusFromErrno(int error) {
  switch (error) {
    case ECONNREFUSED:
    case ENOENT:
      return EndpointSocket::ConnectStatus::NotFound;  // nobody listens: normal when the peer is down
    case EACCES:
    case EPERM:
      return EndpointSocket::ConnectStatus::AccessDenied;
    default:
      return EndpointSocket::ConnectStatus::Failed;
  }
}

// Closes every descriptor carried in a received packet that is being dropped, so a rejected or
// truncated message leaks none.
void CloseRights(msghdr& msg) {
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
    // The payload holds whole ints. For example, a cmsg_len of CMSG_LEN(12) gives 12 / 4 = 3
    // descriptors.
    size_t n = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (size_t i = 0; i < n; ++i) {
      int fd;
      // memcpy is used because CMSG_DATA is not guaranteed to be int-aligned.
      std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
      close(fd);
    }
  }
}

}  // namespace

bool EndpointSocket::Listen(std::string_view endpointName, EndpointSocket& out) {
  sockaddr_un addr;
  socklen_t length;
  if (!MakeAddress(endpointName, addr, length)) return false;
  // The listener is non-blocking, so Accept on an empty queue fails with EAGAIN instead of
  // waiting.
  UniqueFd fd(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd.Valid()) return false;
  if (bind(fd.Get(), reinterpret_cast<sockaddr*>(&addr), length) != 0) return false;
  if (listen(fd.Get(), 64) != 0) return false;
  out.fd_ = std::move(fd);
  return true;
}

EndpointSocket::ConnectStatus EndpointSocket::Connect(std::string_view endpointName, int busyWaitMs,
                                                      EndpointSocket& out) {
  sockaddr_un addr;
  socklen_t length;
  // A name too long to bind can have no listener, so it reports the same result as an absent one.
  if (!MakeAddress(endpointName, addr, length)) return ConnectStatus::NotFound;
  long long deadline = MonotonicMilliseconds() + busyWaitMs;
  for (;;) {
    // Non-blocking so that a full listen queue shows as EAGAIN instead of blocking without limit.
    UniqueFd fd(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.Valid()) return ConnectStatus::Failed;
    if (connect(fd.Get(), reinterpret_cast<sockaddr*>(&addr), length) == 0) {
      out.fd_ = std::move(fd);
      return ConnectStatus::Connected;
    }
    // errno is saved before the later calls can overwrite it.
    int error = errno;
    if (error == EINTR) continue;
    // On a Unix socket, EAGAIN means the listener's queue is full; every other error is final.
    if (error != EAGAIN) return ConnectStatusFromErrno(error);
    // An expired deadline counts as NotFound. With busyWaitMs 0 there is exactly one attempt.
    if (MonotonicMilliseconds() >= deadline) return ConnectStatus::NotFound;
    // With busyWaitMs 20, this allows about four 5 ms retries before giving up.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool EndpointSocket::Pair(EndpointSocket& a, EndpointSocket& b) {
  int fds[2];
  // Unlike Listen and Connect, the pair is left blocking.
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) return false;
  a.fd_.Reset(fds[0]);
  b.fd_.Reset(fds[1]);
  return true;
}

bool EndpointSocket::Accept(EndpointSocket& out) const {
  for (;;) {
    // The accepted socket gets close-on-exec. On Linux it does not inherit O_NONBLOCK from the
    // listener.
    int fd = accept4(fd_.Get(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) {
      out.fd_.Reset(fd);
      return true;
    }
    // This also returns false when no client is pending, since the listener is non-blocking.
    if (errno != EINTR) return false;
  }
}

bool EndpointSocket::PeerCredentials(Credentials& out) const {
  ucred cred{};
  socklen_t length = sizeof cred;
  // SO_PEERCRED reports the peer as it was when it connected or when the pair was created. A short
  // result is refused.
  if (getsockopt(fd_.Get(), SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || length != sizeof cred) {
    return false;
  }
  out.pid = static_cast<uint32_t>(cred.pid);
  out.uid = static_cast<uint32_t>(cred.uid);
  return true;
}

// Descriptors go inside the packet itself, so each name is just a position: three handles become
// the names 0, 1 and 2, matching their order in Receive's vector.
bool EndpointSocket::HandOver(std::span<const NativeHandle> handles, std::vector<uint64_t>& names) const {
  if (handles.size() > kMaxDescriptors) return false;
  names.clear();
  for (size_t i = 0; i < handles.size(); ++i) names.push_back(i);
  return true;
}

UniqueFd EndpointSocket::TakeOver(uint64_t name, HandleKind, std::vector<UniqueFd>& received) {
  // The kind is checked by what adopts the descriptor (an eventfd, a sealed memfd of its size).
  if (name >= received.size()) return UniqueFd();
  // The slot is left empty, so taking the same name a second time yields an invalid descriptor.
  return std::move(received[static_cast<size_t>(name)]);
}

bool EndpointSocket::Send(const void* data, size_t length, std::span<const NativeHandle> fds) const {
  // More descriptors than this would not fit the fixed control buffer below.
  if (fds.size() > kMaxDescriptors) return false;
  // The const_cast is needed only because iovec has a non-const pointer; sendmsg only reads
  // through it.
  iovec iov{const_cast<void*>(data), length};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(kMaxDescriptors * sizeof(int))];
  if (!fds.empty()) {
    msg.msg_control = control;
    // The control length covers only the descriptors actually sent, so the kernel sees one header
    // with exactly fds.size() entries.
    msg.msg_controllen = CMSG_SPACE(fds.size() * sizeof(int));
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(fds.size() * sizeof(int));
    std::memcpy(CMSG_DATA(c), fds.data(), fds.size() * sizeof(int));
  }
  for (;;) {
    ssize_t n = sendmsg(fd_.Get(), &msg, MSG_NOSIGNAL);
    // A sequenced packet goes as a whole, so any count other than length is treated as failure.
    if (n >= 0) return static_cast<size_t>(n) == length;
    if (errno == EINTR) continue;
    // With MSG_NOSIGNAL, a vanished peer gives EPIPE and false here instead of a SIGPIPE signal.
    if (errno != EAGAIN) return false;
    int fd = fd_.Get();
    // The endpoint may be non-blocking (accepted from a non-blocking listener on some systems).
    if (WaitAny(std::span<const int>(&fd, 1), 10000) != 0) return false;
  }
}

EndpointSocket::ReceiveStatus EndpointSocket::Receive(void* buffer, size_t capacity, size_t& length,
                                                      int timeoutMs, std::vector<UniqueFd>* fds) const {
  // Zeroed first, so every failing return reports 0 bytes.
  length = 0;
  int fd = fd_.Get();
  int ready = WaitAny(std::span<const int>(&fd, 1), timeoutMs);
  // WaitAny returns -1 on time-out, 0 when this single descriptor is ready, and -2 on error.
  if (ready == -1) return ReceiveStatus::TimedOut;
  if (ready != 0) return ReceiveStatus::Failed;
  iovec iov{buffer, capacity};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(kMaxDescriptors * sizeof(int))];
  msg.msg_control = control;
  // The buffer has room for kMaxDescriptors descriptors; a packet carrying more sets MSG_CTRUNC.
  msg.msg_controllen = sizeof control;
  ssize_t n;
  do {
    // Readiness was already reported, so MSG_DONTWAIT keeps a raced-away packet from blocking.
    // MSG_CMSG_CLOEXEC marks the received descriptors close-on-exec as they arrive.
    n = recvmsg(fd, &msg, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return errno == EAGAIN ? ReceiveStatus::TimedOut : ReceiveStatus::Failed;
  // When the packet was cut short, or the caller takes no descriptors, all carried descriptors are
  // closed. With no truncation and a null fds, it still ends as Received.
  if (msg.msg_flags & (MSG_TRUNC | MSG_CTRUNC) || fds == nullptr) {
    CloseRights(msg);
    if (msg.msg_flags & MSG_TRUNC) return ReceiveStatus::Truncated;
    // The kernel discarded some descriptors, so the message is incomplete.
    if (msg.msg_flags & MSG_CTRUNC) return ReceiveStatus::Failed;
  } else {
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
      if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
      size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
      for (size_t i = 0; i < count; ++i) {
        int received;
        std::memcpy(&received, CMSG_DATA(c) + i * sizeof(int), sizeof received);
        // Appended after any existing entries, so TakeOver's indices line up only when the vector
        // started empty.
        fds->emplace_back(received);
      }
    }
  }
  // A length of 0 is still Received: recvmsg returns 0 for an empty packet or for an orderly close
  // by the peer.
  length = static_cast<size_t>(n);
  return ReceiveStatus::Received;
}

}  // namespace Platform
