#pragma once

#include <cstdint>

#include "platform/net/net_error.h"
#include "platform/net/tcp_socket.h"

namespace Platform {

// A listening IPv4 TCP socket that owns its descriptor. Port 0 asks for a free port (see Port).
//
//   Platform::TcpListener l;
//   if (l.Listen(kIpv4Loopback, 31482) == NetError::kNone &&
//       l.WaitAcceptable(5000) == PollStatus::kReady) { TcpSocket peer; l.Accept(peer); ... }
class TcpListener {
 public:
  TcpListener() = default;
  ~TcpListener();
  TcpListener(TcpListener&& other) noexcept;
  TcpListener& operator=(TcpListener&& other) noexcept;
  TcpListener(const TcpListener&) = delete;
  TcpListener& operator=(const TcpListener&) = delete;

  // Binds (with address reuse, so a restarted server gets its port back at once) and listens.
  NetError Listen(uint32_t addressHostOrder, uint16_t port, int32_t backlog = 16);

  // The bound port, 0 when not listening.
  uint16_t Port() const;

  PollStatus WaitAcceptable(int32_t timeoutMs) const;

  // Takes the next pending connection into peer (replacing what peer held). Blocks until one comes.
  NetError Accept(TcpSocket& peer);

  void Close();
  bool IsOpen() const { return fd_ != kNoSocket; }

 private:
  NativeSocket fd_ = kNoSocket;
};

}  // namespace Platform
