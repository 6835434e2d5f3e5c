#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/net/tcp_listener.h"
#include "platform/net/tcp_socket.h"

namespace VLM::Telemetry::Testing {

// A real peer for the event stream client: listens on 127.0.0.1, takes the client's connection and
// sends it whatever bytes a test wants, the way the service would, or misbehaves on request.
class StreamTestServer {
 public:
  bool Listen(uint16_t port);
  uint16_t Port() const { return listener_.Port(); }

  // Takes the next connection (waiting up to timeoutMs); it replaces the previous one.
  bool Accept(int32_t timeoutMs = 5000);

  bool Send(const std::vector<unsigned char>& bytes);
  // Sends bytes in pieces cut at the given offsets, pausing between pieces so that each arrives
  // in a read of its own.
  bool SendInPieces(const std::vector<unsigned char>& bytes, const std::vector<size_t>& cuts,
                    int32_t pauseMs = 30);

  // Ends the connection in order (the client reads end of stream).
  void Close();
  // Ends it with a reset (the client's read fails).
  void Reset();

  // Waits until the client has closed its side: true when its end of stream or reset arrived
  // within timeoutMs. Anything the client sends is discarded.
  bool WaitForClientClose(int32_t timeoutMs);

 private:
  Platform::TcpListener listener_;
  Platform::TcpSocket peer_;
};

}  // namespace VLM::Telemetry::Testing
