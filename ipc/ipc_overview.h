#pragma once

// How the IPC library fits together (documentation only).
//
// A connection starts on an abstract SOCK_SEQPACKET endpoint ("\0VelmorIPC" + name), which carries
// exactly one handshake request and one reply (HelloMessage, 512 bytes at most). The side that can
// watch the other for its exit (a pidfd; in practice the client) creates the rings and sends their
// descriptors beside its hello as SCM_RIGHTS; the RingSetDescription names each by its index in
// that array. The endpoint is closed when the handshake ends.
//
// After it, everything travels through RingTransport: 3 channels × 4 single-producer single-consumer
// rings of 256 KiB in one sealed memfd (outgoing calls, outgoing replies, incoming calls, incoming
// replies, as the creator sees them). RingWriter/RingReader move messages in 128-byte slots,
// split into fragments when they do not fit; eventfds carry the wake-ups. A WaitDispatcher runs
// each channel's incoming calls on a worker of its own; the link event and the peer's pidfd end
// the connection, and the listener is told once, on a thread of its own.
//
// Calls: a caller (CallProxy → OutgoingCall) holds its channel's call lock from begin to the end
// of the reply; the callee looks the FunctionKey up in its Protocol table and runs the
// deserializer (FunctionDeserializer, MakeMemberDeserializer). MessageBuffer encodes every value.
//
//   client side: Client (+ ClientListener, ConnectParams), ConnectTransport in handshake.h
//   server side: ipc/server/ — Server, ServerSession, ServerOptions, RunServerHandshake
//
// Nothing read from the peer is trusted: see ring_reader.h, ring_transport.h (Open) and
// platform/ipc/shared_memory.h (seal and size checks).
