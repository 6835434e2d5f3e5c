/*
 * Implements the Windows TCP socket over Winsock, with the same contract as the Linux socket. Open
 * starts Winsock first and creates a non-inheritable socket, and every call records its Winsock
 * code and NetError through Fail. Winsock::WaitFor does the waiting in two places: Connect uses it
 * for a bounded connect after switching the socket to non-blocking with FIONBIO, and Receive uses
 * it to build a receive that must not wait. Byte counts are clamped to INT_MAX because send and
 * recv take an int length.
 */
#include "platform/net/tcp_socket.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <utility>

#include "platform/net/windows/winsock.h"

namespace Platform {
namespace {

sockaddr_in Ipv4Address(uint32_t addressHostOrder, uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(addressHostOrder);
  return address;
}

bool SetBlocking(SOCKET socket, bool blocking) {
  // FIONBIO takes a nonzero value to turn non-blocking mode on, so blocking true passes 0.
  u_long nonBlocking = blocking ? 0 : 1;
  return ioctlsocket(socket, FIONBIO, &nonBlocking) == 0;
}

}  // namespace

TcpSocket::~TcpSocket() { Close(); }

TcpSocket::TcpSocket(TcpSocket&& other) noexcept
    : fd_(std::exchange(other.fd_, kNoSocket)),
      lastError_(other.lastError_),
      lastSystemError_(other.lastSystemError_) {}

TcpSocket& TcpSocket::operator=(TcpSocket&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, kNoSocket);
    lastError_ = other.lastError_;
    lastSystemError_ = other.lastSystemError_;
  }
  return *this;
}

NetError TcpSocket::Fail(int systemCode) {
  lastSystemError_ = systemCode;
  lastError_ = ToNetError(systemCode);
  return lastError_;
}

NetError TcpSocket::Open() {
  Close();
  // EnsureStarted runs WSAStartup at most once per process, and its error is recorded like any
  // socket failure.
  if (const int started = Winsock::EnsureStarted(); started != 0) return Fail(started);
  // Not inherited by programs this one starts, like a close-on-exec descriptor.
  const SOCKET socket = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (socket == INVALID_SOCKET) return Fail(WSAGetLastError());
  fd_ = static_cast<NativeSocket>(socket);
  return Fail(0);
}

NetError TcpSocket::Connect(uint32_t addressHostOrder, uint16_t port, int32_t timeoutMs) {
  // A bounded connect runs non-blocking, so that the wait below is the only wait.
  const bool bounded = timeoutMs >= 0 && SetBlocking(static_cast<SOCKET>(fd_), false);
  const NetError result = ConnectAndWait(addressHostOrder, port, bounded ? timeoutMs : -1);
  if (bounded) SetBlocking(static_cast<SOCKET>(fd_), true);
  return result;
}

NetError TcpSocket::ConnectAndWait(uint32_t addressHostOrder, uint16_t port, int32_t timeoutMs) {
  const SOCKET socket = static_cast<SOCKET>(fd_);
  const sockaddr_in address = Ipv4Address(addressHostOrder, port);
  if (connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return Fail(0);
  const int error = WSAGetLastError();
  // On a non-blocking socket, a connect still under way reports WSAEWOULDBLOCK. Any other code
  // ends the attempt.
  if (error != WSAEWOULDBLOCK) return Fail(error);
  // The connect goes on in the background; wait for its outcome.
  const int ready = Winsock::WaitFor(socket, true, timeoutMs);
  if (ready < 0) return Fail(WSAGetLastError());
  if (ready == 0) {
    // The system code stays WSAETIMEDOUT, but its kRefused mapping is replaced by kTimedOut.
    Fail(WSAETIMEDOUT);
    lastError_ = NetError::kTimedOut;
    return lastError_;
  }
  int outcome = 0;
  int length = sizeof outcome;
  if (getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&outcome), &length) != 0) {
    return Fail(WSAGetLastError());
  }
  // SO_ERROR is 0 once connected, else the connect's Winsock error.
  return Fail(outcome);
}

int32_t TcpSocket::ReceiveBufferSize() const {
  int size = 0;
  int length = sizeof size;
  if (getsockopt(static_cast<SOCKET>(fd_), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<char*>(&size), &length) != 0) {
    return -1;
  }
  return size;
}

bool TcpSocket::SetReceiveBufferSize(int32_t bytes) {
  int size = bytes;
  return setsockopt(static_cast<SOCKET>(fd_), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&size),
                    sizeof size) == 0;
}

PollStatus TcpSocket::WaitReadable(int32_t timeoutMs) const {
  const int ready = Winsock::WaitFor(static_cast<SOCKET>(fd_), false, timeoutMs);
  if (ready < 0) return PollStatus::kFailed;
  if (ready == 0) return PollStatus::kTimeout;
  // Readable, or in an error state: a reset reads as an error, which is what kFailed stands for.
  int error = 0;
  int length = sizeof error;
  // Only a nonzero SO_ERROR turns readiness into kFailed. If getsockopt itself fails, the socket
  // still counts as ready.
  if (getsockopt(static_cast<SOCKET>(fd_), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) == 0 &&
      error != 0) {
    return PollStatus::kFailed;
  }
  return PollStatus::kReady;
}

int64_t TcpSocket::PendingBytes() const {
  u_long pending = 0;
  return ioctlsocket(static_cast<SOCKET>(fd_), FIONREAD, &pending) == 0 ? static_cast<int64_t>(pending) : -1;
}

int64_t TcpSocket::Receive(void* buffer, size_t size, bool wait) {
  if (size == 0) return 0;
  const SOCKET socket = static_cast<SOCKET>(fd_);
  // Winsock has no per-call "don't wait": a receive that must not wait first asks whether it would.
  if (!wait) {
    // A zero timeout only checks readiness. A result of 0 means nothing is readable and is
    // recorded as WSAEWOULDBLOCK, so LastError gives kWouldBlock.
    const int ready = Winsock::WaitFor(socket, false, 0);
    if (ready < 0) {
      Fail(WSAGetLastError());
      return -1;
    }
    if (ready == 0) {
      Fail(WSAEWOULDBLOCK);
      return -1;
    }
  }
  // recv takes an int length, so a larger request reads at most INT_MAX bytes and the caller sees
  // a short count.
  const int got = recv(socket, static_cast<char*>(buffer), static_cast<int>(std::min<size_t>(size, INT_MAX)), 0);
  if (got >= 0) return got;
  Fail(WSAGetLastError());
  return -1;
}

bool TcpSocket::SendAll(const void* data, size_t size) {
  const auto* next = static_cast<const char*>(data);
  while (size > 0) {
    // Each send is capped at INT_MAX bytes and the loop sends the rest. For example, 3 GiB needs
    // at least two calls.
    const int sent = send(static_cast<SOCKET>(fd_), next, static_cast<int>(std::min<size_t>(size, INT_MAX)), 0);
    if (sent == SOCKET_ERROR) {
      Fail(WSAGetLastError());
      return false;
    }
    next += sent;
    size -= static_cast<size_t>(sent);
  }
  return true;
}

void TcpSocket::ShutdownBoth() {
  if (fd_ != kNoSocket) shutdown(static_cast<SOCKET>(fd_), SD_BOTH);
}

void TcpSocket::ShutdownSend() {
  if (fd_ != kNoSocket) shutdown(static_cast<SOCKET>(fd_), SD_SEND);
}

void TcpSocket::Abort() {
  if (fd_ == kNoSocket) return;
  linger hard{1, 0};
  // Linger on with a zero time makes closesocket drop unsent data and reset the connection.
  setsockopt(static_cast<SOCKET>(fd_), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard), sizeof hard);
  Close();
}

void TcpSocket::Close() {
  if (fd_ != kNoSocket) closesocket(static_cast<SOCKET>(std::exchange(fd_, kNoSocket)));
}

}  // namespace Platform
