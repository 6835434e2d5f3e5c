/*
 * Implements the Linux listening socket. Listen creates, binds and listens on a close-on-exec
 * descriptor, WaitAcceptable polls it, and Accept hands each new connection's descriptor to a
 * TcpSocket through that class's private constructor. Each failure after the socket exists closes
 * it again, so IsOpen is false after a failed Listen.
 */
#include "platform/net/tcp_listener.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>

namespace Platform {

TcpListener::~TcpListener() { Close(); }

// The moved-from listener is left with -1, so its destructor closes nothing.
TcpListener::TcpListener(TcpListener&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

TcpListener& TcpListener::operator=(TcpListener&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

NetError TcpListener::Listen(uint32_t addressHostOrder, uint16_t port, int32_t backlog) {
  // Calling Listen on an open listener drops the old socket first.
  Close();
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd_ < 0) {
    return ToNetError(errno);
  }
  const int on = 1;
  ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(addressHostOrder);
  if (::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd_, backlog) != 0) {
    // errno is saved before Close, because the close call inside it may overwrite errno.
    const int code = errno;
    Close();
    return ToNetError(code);
  }
  return NetError::kNone;
}

uint16_t TcpListener::Port() const {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (fd_ < 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return 0;
  }
  return ntohs(address.sin_port);
}

PollStatus TcpListener::WaitAcceptable(int32_t timeoutMs) const {
  pollfd p{fd_, POLLIN, 0};
  const int ready = ::poll(&p, 1, timeoutMs);
  if (ready < 0) {
    // A signal that cuts the wait short reads as a time-out, so callers just wait again.
    return errno == EINTR ? PollStatus::kTimeout : PollStatus::kFailed;
  }
  if (ready == 0) {
    return PollStatus::kTimeout;
  }
  return (p.revents & (POLLERR | POLLNVAL)) != 0 ? PollStatus::kFailed : PollStatus::kReady;
}

NetError TcpListener::Accept(TcpSocket& peer) {
  for (;;) {
    const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) {
      peer = TcpSocket(fd);
      return NetError::kNone;
    }
    // An accept interrupted by a signal is retried. Any other failure is mapped and leaves peer as
    // it was.
    if (errno != EINTR) {
      return ToNetError(errno);
    }
  }
}

void TcpListener::Close() {
  if (fd_ >= 0) {
    ::close(std::exchange(fd_, -1));
  }
}

}  // namespace Platform
