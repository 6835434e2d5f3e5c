// The client's half of the handshake against a server it cannot watch for its exit.

#include "ipc/handshake.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "ipc/connection_result.h"
#include "ipc/ring_transport.h"
#include "platform/ipc/endpoint_socket.h"

namespace {

// Above every pid the system hands out (its maximum is 2^22), so no process has it.
constexpr uint32_t kNoSuchProcess = 0x7FFFFFF0;

// Whoever would create the rings, the transport must watch the server: without the watch the
// client refuses at once and asks the server nothing, rather than wait for rings it cannot use.
TEST(ClientHandshakeTest, ServerThatCannotBeWatchedIsRefusedBeforeAnyRequest) {
  for (const bool offerRings : {true, false}) {
    Platform::EndpointSocket client, server;
    ASSERT_TRUE(Platform::EndpointSocket::Pair(client, server));
    IPC::RingTransport transport(nullptr);
    EXPECT_EQ(IPC::RunClientHandshake(client, kNoSuchProcess, offerRings, transport), IPC::kAccessFailure)
        << "offerRings " << offerRings;
    uint8_t request[512];
    size_t length = 0;
    EXPECT_EQ(server.Receive(request, sizeof request, length, 0), Platform::EndpointSocket::ReceiveStatus::TimedOut)
        << "offerRings " << offerRings << ": a request was sent";
  }
}

}  // namespace
