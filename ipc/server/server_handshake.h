#pragma once

#include <cstdint>

#include "ipc/server/server_options.h"
#include "platform/native_handle.h"

namespace Platform {
class EndpointSocket;
}

namespace IPC {

class RingTransport;

// The server half of the handshake on an accepted endpoint: reads the client's hello, checks it,
// opens the client's rings or creates its own, and answers as `options` say. Returns true when
// the transport is connected and accepted (status 0, a normal reply sent); `clientPid` is the
// peer's process id either way (0 when unknown). A reply held back for tests ends when the client
// closes the endpoint or `cancelFd` turns readable.
bool RunServerHandshake(const Platform::EndpointSocket& socket, const ServerOptions& options,
                        Platform::NativeHandle cancelFd,
                        RingTransport& transport, uint32_t& clientPid);

}  // namespace IPC
