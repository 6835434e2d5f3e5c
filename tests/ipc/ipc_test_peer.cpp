// The far side of the separate-process tests: an IPC server with test functions, configurable
// handshake answers, or a hostile peer that breaks the ring rules on purpose.
//
//   ipc_test_peer ENDPOINT [--rings=default|always|never] [--status=N] [--reply=normal|empty|toolong|never]
//                          [--channels=N] [--uid=N] [--hostile=MODE] [--variant=N]
//   ipc_test_peer ENDPOINT --client
// Prints "ready" once it listens (as a client: once it connected and called "hello"); runs until
// killed. The same program serves the suites on Linux and on Windows; --uid is Linux's alone.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <tuple>

#include "ipc/call_proxy.h"
#include "ipc/client.h"
#include "ipc/server/server.h"
#include "platform/ipc/peer_watch.h"
#include "tests/ipc/hostile_peer.h"
#include "tests/support/peer_process.h"

namespace {

// A function whose reply breaks the protocol: `kind` replaces the reply kind; no code follows.
class BrokenReply : public IPC::BaseCallDeserializer {
 public:
  BrokenReply(std::string_view name, uint8_t kind) : BaseCallDeserializer(name), kind_(kind) {}
  uint8_t Call(IPC::MessageBuffer& request, IPC::MessageBuffer& reply) override {
    (void)request;
    reply.Truncate(1);
    reply.WriteByte(kind_);
    return 0;
  }

 private:
  uint8_t kind_;
};

void RegisterTestFunctions(IPC::Server& server) {
  server.RegisterFunction(IPC::MakeDeserializer("echo", [](std::string text) { return text; }));
  server.RegisterFunction(IPC::MakeDeserializer("add", [](int64_t a, int64_t b) { return a + b; }));
  server.RegisterFunction(IPC::MakeDeserializer(
      "typed", [](bool flag, int64_t number, std::string text) { return std::tuple{flag, number, text}; }));
  server.RegisterFunction(IPC::MakeDeserializer("hang", [] {
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
    return int64_t{0};
  }));
  server.RegisterFunction(std::make_shared<BrokenReply>("badKind", 9));
  server.RegisterFunction(std::make_shared<BrokenReply>("failureWithoutCode", 3));
  server.RegisterFunction(IPC::MakeDeserializer(std::string(63, 'k'), [] { return int64_t{63}; }));
  server.RegisterFunction(IPC::MakeDeserializer("SetDbgMode", [] { return int64_t{0}; }));
  server.RegisterFunction(IPC::MakeDeserializer(
      "RunDbgCmd", [](std::string command) { return std::tuple{"ran " + command, int64_t{0}}; }));
  // "toHub" answers like the home application: two integers. A text "callback:C" first calls
  // "toClient" on channel C of the calling client with the same text and answers its result code.
  server.RegisterFunction(IPC::MakeDeserializer("toHub", [](std::string text) {
    int64_t code = 0;
    static constexpr std::string_view kPrefix = "callback:";
    bool callback = text.size() >= kPrefix.size();
    for (size_t i = 0; callback && i < kPrefix.size(); ++i) callback = text[i] == kPrefix[i];
    if (callback) {
      int32_t channel = text.size() > 9 ? text[9] - '0' : 0;
      IPC::CallProxy toClient(IPC::ServerSession::Current(), "toClient");
      int64_t a = -1, b = -1;
      code = toClient.Invoke(channel, std::tie(a, b), text);
      if (code == 0 && (a != 0 || b != 0)) code = 100;
    }
    return std::tuple{code, static_cast<int64_t>(text.size())};
  }));
}

// The client side for the server tests: answers "toClient" like the home application's peer and
// says hello once connected.
int RunClient(const std::string& endpoint) {
  auto client = std::make_shared<IPC::Client>(nullptr);
  client->RegisterFunction(IPC::MakeDeserializer("toClient", [](std::string) {}));
  client->RegisterFunction(IPC::MakeDeserializer("whoAreYou", [] { return static_cast<int64_t>(Platform::CurrentProcessId()); }));
  IPC::ConnectParams params;
  params.endpointName = endpoint;
  if (client->Connect(params) != 0) return 7;
  IPC::CallProxy hello(client, "hello");
  int64_t count = 0;
  if (hello.Invoke(0, std::tie(count), std::string("hi")) != 0) return 8;
  std::printf("ready\n");
  std::fflush(stdout);
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

bool Option(const char* arg, const char* name, std::string& value) {
  size_t n = std::strlen(name);
  if (std::strncmp(arg, name, n) != 0 || arg[n] != '=') return false;
  value = arg + n + 1;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::string endpoint = argv[1];
  IPC::ServerOptions options;
  std::string hostile;
  int variant = 0;
  long uid = -1;
  if (argc == 3 && std::strcmp(argv[2], "--client") == 0) return RunClient(endpoint);
  for (int i = 2; i < argc; ++i) {
    std::string v;
    if (Option(argv[i], "--rings", v)) {
      options.ringOffer = v == "always"  ? IPC::ServerOptions::RingOffer::Always
                          : v == "never" ? IPC::ServerOptions::RingOffer::Never
                                         : IPC::ServerOptions::RingOffer::WhenClientDoesNot;
    } else if (Option(argv[i], "--status", v)) {
      options.forcedStatus = std::stoll(v);
    } else if (Option(argv[i], "--reply", v)) {
      options.reply = v == "empty"     ? IPC::ServerOptions::Reply::Empty
                      : v == "toolong" ? IPC::ServerOptions::Reply::TooLong
                      : v == "never"   ? IPC::ServerOptions::Reply::Never
                                       : IPC::ServerOptions::Reply::Normal;
    } else if (Option(argv[i], "--channels", v)) {
      options.announcedChannels = std::stoi(v);
    } else if (Option(argv[i], "--uid", v)) {
      uid = std::stol(v);
    } else if (Option(argv[i], "--hostile", v)) {
      hostile = v;
    } else if (Option(argv[i], "--variant", v)) {
      variant = std::stoi(v);
    } else {
      return 2;
    }
  }
  if (uid >= 0 && !TestSupport::BecomeUser(static_cast<uint32_t>(uid))) return 3;
  if (!hostile.empty()) return IpcTest::RunHostilePeer(endpoint, hostile, variant);

  IPC::Server server;
  RegisterTestFunctions(server);
  if (!server.Listen(endpoint, options)) return 4;
  std::printf("ready\n");
  std::fflush(stdout);
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}
