#pragma once

#include <cstdint>

#include "ipc/connect_params.h"
#include "ipc/hello_message.h"

namespace Platform {
class EndpointSocket;
}

namespace IPC {

class RingTransport;

// How long a busy endpoint is retried and how long the handshake reply is awaited.
constexpr int kHandshakeTimeoutMs = 10000;
// The handshake reply must fit this many bytes; a longer one is "not responding".
constexpr int kHandshakeBufferSize = 512;

// The client half of a connection: connects to the endpoint, checks the server's user, runs the
// handshake and starts the transport. Returns a connection result (kConnected … kAccessFailure,
// connection_result.h); on any result but kConnected the transport is marked failed.
int32_t ConnectTransport(const ConnectParams& params, RingTransport& transport);

// The handshake over an endpoint already connected to the server `serverPid`.
int32_t RunClientHandshake(const Platform::EndpointSocket& socket, uint32_t serverPid, bool offerRings,
                           RingTransport& transport);

}  // namespace IPC
