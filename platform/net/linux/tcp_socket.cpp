/*
 * Implements the Linux TCP socket over a plain descriptor. Each call that ends records the raw
 * errno and its NetError through Fail, and LastError and LastSystemError report them; Fail(0)
 * clears both after a success. Connect makes the descriptor non-blocking only for a bounded wait.
 * ConnectAndWait then polls for writability against a steady-clock deadline and reads the outcome
 * from SO_ERROR. Receive and SendAll retry calls that a signal interrupted.
 */
#include "platform/net/tcp_socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <utility>

namespace Platform {

TcpSocket::~TcpSocket() { Close(); }

// The last error moves along with the descriptor, and the source is left holding -1.
TcpSocket::TcpSocket(TcpSocket&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      lastError_(other.lastError_),
      lastSystemError_(other.lastSystemError_) {}

TcpSocket& TcpSocket::operator=(TcpSocket&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    lastError_ = other.lastError_;
    lastSystemError_ = other.lastSystemError_;
  }
  return *this;
}

// Returns the mapped kind, so callers can finish with "return Fail(code)".
NetError TcpSocket::Fail(int systemCode) {
  lastSystemError_ = systemCode;
  lastError_ = ToNetError(systemCode);
  return lastError_;
}

NetError TcpSocket::Open() {
  Close();
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd_ < 0) {
    return Fail(errno);
  }
  return Fail(0);
}

NetError TcpSocket::Connect(uint32_t addressHostOrder, uint16_t port, int32_t timeoutMs) {
  // A bounded connect runs non-blocking, so that the wait below is the only wait.
  const int flags = ::fcntl(fd_, F_GETFL);
  // With timeoutMs below 0, or when the flags cannot be read or set, the connect blocks and its
  // wait has no limit.
  const bool bounded = timeoutMs >= 0 && flags >= 0 && ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK) == 0;
  const NetError result = ConnectAndWait(addressHostOrder, port, bounded ? timeoutMs : -1);
  // The original flags are restored whatever the outcome, so the socket blocks again.
  if (bounded) ::fcntl(fd_, F_SETFL, flags);
  return result;
}

NetError TcpSocket::ConnectAndWait(uint32_t addressHostOrder, uint16_t port, int32_t timeoutMs) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(addressHostOrder);
  if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    return Fail(0);
  }
  // EINPROGRESS comes from a non-blocking connect. EINTR comes from a blocking connect cut short
  // by a signal, and that connect keeps going, so both cases wait below.
  if (errno != EINTR && errno != EINPROGRESS) {
    return Fail(errno);
  }
  // The connect goes on in the background; wait for its outcome.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  pollfd p{fd_, POLLOUT, 0};
  int ready = 0;
  for (;;) {
    int waitMs = -1;
    if (timeoutMs >= 0) {
      // The remaining time is worked out again on each pass, so a poll restarted after a signal
      // never waits past the deadline. For example, 1000 ms with 400 spent leaves 600, and a
      // passed deadline gives 0.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      waitMs = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
    }
    ready = ::poll(&p, 1, waitMs);
    if (ready >= 0 || errno != EINTR) break;
  }
  if (ready < 0) {
    return Fail(errno);
  }
  if (ready == 0) {
    // Fail records ETIMEDOUT as the system code, and its kRefused mapping is then replaced by
    // kTimedOut.
    Fail(ETIMEDOUT);
    lastError_ = NetError::kTimedOut;
    return lastError_;
  }
  int outcome = 0;
  socklen_t length = sizeof outcome;
  if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &outcome, &length) != 0) {
    return Fail(errno);
  }
  // SO_ERROR is 0 for a connected socket, else the connect's errno. For example, ECONNREFUSED ends
  // as kRefused.
  return Fail(outcome);
}

int32_t TcpSocket::ReceiveBufferSize() const {
  int size = 0;
  socklen_t length = sizeof size;
  if (::getsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, &length) != 0) {
    return -1;
  }
  return size;
}

bool TcpSocket::SetReceiveBufferSize(int32_t bytes) {
  int size = bytes;
  return ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size) == 0;
}

PollStatus TcpSocket::WaitReadable(int32_t timeoutMs) const {
  pollfd p{fd_, POLLIN, 0};
  const int ready = ::poll(&p, 1, timeoutMs);
  if (ready < 0) {
    // As in the listener, an interrupted poll counts as a time-out.
    return errno == EINTR ? PollStatus::kTimeout : PollStatus::kFailed;
  }
  if (ready == 0) {
    return PollStatus::kTimeout;
  }
  // POLLHUP alone is not a failure, because the next Receive returns 0 for the orderly end.
  if ((p.revents & (POLLERR | POLLNVAL)) != 0) {
    return PollStatus::kFailed;
  }
  return PollStatus::kReady;
}

int64_t TcpSocket::PendingBytes() const {
  int pending = 0;
  // FIONREAD fills an int count, which is widened to the 64-bit result.
  return ::ioctl(fd_, FIONREAD, &pending) == 0 ? pending : -1;
}

int64_t TcpSocket::Receive(void* buffer, size_t size, bool wait) {
  if (size == 0) {
    return 0;
  }
  for (;;) {
    // MSG_DONTWAIT makes only this call non-blocking and leaves the descriptor's flags alone.
    // Finding nothing then fails with EAGAIN, which maps to kWouldBlock.
    const ssize_t got = ::recv(fd_, buffer, size, wait ? 0 : MSG_DONTWAIT);
    if (got >= 0) {
      return got;
    }
    if (errno != EINTR) {
      Fail(errno);
      return -1;
    }
  }
}

bool TcpSocket::SendAll(const void* data, size_t size) {
  const auto* next = static_cast<const unsigned char*>(data);
  while (size > 0) {
    // MSG_NOSIGNAL turns a send on a broken connection into EPIPE instead of SIGPIPE. A short send
    // moves next forward and the loop sends the rest.
    const ssize_t sent = ::send(fd_, next, size, MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) {
        continue;
      }
      Fail(errno);
      return false;
    }
    next += sent;
    size -= static_cast<size_t>(sent);
  }
  return true;
}

void TcpSocket::ShutdownBoth() {
  if (fd_ >= 0) {
    ::shutdown(fd_, SHUT_RDWR);  // ENOTCONN after the peer left is fine: the link is down either way
  }
}

void TcpSocket::ShutdownSend() {
  if (fd_ >= 0) {
    ::shutdown(fd_, SHUT_WR);
  }
}

void TcpSocket::Abort() {
  if (fd_ >= 0) {
    // Linger on with a zero time makes close drop unsent data and send a reset.
    linger hard{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    Close();
  }
}

void TcpSocket::Close() {
  if (fd_ >= 0) {
    ::close(std::exchange(fd_, -1));
  }
}

}  // namespace Platform
