// The server half of the IPC benchmark, in a process of its own: the IPC endpoint named by
// VLM_IPC_BENCH_ENDPOINT with the measured functions, and a packet endpoint of the same name plus
// "Ping" that answers every packet with one of the size of a small call's reply.
// VLM_IPC_BENCH_PEER_CPU=N runs it on CPU N only.
#include <sched.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "ipc/call_deserializer.h"
#include "ipc/server/server.h"
#include "platform/ipc/endpoint_socket.h"

namespace {

// Flag byte, reply kind, two 64-bit integers: what a small call's reply weighs.
constexpr size_t kSmallReplyBytes = 18;

void Echo(Platform::EndpointSocket socket) {
  std::vector<char> packet(1 << 16);
  char reply[kSmallReplyBytes] = {};
  for (;;) {
    size_t length = 0;
    if (socket.Receive(packet.data(), packet.size(), length, -1) != Platform::EndpointSocket::ReceiveStatus::Received ||
        length == 0) {
      return;
    }
    if (!socket.Send(reply, sizeof reply)) return;
  }
}

}  // namespace

int main() {
  const char* endpoint = std::getenv("VLM_IPC_BENCH_ENDPOINT");
  if (endpoint == nullptr) return 2;
  // Before any thread starts, so every thread of the server runs there.
  if (const char* cpu = std::getenv("VLM_IPC_BENCH_PEER_CPU")) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(std::atoi(cpu), &set);
    if (sched_setaffinity(0, sizeof set, &set) != 0) return 4;
  }
  IPC::Server server;
  server.RegisterFunction(IPC::MakeDeserializer("toHub", [](std::string) { return std::tuple{int64_t{0}, int64_t{0}}; }));
  // Takes a view: the payload is looked at where it arrived, as a consumer of bulk data would.
  server.RegisterFunction(IPC::MakeDeserializer("sink", [](std::string_view) {}));
  server.RegisterFunction(IPC::MakeDeserializer("sync", [] { return int64_t{0}; }));
  // The idle measurement's slow answer.
  server.RegisterFunction(IPC::MakeDeserializer("slow", [] {
    std::this_thread::sleep_for(std::chrono::seconds(10));
    return int64_t{0};
  }));
  Platform::EndpointSocket ping;
  if (!server.Listen(endpoint) || !Platform::EndpointSocket::Listen(std::string(endpoint) + "Ping", ping)) return 3;
  std::vector<std::thread> echoes;
  for (;;) {
    int fd = ping.Fd();
    if (Platform::WaitAny(std::span<const int>(&fd, 1), -1) != 0) break;
    Platform::EndpointSocket accepted;
    if (ping.Accept(accepted)) echoes.emplace_back(Echo, std::move(accepted));
  }
  for (auto& t : echoes) t.join();
  return 0;
}
