/*
 * Runs the test peer on one listener and one accepted socket: Listen binds loopback, Accept swaps
 * the next connection into peer_, and the send, close, reset and wait methods all act on that
 * peer_. They need a successful Accept first.
 */
#include "tests/telemetry/stream_test_server.h"

#include <chrono>
#include <thread>

namespace VLM::Telemetry::Testing {

using Platform::NetError;
using Platform::PollStatus;

bool StreamTestServer::Listen(uint16_t port) {
  return listener_.Listen(Platform::kIpv4Loopback, port) == NetError::kNone;
}

bool StreamTestServer::Accept(int32_t timeoutMs) {
  return listener_.WaitAcceptable(timeoutMs) == PollStatus::kReady &&
         listener_.Accept(peer_) == NetError::kNone;
}

bool StreamTestServer::Send(const std::vector<unsigned char>& bytes) {
  return peer_.SendAll(bytes.data(), bytes.size());
}

bool StreamTestServer::SendInPieces(const std::vector<unsigned char>& bytes,
                                    const std::vector<size_t>& cuts, int32_t pauseMs) {
  size_t at = 0;
  // Runs cuts.size() + 1 times, and the last pass sends from the final cut to the end. With 10
  // bytes and cuts {3, 7} the pieces are 3, 4 and 3 bytes, and a pause follows each one, the last
  // included.
  for (size_t i = 0; i <= cuts.size(); ++i) {
    const size_t end = i < cuts.size() ? cuts[i] : bytes.size();
    // Cuts must rise and stay within bytes. A decreasing or out-of-range cut returns false, and
    // the pieces before it have already been sent.
    if (end < at || end > bytes.size() || !peer_.SendAll(bytes.data() + at, end - at)) {
      return false;
    }
    at = end;
    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
  }
  return true;
}

void StreamTestServer::Close() { peer_.Close(); }

void StreamTestServer::Reset() { peer_.Abort(); }

bool StreamTestServer::WaitForClientClose(int32_t timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  unsigned char sink[4096];
  while (std::chrono::steady_clock::now() < deadline) {
    // Polls in 50 ms slices so the deadline is checked between them. A failed poll counts as the
    // client having gone.
    const PollStatus polled = peer_.WaitReadable(50);
    if (polled == PollStatus::kFailed) {
      return true;
    }
    // A receive of zero or less means end of stream or a reset. Any data that arrives is read into
    // sink and dropped, and the wait goes on.
    if (polled == PollStatus::kReady && peer_.Receive(sink, sizeof sink) <= 0) {
      return true;
    }
  }
  return false;
}

}  // namespace VLM::Telemetry::Testing
