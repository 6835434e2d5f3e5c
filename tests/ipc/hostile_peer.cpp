/*
 * Implements the misbehaving servers the IPC tests run as a peer process. RunHostilePeer listens
 * on an endpoint, prints ready, and then, by mode, does one of three things: serves a first client
 * over a link that breaks the protocol and later clients correctly, scribbles garbage into the
 * rings a client offered, or answers with a ring set of its own in which one thing is wrong. The
 * client-ring paths share AcceptClientRings, which decodes the hello, maps the offered memory and
 * replies kAccepted. The single-client paths end in Linger or return a small exit status naming
 * the step that failed.
 */
#include "tests/ipc/hostile_peer.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ipc/call_deserializer.h"
#include "ipc/handshake.h"
#include "ipc/hello_message.h"
#include "ipc/protocol.h"
#include "ipc/ring_layout.h"
#include "ipc/ring_reader.h"
#include "ipc/ring_transport.h"
#include "ipc/ring_writer.h"
#include "ipc/server/server_handshake.h"
#include "ipc/server/server_options.h"
#include "ipc/transport_listener.h"
#include "platform/ipc/endpoint_socket.h"
#include "platform/ipc/event.h"
#include "platform/ipc/peer_watch.h"
#include "platform/ipc/shared_memory.h"

namespace IpcTest {

namespace {

using IPC::RingLayout::FragmentHeader;

// Stores a 32-bit ring index at a byte offset in host byte order; memcpy needs no alignment.
void PutIndex(unsigned char* ring, uint32_t offset, uint32_t value) { std::memcpy(ring + offset, &value, 4); }

// The header of slot n starts kHeaderSize + n * kSlotSize bytes into the ring.
void PutFragment(unsigned char* ring, uint32_t slot, FragmentHeader h) {
  std::memcpy(ring + IPC::RingLayout::kHeaderSize + slot * IPC::RingLayout::kSlotSize, &h, sizeof h);
}

// Keeps the process, and with it its sockets and mappings, alive, so the link stays open while the
// client meets what was written.
[[noreturn]] void Linger() {
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

// The client's side of a link whose rings the client offered: what the handshake handed over.
struct ClientRings {
  // The ring set from the client's hello, whose handle fields TakeOver resolves against fds.
  IPC::RingSetDescription description;
  // The descriptors that arrived with the hello.
  std::vector<Platform::UniqueFd> fds;
  Platform::SharedMemory memory;

  // Quarter q (0 calls from the client, 1 its replies, 2 calls to it, 3 replies to it) of `channel`.
  unsigned char* Ring(int32_t channel, int quarter) {
    // Rings lie channel by channel, four per channel. With ringSize 0x40000, channel 1 quarter 3
    // starts (1*4 + 3) * 0x40000 = 0x1C0000 bytes in.
    const size_t size = static_cast<size_t>(description.ringSize);
    return memory.Data() + (static_cast<size_t>(channel) * 4 + static_cast<size_t>(quarter)) * size;
  }
  // Turns one handle value from the description into an Event through the descriptors received.
  Platform::Event TakeEvent(uint64_t handle) {
    Platform::Event event;
    Platform::Event::Adopt(Platform::EndpointSocket::TakeOver(handle, Platform::EndpointSocket::HandleKind::Event, fds),
                           event);
    return event;
  }
};

// Reads the client's hello and maps its rings; `beforeAccept` may change them before the client
// hears it was accepted. 0, or the peer's exit status for a failure.
template <typename BeforeAccept>
int AcceptClientRings(const Platform::EndpointSocket& socket, ClientRings& rings, BeforeAccept beforeAccept) {
  // The exit codes name the failing step: 10 for nothing received, 11 for an undecodable hello or
  // no rings offered, 12 for a failed mapping, and 13 for a reply not sent. The mapping must hold
  // channelCount * 4 rings of ringSize bytes.
  uint8_t packet[IPC::kHandshakeBufferSize];
  size_t length = 0;
  if (socket.Receive(packet, sizeof packet, length, 10000, &rings.fds) !=
      Platform::EndpointSocket::ReceiveStatus::Received) {
    return 10;
  }
  IPC::MessageBuffer decoder;
  decoder.StartRead(packet, static_cast<int32_t>(length));
  IPC::HelloMessage request;
  if (!request.Decode(decoder) || !request.hasRings) return 11;
  rings.description = request.rings;
  const IPC::RingSetDescription& d = rings.description;
  size_t size = static_cast<size_t>(d.ringSize);
  if (!Platform::SharedMemory::Open(
          Platform::EndpointSocket::TakeOver(d.mapping, Platform::EndpointSocket::HandleKind::SharedMemory, rings.fds),
          size * static_cast<size_t>(d.channelCount) * 4, rings.memory)) {
    return 12;
  }
  // This runs before the acceptance goes out, so anything it writes is in place when the client
  // first looks.
  beforeAccept(rings);
  IPC::HelloMessage response;
  response.senderProcessId = Platform::CurrentProcessId();
  response.receiverProcessId = request.senderProcessId;
  response.channelCount = request.channelCount;
  response.ringSize = request.ringSize;
  response.status = IPC::HelloMessage::kAccepted;
  IPC::MessageBuffer encoded;
  encoded.StartWrite(IPC::kHandshakeBufferSize, false);
  if (!response.EncodeWithStatus(encoded) || !socket.Send(encoded.Data(), static_cast<size_t>(encoded.Position()))) {
    return 13;
  }
  return 0;
}

// For every channel, fills the ring the client reads calls (quarter 2) or replies (quarter 3) from
// with garbage of the given variant. It then sets the matching dataWritten event to wake the
// client and lingers.
int Scribble(const Platform::EndpointSocket& socket, bool replies, int variant) {
  ClientRings rings;
  if (int rc = AcceptClientRings(socket, rings, [](ClientRings&) {})) return rc;
  const IPC::RingSetDescription& d = rings.description;
  for (int32_t c = 0; c < d.channelCount; ++c) {
    WriteRingGarbage(rings.Ring(c, replies ? 3 : 2), static_cast<unsigned>(d.ringSize), variant);
    Platform::Event event = rings.TakeEvent(replies ? d.incomingReplies[c].dataWritten : d.incomingCalls[c].dataWritten);
    if (event.Valid()) event.Set();
  }
  Linger();
}

// A misbehaving server on the client's channel 0: reads the client's calls as they come and
// answers as `mode` says (see hostile_peer.h).
class MisbehavingLink {
 public:
  // Holds rings by reference; ServeMisbehaving keeps both objects alive through shared pointers
  // captured by the link's thread.
  MisbehavingLink(ClientRings& rings, std::string mode) : rings_(rings), mode_(std::move(mode)) {}

  // Before the client hears it was accepted, so it sees the result on its first call.
  void Prepare() {
    const IPC::RingSetDescription& d = rings_.description;
    const auto size = static_cast<size_t>(d.ringSize);
    // replyWritten_ keeps one copy of the event so Run can signal the client directly in "huge"
    // mode; the duplicate goes to the writer.
    replyWritten_ = rings_.TakeEvent(d.incomingReplies[0].dataWritten);
    Platform::Event writerCopy;
    replyWritten_.Duplicate(writerCopy);
    // Reads the client's calls from quarter 0 and writes replies into quarter 3, each with the
    // event pair the description gives for that direction.
    calls_.Attach(rings_.Ring(0, 0), size, rings_.TakeEvent(d.outgoingCalls[0].dataWritten),
                  rings_.TakeEvent(d.outgoingCalls[0].spaceFreed));
    replies_.Attach(rings_.Ring(0, 3), size, std::move(writerCopy), rings_.TakeEvent(d.incomingReplies[0].spaceFreed));
    // bad-index moves the read index of the client's call ring far out of range, and unasked
    // queues replies 1001 to 1003 before any call.
    if (mode_ == "bad-index") PutIndex(rings_.Ring(0, 0), IPC::RingLayout::kReadIndexOffset, 0xfffffff0u);
    if (mode_ == "unasked") {
      for (int64_t v : {1001, 1002, 1003}) WriteReply(v);
    }
  }

  [[noreturn]] void Run() {
    // These two modes never read a call, so every call the client makes goes unanswered.
    if (mode_ == "silent" || mode_ == "bad-index") Linger();
    int64_t answered = 0;
    for (;;) {
      Platform::NativeHandle fd = calls_.DataWrittenFd();
      // Waits without limit for the client's data-written signal and clears it before draining
      // every complete message.
      Platform::WaitAny(std::span<const Platform::NativeHandle>(&fd, 1), -1);
      Platform::Event::ConsumeFd(fd);
      const uint8_t* data = nullptr;
      int32_t length = 0;
      while (calls_.Read(data, length) == IPC::RingReader::Result::Message) {
        calls_.Release();
        if (mode_ == "huge") {
          // The first fragment of a 1 GiB reply, and nothing after it.
          PutFragment(rings_.Ring(0, 3), 0, {1, 0, 0, 1u << 30});
          // Publishing write index 1 makes the one fragment visible, and the rest of the 1 GiB
          // never comes.
          PutIndex(rings_.Ring(0, 3), IPC::RingLayout::kWriteIndexOffset, 1);
          replyWritten_.Set();
          Linger();
        }
        if (mode_ == "late") std::this_thread::sleep_for(std::chrono::milliseconds(kLateReplyMs));
        // Each reply carries a running count: 1 for the first call answered, 2 for the next.
        WriteReply(++answered);
      }
    }
  }

 private:
  // A well-formed reply carrying one integer.
  void WriteReply(int64_t value) {
    IPC::MessageBuffer reply;
    // When Begin fails, no reply is written and nothing is reported.
    if (!replies_.Begin(reply, -1)) return;
    reply.WriteByte(1);  // kind "reply"
    reply.WriteInt64(value);
    replies_.Commit(reply, -1);
  }

  ClientRings& rings_;
  std::string mode_;
  Platform::Event replyWritten_;
  IPC::RingReader calls_;
  IPC::RingWriter replies_;
};

// The links after the first: a well-behaved server with the test functions "add" and "count".
class WellBehaved : public IPC::TransportListener, public IPC::Protocol {
 public:
  // Registers only "add"; IncomingCall hands every call to DispatchCall, and a lost link needs no
  // action.
  WellBehaved() {
    RegisterFunction(IPC::MakeDeserializer("add", [](int64_t a, int64_t b) { return a + b; }));
  }
  uint8_t IncomingCall(int32_t, IPC::MessageBuffer& request, IPC::MessageBuffer& reply) override {
    return DispatchCall(request, reply);
  }
  void Disconnected() override {}
};

int ServeMisbehaving(const Platform::EndpointSocket& listener, const std::string& mode) {
  // The first client meets the misbehaving server, on a thread of its own; every later one a
  // well-behaved server, so a test can show that the client recovers.
  std::vector<std::shared_ptr<IPC::RingTransport>> links;
  WellBehaved functions;
  for (bool first = true;;) {
    Platform::NativeHandle fd = listener.Fd();
    // A failed wait ends the peer with 5, while a failed accept just waits for the next client.
    if (Platform::WaitAny(std::span<const Platform::NativeHandle>(&fd, 1), -1) != 0) return 5;
    Platform::EndpointSocket socket;
    if (!listener.Accept(socket)) continue;
    if (first) {
      first = false;
      auto rings = std::make_shared<ClientRings>();
      auto link = std::make_shared<MisbehavingLink>(*rings, mode);
      // Prepare runs as the beforeAccept step, so the client's first call already meets the
      // misbehaviour.
      if (int rc = AcceptClientRings(socket, *rings, [&link](ClientRings&) { link->Prepare(); })) return rc;
      // The detached thread owns shared copies of rings and link, which keeps both alive for as
      // long as Run.
      std::thread([rings, link] { link->Run(); }).detach();
      continue;
    }
    auto transport = std::make_shared<IPC::RingTransport>(&functions);
    uint32_t pid = 0;
    if (IPC::RunServerHandshake(socket, IPC::ServerOptions{}, -1, *transport, pid) && transport->Start()) {
      links.push_back(std::move(transport));
    } else {
      // A transport whose handshake or start failed is marked failed and dropped.
      transport->MarkFailed();
    }
  }
}

// Answers a client that did not offer rings with a ring set that is wrong in one way, chosen by
// variant. Variant 0 gives an unsealed mapping, 1 a mapping of one ring instead of twelve, 2 a
// handle that names nothing, 3 the mapping handed over as the link event, and 4 one event named
// twice. Exit codes 10 to 13 match AcceptClientRings.
int OfferBadRings(const Platform::EndpointSocket& socket, int variant) {
  uint8_t packet[IPC::kHandshakeBufferSize];
  size_t length = 0;
  if (socket.Receive(packet, sizeof packet, length, 10000, nullptr) != Platform::EndpointSocket::ReceiveStatus::Received) {
    return 10;
  }
  IPC::MessageBuffer decoder;
  decoder.StartRead(packet, static_cast<int32_t>(length));
  IPC::HelloMessage request;
  if (!request.Decode(decoder) || request.hasRings) return 11;

  std::vector<Platform::Event> events(25);
  for (auto& e : events) Platform::Event::Create(e);
  const size_t size = IPC::RingLayout::kRingSize;
  Platform::SharedMemory sealed;
  if (!Platform::SharedMemory::Create(size * 3 * 4, sealed)) return 12;
  Platform::SharedMemory small;
  if (!Platform::SharedMemory::Create(size, small)) return 12;
  Platform::SharedMemory unsealed;
  if (!Platform::SharedMemory::CreateUnsealed(size * 12, unsealed)) return 12;

  std::vector<Platform::NativeHandle> fds;
  // The descriptor order matches the handle values set below: events 0 to 23, the mapping at 24
  // and the link event at 25.
  for (int i = 0; i < 24; ++i) fds.push_back(events[static_cast<size_t>(i)].Fd());
  fds.push_back(variant == 0 ? unsealed.Fd() : variant == 1 ? small.Fd() : sealed.Fd());  // mapping
  fds.push_back(variant == 3 ? sealed.Fd() : events[24].Fd());                            // link event

  IPC::HelloMessage response;
  response.senderProcessId = Platform::CurrentProcessId();
  response.receiverProcessId = request.senderProcessId;
  response.channelCount = 3;
  response.ringSize = IPC::RingLayout::kRingSize;
  response.status = IPC::HelloMessage::kAccepted;
  response.hasRings = true;
  IPC::RingSetDescription& d = response.rings;
  d.channelCount = 3;
  d.ringSize = IPC::RingLayout::kRingSize;
  d.creatorProcessId = response.senderProcessId;
  uint64_t next = 0;
  for (int c = 0; c < 3; ++c) {
    for (IPC::RingEventPair* p : {&d.incomingCalls[c], &d.incomingReplies[c], &d.outgoingCalls[c], &d.outgoingReplies[c]}) {
      p->dataWritten = next++;
      p->spaceFreed = next++;
    }
  }
  d.mapping = 24;
  d.linkEvent = 25;
  std::vector<uint64_t> names;
  // HandOver yields a name per descriptor, and NameHandles swaps each index for its name. Variants
  // 2 and 4 change handles afterwards, so their bad values reach the client as written.
  if (!socket.HandOver(fds, names) || !d.NameHandles(names)) return 12;
  // A value that names nothing handed over (far past any index, and no handle a process holds).
  if (variant == 2) d.outgoingReplies[2].spaceFreed = 0x7ffffff0;
  if (variant == 4) d.incomingCalls[1].dataWritten = d.incomingCalls[0].dataWritten;
  IPC::MessageBuffer encoded;
  encoded.StartWrite(IPC::kHandshakeBufferSize, false);
  if (!response.EncodeWithStatus(encoded) || !socket.Send(encoded.Data(), static_cast<size_t>(encoded.Position()), fds)) {
    return 13;
  }
  Linger();
}

}  // namespace

void WriteRingGarbage(unsigned char* ring, unsigned size, int variant) {
  using namespace IPC::RingLayout;
  // Each variant breaks one rule of the ring format, as its case comment says; slots is how many
  // whole slots fit after the header.
  const uint32_t slots = (size - kHeaderSize) / kSlotSize;
  switch (variant) {
    case 0:  // write index past the last slot
      PutIndex(ring, kWriteIndexOffset, 0xffffffffu);
      break;
    case 1:  // an empty fragment
      PutFragment(ring, 0, {0, 0, 0, 8});
      PutIndex(ring, kWriteIndexOffset, 1);
      break;
    case 2:  // a fragment running past the published index and the ring's end
      PutFragment(ring, 0, {slots + 100, 0, 0, 100000});
      PutIndex(ring, kWriteIndexOffset, 1);
      break;
    case 3:  // an unexpected sequence number
      PutFragment(ring, 0, {1, 7, 0, 8});
      PutIndex(ring, kWriteIndexOffset, 1);
      break;
    case 4:  // a total past the largest message
      PutFragment(ring, 0, {1, 0, 0, 0x7fffffffu});
      PutIndex(ring, kWriteIndexOffset, 1);
      break;
    case 5:  // an offset past the total
      PutFragment(ring, 0, {1, 0, 50, 10});
      PutIndex(ring, kWriteIndexOffset, 1);
      break;
    case 6:  // a continuation at the wrong offset
      PutFragment(ring, 0, {1, 0, 0, 500});
      PutFragment(ring, 1, {2, 0, 9999, 500});
      PutIndex(ring, kWriteIndexOffset, 3);
      break;
    default: {  // noise everywhere, including both indices
      // Seeding with variant makes each variant's noise repeat from run to run.
      std::mt19937 random(static_cast<unsigned>(variant));
      for (unsigned i = 0; i < size; ++i) ring[i] = static_cast<unsigned char>(random());
      // The write index is forced odd, so it is never zero.
      PutIndex(ring, kWriteIndexOffset, static_cast<uint32_t>(random() % slots) | 1);
      break;
    }
  }
}

// Returns 4 when the endpoint cannot be listened on, and prints and flushes ready only after
// listening, so whoever started the peer can connect once it reads that line. Misbehaving-link
// modes serve clients indefinitely. The scribble and bad-rings modes handle only the first client,
// and any other mode exits with 6 at the first connection.
int RunHostilePeer(const std::string& endpoint, const std::string& mode, int variant) {
  Platform::EndpointSocket listener;
  if (!Platform::EndpointSocket::Listen(endpoint, listener)) return 4;
  std::printf("ready\n");
  std::fflush(stdout);
  if (mode == "silent" || mode == "late" || mode == "huge" || mode == "bad-index" || mode == "unasked") {
    return ServeMisbehaving(listener, mode);
  }
  for (;;) {
    Platform::NativeHandle fd = listener.Fd();
    if (Platform::WaitAny(std::span<const Platform::NativeHandle>(&fd, 1), -1) != 0) return 5;
    Platform::EndpointSocket socket;
    if (!listener.Accept(socket)) continue;
    if (mode == "scribble-replies" || mode == "scribble-calls") return Scribble(socket, mode == "scribble-replies", variant);
    if (mode == "bad-rings") return OfferBadRings(socket, variant);
    return 6;
  }
}

}  // namespace IpcTest
