#include "tests/ipc/hostile_peer.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "ipc/handshake.h"
#include "ipc/hello_message.h"
#include "ipc/ring_layout.h"
#include "platform/ipc/endpoint_socket.h"
#include "platform/ipc/event.h"
#include "platform/ipc/peer_watch.h"
#include "platform/ipc/shared_memory.h"

namespace IpcTest {

namespace {

using IPC::RingLayout::FragmentHeader;

void PutIndex(unsigned char* ring, uint32_t offset, uint32_t value) { std::memcpy(ring + offset, &value, 4); }

void PutFragment(unsigned char* ring, uint32_t slot, FragmentHeader h) {
  std::memcpy(ring + IPC::RingLayout::kHeaderSize + slot * IPC::RingLayout::kSlotSize, &h, sizeof h);
}

[[noreturn]] void Linger() {
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

int Scribble(const Platform::EndpointSocket& socket, bool replies, int variant) {
  uint8_t packet[IPC::kHandshakeBufferSize];
  size_t length = 0;
  std::vector<Platform::UniqueFd> fds;
  if (socket.Receive(packet, sizeof packet, length, 10000, &fds) != Platform::EndpointSocket::ReceiveStatus::Received) {
    return 10;
  }
  IPC::MessageBuffer decoder;
  decoder.StartRead(packet, static_cast<int32_t>(length));
  IPC::HelloMessage request;
  if (!request.Decode(decoder) || !request.hasRings) return 11;
  const IPC::RingSetDescription& d = request.rings;
  if (d.mapping >= fds.size()) return 12;
  Platform::SharedMemory memory;
  size_t size = static_cast<size_t>(d.ringSize);
  if (!Platform::SharedMemory::Open(std::move(fds[d.mapping]), size * static_cast<size_t>(d.channelCount) * 4,
                                    memory)) {
    return 12;
  }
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
  // From the client's (creator's) side: quarter 2 carries calls to it, quarter 3 replies to it.
  const int quarter = replies ? 3 : 2;
  for (int32_t c = 0; c < d.channelCount; ++c) {
    unsigned char* ring = memory.Data() + (static_cast<size_t>(c) * 4 + static_cast<size_t>(quarter)) * size;
    WriteRingGarbage(ring, static_cast<unsigned>(size), variant);
    uint64_t handle = replies ? d.incomingReplies[c].dataWritten : d.incomingCalls[c].dataWritten;
    Platform::Event event;
    if (handle < fds.size() && Platform::Event::Adopt(std::move(fds[handle]), event)) event.Set();
  }
  Linger();
}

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

  std::vector<int> fds;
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
  if (variant == 2) d.outgoingReplies[2].spaceFreed = 99;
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
      std::mt19937 random(static_cast<unsigned>(variant));
      for (unsigned i = 0; i < size; ++i) ring[i] = static_cast<unsigned char>(random());
      PutIndex(ring, kWriteIndexOffset, static_cast<uint32_t>(random() % slots) | 1);
      break;
    }
  }
}

int RunHostilePeer(const std::string& endpoint, const std::string& mode, int variant) {
  Platform::EndpointSocket listener;
  if (!Platform::EndpointSocket::Listen(endpoint, listener)) return 4;
  std::printf("ready\n");
  std::fflush(stdout);
  for (;;) {
    int fd = listener.Fd();
    if (Platform::WaitAny(std::span<const int>(&fd, 1), -1) != 0) return 5;
    Platform::EndpointSocket socket;
    if (!listener.Accept(socket)) continue;
    if (mode == "scribble-replies" || mode == "scribble-calls") return Scribble(socket, mode == "scribble-replies", variant);
    if (mode == "bad-rings") return OfferBadRings(socket, variant);
    return 6;
  }
}

}  // namespace IpcTest
