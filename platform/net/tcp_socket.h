#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/native_handle.h"
#include "platform/net/net_error.h"

namespace Platform {

// 127.0.0.1 in host byte order.
inline constexpr uint32_t kIpv4Loopback = 0x7F000001u;

enum class PollStatus {
  kReady,    // data, an orderly close or a hang-up is waiting: the next Receive will not block
  kTimeout,  // nothing within the time (a signal that cut the wait short counts as a time-out)
  kFailed,   // poll itself failed, or the socket is in an error state (reset, broken)
};

// An IPv4 TCP stream socket that owns its descriptor (closed by the destructor).
//
// Thread use: one thread may block in WaitReadable or Receive while another calls ShutdownBoth,
// which makes the blocked call return; Close and the move operations need every other user gone.
//
//   Platform::TcpSocket s;
//   if (s.Open() == NetError::kNone && s.Connect(kIpv4Loopback, 31482) == NetError::kNone) ...
class TcpSocket {
 public:
  TcpSocket() = default;
  ~TcpSocket();
  TcpSocket(TcpSocket&& other) noexcept;
  TcpSocket& operator=(TcpSocket&& other) noexcept;
  TcpSocket(const TcpSocket&) = delete;
  TcpSocket& operator=(const TcpSocket&) = delete;

  // Creates the descriptor (close-on-exec). Replaces and closes one that was open.
  NetError Open();

  // Blocking connect. A connect cut short by a signal is waited out, so kNone means connected.
  // With timeoutMs >= 0 the wait ends after that long (kTimedOut: a peer that never takes the
  // connection, such as a listener whose queue is full, cannot hold the caller up); the socket is
  // blocking again afterwards either way.
  NetError Connect(uint32_t addressHostOrder, uint16_t port, int32_t timeoutMs = -1);

  // SO_RCVBUF as the kernel reports it, -1 when it cannot be read.
  int32_t ReceiveBufferSize() const;
  bool SetReceiveBufferSize(int32_t bytes);

  PollStatus WaitReadable(int32_t timeoutMs) const;

  // The bytes received and not yet read (FIONREAD); -1 when that cannot be asked.
  int64_t PendingBytes() const;

  // Bytes read (> 0), 0 when the peer closed in order, -1 on failure (see LastError). Never
  // returns for a signal alone. A size of 0 returns 0 without reading. With wait false, a receive
  // that finds nothing to read fails at once with NetError::kWouldBlock.
  int64_t Receive(void* buffer, size_t size, bool wait = true);

  // Sends every byte, looping over short writes; false when the connection broke. No SIGPIPE.
  bool SendAll(const void* data, size_t size);

  // Shuts the connection down in both directions: the peer sees the end, and a Receive or
  // WaitReadable blocked in another thread returns.
  void ShutdownBoth();
  // Shuts down only our sending side (the peer reads an orderly end of stream).
  void ShutdownSend();

  // Closes with a reset instead of an orderly end (the peer's next read fails).
  void Abort();
  void Close();

  bool IsOpen() const { return fd_ != kNoSocket; }
  NetError LastError() const { return lastError_; }
  int32_t LastSystemError() const { return lastSystemError_; }

 private:
  friend class TcpListener;
  explicit TcpSocket(NativeSocket fd) : fd_(fd) {}
  NetError Fail(int systemCode);
  NetError ConnectAndWait(uint32_t addressHostOrder, uint16_t port, int32_t timeoutMs);

  NativeSocket fd_ = kNoSocket;
  NetError lastError_ = NetError::kNone;
  int32_t lastSystemError_ = 0;
};

}  // namespace Platform
