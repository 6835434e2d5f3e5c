#include "platform/net/tcp_listener.h"

#include <utility>

#include "platform/net/windows/winsock.h"

namespace Platform {

TcpListener::~TcpListener() { Close(); }

TcpListener::TcpListener(TcpListener&& other) noexcept : fd_(std::exchange(other.fd_, kNoSocket)) {}

TcpListener& TcpListener::operator=(TcpListener&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, kNoSocket);
  }
  return *this;
}

NetError TcpListener::Listen(uint32_t addressHostOrder, uint16_t port, int32_t backlog) {
  Close();
  if (const int started = Winsock::EnsureStarted(); started != 0) return ToNetError(started);
  const SOCKET socket = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (socket == INVALID_SOCKET) return ToNetError(WSAGetLastError());
  fd_ = static_cast<NativeSocket>(socket);
  // Exclusive use, not SO_REUSEADDR: on Windows that would let another program bind the same port
  // beside us. A restarted server gets its port back anyway, since a listener's old connections in
  // TIME_WAIT do not hold the port here.
  const BOOL on = TRUE;
  setsockopt(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(addressHostOrder);
  if (bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(socket, backlog) != 0) {
    const int code = WSAGetLastError();
    Close();
    return ToNetError(code);
  }
  return NetError::kNone;
}

uint16_t TcpListener::Port() const {
  sockaddr_in address{};
  int length = sizeof address;
  if (fd_ == kNoSocket || getsockname(static_cast<SOCKET>(fd_), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return 0;
  }
  return ntohs(address.sin_port);
}

PollStatus TcpListener::WaitAcceptable(int32_t timeoutMs) const {
  const int ready = Winsock::WaitFor(static_cast<SOCKET>(fd_), false, timeoutMs);
  if (ready < 0) return PollStatus::kFailed;
  return ready == 0 ? PollStatus::kTimeout : PollStatus::kReady;
}

NetError TcpListener::Accept(TcpSocket& peer) {
  const SOCKET socket = accept(static_cast<SOCKET>(fd_), nullptr, nullptr);
  if (socket == INVALID_SOCKET) return ToNetError(WSAGetLastError());
  // An accepted socket takes the listener's attributes, no-inherit included.
  peer = TcpSocket(static_cast<NativeSocket>(socket));
  return NetError::kNone;
}

void TcpListener::Close() {
  if (fd_ != kNoSocket) closesocket(static_cast<SOCKET>(std::exchange(fd_, kNoSocket)));
}

}  // namespace Platform
