/*
 * Tests IPC::Server with its clients running as separate peer processes that connect to the shared
 * Endpoint. It checks that the server runs a registered function for each client, lets the test
 * call functions on each client's session, and reports every disconnection to its listener.
 * RecordingListener keeps connect and disconnect pids under one mutex, so the test thread can read
 * them while reports arrive. Each test starts peers with PeerProgram and then works through the
 * server and the sessions it returns.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "ipc/call_deserializer.h"
#include "ipc/call_error.h"
#include "ipc/call_proxy.h"
#include "ipc/server/server.h"
#include "tests/ipc/ipc_test_support.h"

namespace {

using namespace IpcTest;
using namespace std::chrono_literals;

class RecordingListener : public IPC::ServerListener {
 public:
  void ClientConnected(uint32_t pid) override {
    std::lock_guard<std::mutex> lock(mutex);
    connected.push_back(pid);
  }
  void ClientDisconnected(uint32_t pid) override {
    std::lock_guard<std::mutex> lock(mutex);
    disconnected.push_back(pid);
  }
  // Polls every 5 ms for up to 5 s until at least atLeast pids are recorded, then returns a copy
  // of them all. If the wait runs out, it returns the list as it stands, so the caller's
  // comparison fails instead of hanging.
  std::vector<uint32_t> Disconnected(size_t atLeast) {
    TestSupport::WaitUntil(
        [&] {
          std::lock_guard<std::mutex> lock(mutex);
          return disconnected.size() >= atLeast;
        },
        5s, 5ms);
    std::lock_guard<std::mutex> lock(mutex);
    return disconnected;
  }
  std::mutex mutex;
  std::vector<uint32_t> connected, disconnected;
};

// The server in this process, its clients in others: the direction the home application uses.
class ServerTest : public testing::Test {
 protected:
  void SetUp() override {
    // Counts "hello" calls. CallsFunctionsOnEachConnectedClient expects 2 right after two peers
    // start, so each Start returns only once that peer's call has been served.
    server_.RegisterFunction(IPC::MakeDeserializer("hello", [this](std::string) { return int64_t{++hellos_}; }));
    ASSERT_TRUE(server_.Listen(Endpoint()));
  }

  // listener_ and hellos_ are declared before server_, so they are built before the server that
  // refers to them and destroyed after it.
  RecordingListener listener_;
  std::atomic<int64_t> hellos_{0};
  IPC::Server server_{&listener_};
};

TEST_F(ServerTest, CallsFunctionsOnEachConnectedClient) {
  PeerProcess first, second;
  ASSERT_TRUE(first.Start(PeerProgram(), {Endpoint(), "--client"}));
  ASSERT_TRUE(second.Start(PeerProgram(), {Endpoint(), "--client"}));
  EXPECT_EQ(hellos_.load(), 2);
  auto sessions = server_.Sessions();
  ASSERT_EQ(sessions.size(), 2u);
  for (const PeerProcess* peer : {&first, &second}) {
    std::shared_ptr<IPC::ServerSession> session = server_.FindSession(peer->Pid());
    ASSERT_NE(session, nullptr);
    IPC::CallProxy whoAreYou(session, "whoAreYou"), toClient(session, "toClient");
    int64_t pid = 0, a = -1, b = -1;
    // whoAreYou returns the peer's own pid, which shows that the session FindSession gave for that
    // pid is wired to that process.
    EXPECT_EQ(whoAreYou.Invoke(2, std::tie(pid)), 0);
    EXPECT_EQ(static_cast<uint32_t>(pid), peer->Pid());
    EXPECT_EQ(toClient.Invoke(1, std::tie(a, b), std::string("{\"messageType\":\"RESPONSE\"}")), 0);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);
  }
  std::lock_guard<std::mutex> lock(listener_.mutex);
  EXPECT_EQ(listener_.connected.size(), 2u);
}

TEST_F(ServerTest, ClientThatDiesIsForgottenAndReportedOnceWithItsPid) {
  PeerProcess peer;
  ASSERT_TRUE(peer.Start(PeerProgram(), {Endpoint(), "--client"}));
  const uint32_t pid = peer.Pid();
  std::shared_ptr<IPC::ServerSession> session = server_.FindSession(pid);
  ASSERT_NE(session, nullptr);
  peer.Kill();
  // Exactly one report, carrying the killed process's pid.
  EXPECT_EQ(listener_.Disconnected(1), std::vector<uint32_t>{pid});
  EXPECT_EQ(server_.FindSession(pid), nullptr);
  EXPECT_TRUE(server_.Sessions().empty());
  // The test's shared_ptr keeps the session object alive after the server has forgotten it. A call
  // through it must end with kCallDisconnected rather than wait.
  IPC::CallProxy toClient(session, "toClient");
  int64_t a = 0, b = 0;
  EXPECT_EQ(toClient.Invoke(0, std::tie(a, b), std::string("late")), IPC::kCallDisconnected);
  // Leaves time for any duplicate report to arrive before checking that there is still only one.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(listener_.Disconnected(1).size(), 1u);
}

TEST_F(ServerTest, StopEndsEveryLinkAndReportsEachClient) {
  PeerProcess first, second;
  ASSERT_TRUE(first.Start(PeerProgram(), {Endpoint(), "--client"}));
  ASSERT_TRUE(second.Start(PeerProgram(), {Endpoint(), "--client"}));
  server_.Stop();
  std::vector<uint32_t> gone = listener_.Disconnected(2);
  ASSERT_EQ(gone.size(), 2u);
  // Stop reports the clients in no fixed order, so either order is accepted.
  EXPECT_TRUE((gone == std::vector<uint32_t>{first.Pid(), second.Pid()}) ||
              (gone == std::vector<uint32_t>{second.Pid(), first.Pid()}));
  EXPECT_TRUE(server_.Sessions().empty());
}

}  // namespace
