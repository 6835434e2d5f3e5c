/*
 * Runs the server side of the handshake on one accepted endpoint. It reads the client's hello,
 * picks a status, then either opens the client's rings or creates new ones. It encodes the answer
 * and sends it in the way `ServerOptions::reply` chooses. The checks run in a fixed order:
 * decoding and compatibility, then same user, then a forced status. Rings are set up only after
 * all of these pass, so a refused client is never given rings.
 */
#include "ipc/server/server_handshake.h"

#include <algorithm>
#include <vector>

#include "ipc/handshake.h"
#include "ipc/hello_message.h"
#include "ipc/ring_layout.h"
#include "ipc/ring_transport.h"
#include "platform/ipc/endpoint_socket.h"
#include "platform/ipc/peer_watch.h"

namespace IPC {

namespace {

// Returns true only when a packet was sent. The Never case waits and then returns false, so a
// held-back reply never turns into a session.
bool SendReply(const Platform::EndpointSocket& socket, const ServerOptions& options, Platform::NativeHandle cancelFd,
               const MessageBuffer& encoded, const std::vector<Platform::NativeHandle>& fds) {
  switch (options.reply) {
    case ServerOptions::Reply::Normal:
      return socket.Send(encoded.Data(), static_cast<size_t>(encoded.Position()), fds);
    case ServerOptions::Reply::Empty:
      return socket.Send(nullptr, 0);
    case ServerOptions::Reply::TooLong: {
      // The encoded reply sits at the start of a zero-filled packet longer than the handshake
      // buffer, so a client reading into a buffer of that size cannot take it whole.
      std::vector<uint8_t> padded(kHandshakeBufferSize + 88, 0);
      std::copy(encoded.Data(), encoded.Data() + encoded.Position(), padded.begin());
      return socket.Send(padded.data(), padded.size());
    }
    case ServerOptions::Reply::Never: {
      // Hold the endpoint until the client gives up and closes it.
      Platform::NativeHandle fds[2] = {socket.Fd(), cancelFd};
      // A negative `cancelFd` means there is no cancel handle, so only the socket is watched. The
      // wait lasts at most four handshake timeouts.
      Platform::WaitAny(std::span<const Platform::NativeHandle>(fds, cancelFd >= 0 ? 2 : 1), 4 * kHandshakeTimeoutMs);
      return false;
    }
  }
  return false;
}

}  // namespace

bool RunServerHandshake(const Platform::EndpointSocket& socket, const ServerOptions& options, Platform::NativeHandle cancelFd,
                        RingTransport& transport, uint32_t& clientPid) {
  // Reset first so that a failed credential lookup leaves `clientPid` at 0.
  clientPid = 0;
  Platform::EndpointSocket::Credentials client;
  if (!socket.PeerCredentials(client)) return false;
  clientPid = client.pid;

  uint8_t packet[kHandshakeBufferSize];
  size_t length = 0;
  std::vector<Platform::UniqueFd> received;
  if (socket.Receive(packet, sizeof packet, length, kHandshakeTimeoutMs, &received) !=
          Platform::EndpointSocket::ReceiveStatus::Received ||
      length == 0) {
    return false;
  }
  MessageBuffer decoder;
  decoder.StartRead(packet, static_cast<int32_t>(length));
  HelloMessage request;
  const uint32_t self = Platform::CurrentProcessId();

  HelloMessage response;
  response.senderProcessId = self;
  response.receiverProcessId = client.pid;
  response.channelCount = options.announcedChannels;
  response.ringSize = RingLayout::kRingSize;
  response.status = HelloMessage::kAccepted;
  std::vector<Platform::NativeHandle> fds;

  // A hello that fails to decode or fails Check against the two process ids still gets an answer
  // marked incompatible, rather than silence.
  if (!request.Decode(decoder) || !request.Check(client.pid, self)) {
    response.status = HelloMessage::kIncompatible;
  } else if (options.requireSameUser && client.uid != Platform::EffectiveUserId()) {
    response.status = HelloMessage::kDifferentUser;
  } else if (options.forcedStatus != HelloMessage::kAccepted) {
    response.status = options.forcedStatus;
  } else {
    // With WhenClientDoesNot, a client that offers rings gets create false and its rings are
    // opened; a client that offers none gets create true. Always makes both sides offer, and Never
    // with no client rings makes neither offer.
    bool create = options.ringOffer == ServerOptions::RingOffer::Always ||
                  (options.ringOffer == ServerOptions::RingOffer::WhenClientDoesNot && !request.hasRings);
    bool ok;
    if (request.hasRings && !create) {
      ok = transport.Open(request.rings, received, client.pid);
    } else if (create) {
      std::vector<uint64_t> names;
      // HandOver fills `names` for the created handles, and those names are then written into the
      // reply's rings. If any step fails, the status becomes internal failure.
      ok = transport.Create(RingLayout::kChannelCount, RingLayout::kRingSize, client.pid, response.rings, fds) &&
           socket.HandOver(fds, names) && response.rings.NameHandles(names);
      response.hasRings = ok;
    } else {
      ok = true;  // neither side offers: the client refuses the reply
    }
    if (!ok) {
      response.status = HelloMessage::kInternalFailure;
      response.hasRings = false;
      // Cleared so that a failed ring setup passes no handles along with the reply.
      fds.clear();
    }
  }
  MessageBuffer encoded;
  encoded.StartWrite(kHandshakeBufferSize, false);
  if (!response.EncodeWithStatus(encoded)) return false;
  // The reply goes out even when its status refuses the client, so the client learns why; the
  // result is still false in that case.
  bool sent = SendReply(socket, options, cancelFd, encoded, fds);
  // A reply the client must refuse (both or neither offering rings) keeps no session.
  return sent && options.reply == ServerOptions::Reply::Normal && response.status == HelloMessage::kAccepted &&
         response.hasRings != request.hasRings && transport.Connected();
}

}  // namespace IPC
