// The far side of the Windows IPC link suite, started without a command line as the runtime's
// programs are. VLM_TEST_ENDPOINT names the endpoint; VLM_TEST_PEER says what to be:
//   "server"        an IPC server with "add" and "echo" (rings from whichever side offers them)
//   "server-rings"  the same, always offering rings of its own
//   "hostile:MODE:VARIANT"  a server that breaks the rules (see tests/ipc/hostile_peer.h)
// Runs until killed; exits early only on a failure.
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "ipc/call_deserializer.h"
#include "ipc/server/server.h"
#include "tests/ipc/hostile_peer.h"

int main() {
  const char* endpoint = std::getenv("VLM_TEST_ENDPOINT");
  const char* role = std::getenv("VLM_TEST_PEER");
  if (endpoint == nullptr || role == nullptr) return 2;
  const std::string what = role;
  if (what.rfind("hostile:", 0) == 0) {
    const size_t colon = what.find(':', 8);
    if (colon == std::string::npos) return 2;
    return IpcTest::RunHostilePeer(endpoint, what.substr(8, colon - 8), std::atoi(what.c_str() + colon + 1));
  }
  IPC::ServerOptions options;
  if (what == "server-rings") options.ringOffer = IPC::ServerOptions::RingOffer::Always;
  IPC::Server server;
  server.RegisterFunction(IPC::MakeDeserializer("add", [](int64_t a, int64_t b) { return a + b; }));
  server.RegisterFunction(IPC::MakeDeserializer("echo", [](std::string text) { return text; }));
  if (!server.Listen(endpoint, options)) return 4;
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}
