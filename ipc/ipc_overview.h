#pragma once

// How the IPC library fits together (documentation only).
//
// A connection starts on an abstract SOCK_SEQPACKET endpoint ("\0VelmorIPC" + name), which carries
// exactly one handshake request and one reply (HelloMessage, 512 bytes at most). The side that can
// watch the other for its exit (a pidfd; in practice the client) creates the rings and sends their
// descriptors beside its hello as SCM_RIGHTS; the RingSetDescription names each by its index in
// that array. On Windows the endpoint is a message-mode named pipe ("\\.\pipe\VelmorIPC" +
// name), the creator duplicates its handles into the peer and the description names each by the
// duplicate's value there (EndpointSocket::HandOver/TakeOver hide the difference). The endpoint
// is closed when the handshake ends.
//
// After it, everything travels through RingTransport: 3 channels × 4 single-producer single-consumer
// rings of 256 KiB in one sealed memfd (outgoing calls, outgoing replies, incoming calls, incoming
// replies, as the creator sees them). RingWriter/RingReader move messages in 128-byte slots; a
// message that does not go out in one piece is split into fragments of at most 32 KiB, each
// published as written, so the reader copies one while the next is filled (the wire format lets
// a fragment take any run of slots; the reader takes whole-run fragments as well). eventfds carry
// the wake-ups; before each blocking wait (reply, incoming calls, space) the waiter spins briefly
// (Platform::AdaptiveSpin), so a peer that answers at once costs no sleep. A WaitDispatcher runs
// each channel's incoming calls on a worker of its own; the link event and the peer's pidfd end
// the connection, and the listener is told once, on a thread of its own.
//
// Calls: a caller (CallProxy → OutgoingCall) holds its channel's call lock from begin to the end
// of the reply; the callee looks the FunctionKey up in its Protocol table and runs the
// deserializer (FunctionDeserializer, MakeMemberDeserializer). MessageBuffer encodes every value.
// A call may carry a deadline (OutgoingCall::SetTimeout, CallProxy::SetTimeout): past it the call
// returns kCallTimedOut and ends the link. What sits in the reply ring when a call begins answers
// no call of ours and is dropped (counted: Client::UnsolicitedReplies).
//
//   client side: Client (+ ClientListener, ConnectParams), ConnectTransport in handshake.h
//   server side: ipc/server/ — Server, ServerSession, ServerOptions, RunServerHandshake
//
// Nothing read from the peer is trusted: see ring_reader.h, ring_transport.h (Open) and
// platform/ipc/shared_memory.h (seal and size checks).
