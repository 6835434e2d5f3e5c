// The other process of the endpoint suite, started without a command line as the runtime's
// programs are: connects to the endpoint VLM_TEST_ENDPOINT names, takes the event and the shared
// memory the suite hands over, writes "peer" into the memory and sets the event, then hands over
// an event of its own and waits for the suite to set it.
// Exit codes: 0 done, 2 no connection, 3 a bad packet or handle, 4 its own event was never set.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/ipc/endpoint_socket.h"
#include "platform/ipc/event.h"
#include "platform/ipc/shared_memory.h"

int main() {
  using Platform::EndpointSocket;
  const char* name = std::getenv("VLM_TEST_ENDPOINT");
  EndpointSocket socket;
  if (name == nullptr || EndpointSocket::Connect(name, 10000, socket) != EndpointSocket::ConnectStatus::Connected) {
    return 2;
  }
  uint64_t names[2];
  size_t length = 0;
  std::vector<Platform::UniqueFd> received;
  if (socket.Receive(names, sizeof names, length, 10000, &received) != EndpointSocket::ReceiveStatus::Received ||
      length != sizeof names) {
    return 3;
  }
  Platform::Event event;
  Platform::SharedMemory memory;
  if (!Platform::Event::Adopt(EndpointSocket::TakeOver(names[0], EndpointSocket::HandleKind::Event, received), event) ||
      !Platform::SharedMemory::Open(
          EndpointSocket::TakeOver(names[1], EndpointSocket::HandleKind::SharedMemory, received), 4096, memory)) {
    return 3;
  }
  std::memcpy(memory.Data(), "peer", 5);
  event.Set();

  Platform::Event own;
  std::vector<uint64_t> ownName;
  if (!Platform::Event::Create(own)) return 3;
  const Platform::NativeHandle created = own.Fd();
  if (!socket.HandOver(std::span<const Platform::NativeHandle>(&created, 1), ownName) ||
      !socket.Send(ownName.data(), sizeof(uint64_t), std::span<const Platform::NativeHandle>(&created, 1))) {
    return 3;
  }
  return Platform::WaitAny(std::span<const Platform::NativeHandle>(&created, 1), 10000) == 0 ? 0 : 4;
}
