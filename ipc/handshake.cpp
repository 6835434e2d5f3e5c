/*
 * Runs the client side of a connection. ConnectTransport opens the endpoint and checks the peer's
 * credentials and user, then RunClientHandshake sends one hello and reads one reply. Exactly one
 * side provides the rings: when offering, this side creates them and sends their descriptors with
 * the request; otherwise it opens the rings named in the response with the descriptors received.
 * Each failure maps to a connection result, and ConnectTransport marks the transport failed on
 * anything but kConnected.
 */
#include "ipc/handshake.h"

#include <vector>

#include "ipc/connection_result.h"
#include "ipc/ring_layout.h"
#include "ipc/ring_transport.h"
#include "platform/ipc/endpoint_socket.h"
#include "platform/ipc/peer_watch.h"

namespace IPC {

int32_t RunClientHandshake(const Platform::EndpointSocket& socket, uint32_t serverPid, bool offerRings,
                           RingTransport& transport) {
  HelloMessage request;
  request.senderProcessId = Platform::CurrentProcessId();
  request.receiverProcessId = serverPid;
  request.channelCount = RingLayout::kChannelCount;
  request.ringSize = RingLayout::kRingSize;

  // Whoever creates the rings, the transport watches the server for its exit, and here that watch
  // is also what would let us create them (the stand-in for opening its process with
  // handle-duplication rights). Without it no transport can work, whatever the server answers: say
  // so before asking the server for anything.
  Platform::PeerWatch probe;
  // Checked before any ring is created or any byte is sent.
  if (!Platform::PeerWatch::Open(serverPid, probe)) return kAccessFailure;
  std::vector<Platform::NativeHandle> fds;
  if (offerRings) {
    std::vector<uint64_t> names;
    // Create fills request.rings and the descriptors; HandOver yields the names the description
    // must carry, and NameHandles stores them in it.
    if (!transport.Create(RingLayout::kChannelCount, RingLayout::kRingSize, serverPid, request.rings, fds) ||
        !socket.HandOver(fds, names) || !request.rings.NameHandles(names)) {
      return kInternalFailure;
    }
    request.hasRings = true;
  }
  MessageBuffer encoded;
  encoded.StartWrite(kHandshakeBufferSize, false);
  if (!request.Encode(encoded)) return kInternalFailure;
  // The descriptors travel with the hello; a failed send is reported as kNotFound, like a missing
  // endpoint.
  if (!socket.Send(encoded.Data(), static_cast<size_t>(encoded.Position()), fds)) return kNotFound;

  uint8_t reply[kHandshakeBufferSize];
  size_t length = 0;
  std::vector<Platform::UniqueFd> received;
  switch (socket.Receive(reply, sizeof reply, length, kHandshakeTimeoutMs, &received)) {
    case Platform::EndpointSocket::ReceiveStatus::Received:
      break;
    case Platform::EndpointSocket::ReceiveStatus::Failed:
      // Too many descriptors, or the receive itself failed; the reply is unusable.
    case Platform::EndpointSocket::ReceiveStatus::TimedOut:
    case Platform::EndpointSocket::ReceiveStatus::Truncated:
      return kNotResponding;
  }
  // An empty reply counts as an incompatible server rather than as no answer.
  if (length == 0) return kIncompatibleVersion;

  MessageBuffer decoder;
  decoder.StartRead(reply, static_cast<int32_t>(length));
  HelloMessage response;
  // The ids are checked in swapped roles: the response must come from serverPid and be addressed
  // to our own process id.
  if (!response.DecodeWithStatus(decoder) || !response.Check(serverPid, request.senderProcessId)) {
    return kIncompatibleVersion;
  }
  if (response.status == HelloMessage::kDifferentUser) return kDifferentUser;
  if (response.status == HelloMessage::kInternalFailure) return kInternalFailure;
  if (response.status != HelloMessage::kAccepted) return kIncompatibleVersion;
  if (response.hasRings == request.hasRings) return kIncompatibleVersion;  // exactly one side provides them
  // Rings we offered are already set up, so the descriptors received with the reply go unused.
  if (request.hasRings) return kConnected;
  return transport.Open(response.rings, received, serverPid) ? kConnected : kInternalFailure;
}

int32_t ConnectTransport(const ConnectParams& params, RingTransport& transport) {
  Platform::EndpointSocket socket;
  int32_t result = kConnected;
  switch (Platform::EndpointSocket::Connect(params.endpointName, kHandshakeTimeoutMs, socket)) {
    case Platform::EndpointSocket::ConnectStatus::Connected:
      break;
    case Platform::EndpointSocket::ConnectStatus::AccessDenied:
      result = kAccessFailure;
      break;
    case Platform::EndpointSocket::ConnectStatus::NotFound:
    case Platform::EndpointSocket::ConnectStatus::Failed:
      result = kNotFound;
      break;
  }
  Platform::EndpointSocket::Credentials server;
  // Unreadable credentials, or a pid of 0, end the attempt as kDifferentUser before any handshake.
  if (result == kConnected && (!socket.PeerCredentials(server) || server.pid == 0)) result = kDifferentUser;
  // Setting crossUser, or giving extra any entry, skips the uid comparison.
  const bool checkUser = !params.crossUser && params.extra.empty();
  if (result == kConnected && checkUser && server.uid != Platform::EffectiveUserId()) result = kDifferentUser;
  if (result == kConnected) result = RunClientHandshake(socket, server.pid, params.offerRings, transport);
  if (result == kConnected && !transport.Start()) result = kInternalFailure;
  if (result != kConnected) transport.MarkFailed();
  return result;
}

}  // namespace IPC
