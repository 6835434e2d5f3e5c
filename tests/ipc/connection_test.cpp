/*
 * Starts a real peer process in each listed configuration and checks what IPC::Client::Connect
 * returns and whether the client then counts as connected. On success the parameterised test also
 * checks the peer's pid, which side created the rings, and an "add" call of 40 and 2; on failure
 * it checks that the same call is refused. Plain tests cover no server, a server that never
 * answers, reconnecting, disconnecting twice, and the credentials an endpoint listener reads from
 * its peer.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <tuple>
#include <vector>

#include "ipc/call_proxy.h"
#include "ipc/client.h"
#include "ipc/connection_result.h"
#include "platform/ipc/endpoint_socket.h"
#include "platform/ipc/peer_watch.h"
#include "tests/ipc/ipc_test_support.h"

namespace {

using namespace IpcTest;

// One peer configuration: name becomes the test's suffix, peerOptions go to the peer's command
// line, offerRings goes into the connect parameters, and expected is the code Connect must return.
struct ConnectCase {
  const char* name;
  std::vector<std::string> peerOptions;
  bool offerRings;
  int32_t expected;
};

class ConnectionResultTest : public testing::TestWithParam<ConnectCase> {};

TEST_P(ConnectionResultTest, ClientReportsTheResult) {
  const ConnectCase& c = GetParam();
  PeerProcess peer;
  ASSERT_TRUE(peer.Start(PeerProgram(), PeerArgs(c.peerOptions)));
  CountingListener listener;
  auto client = std::make_shared<IPC::Client>(&listener);
  EXPECT_EQ(client->Connect(Params(c.offerRings)), c.expected);
  EXPECT_EQ(client->IsConnected(), c.expected == IPC::kConnected);
  if (c.expected == IPC::kConnected) {
    EXPECT_EQ(client->PeerProcessId(), peer.Pid());
    // Creator() must follow offerRings: true exactly when the client offered the rings.
    EXPECT_EQ(client->Creator(), c.offerRings);
    IPC::CallProxy add(client, "add");
    int64_t sum = 0;
    EXPECT_EQ(add.Invoke(0, std::tie(sum), int64_t{40}, int64_t{2}), 0);
    EXPECT_EQ(sum, 42);
  } else {
    // A proxy can still be built on a client that never connected, and its call must fail with
    // kCallDisconnected.
    IPC::CallProxy add(client, "add");
    int64_t sum = 0;
    EXPECT_EQ(add.Invoke(0, std::tie(sum), int64_t{40}, int64_t{2}), IPC::kCallDisconnected);
  }
}

std::vector<ConnectCase> ConnectCases() {
  // Every bad-rings row leaves offerRings false, because that peer answers with rings of its own
  // and exits with 11 on a hello that already offers them.
  std::vector<ConnectCase> cases{
      {"ClientRings", {}, true, 0},
      {"ServerRings", {}, false, 0},
      {"TwoChannels", {"--channels=2"}, true, 2},
      {"UnknownStatus", {"--status=7"}, true, 2},
      {"BothOfferRings", {"--rings=always"}, true, 2},
      {"NeitherOffersRings", {"--rings=never"}, false, 2},
      {"EmptyReply", {"--reply=empty"}, true, 2},
      {"ReplyTooLong", {"--reply=toolong"}, true, 3},
      {"StatusDifferentUser", {"--status=1"}, true, 4},
      {"StatusInternalFailure", {"--status=3"}, true, 5},
      {"WrongMappingSize", {"--hostile=bad-rings", "--variant=1"}, false, 5},
      {"HandleIndexOutOfRange", {"--hostile=bad-rings", "--variant=2"}, false, 5},
      {"EventThatIsNoEvent", {"--hostile=bad-rings", "--variant=3"}, false, 5},
      {"DescriptorNamedTwice", {"--hostile=bad-rings", "--variant=4"}, false, 5},
  };
  // The bad-rings server's variant 0, a mapping whose creator could still resize it, has no Windows
  // counterpart: a section never changes its size, so there that server's rings are sound.
#ifndef _WIN32
  cases.push_back({"UnsealedMapping", {"--hostile=bad-rings", "--variant=0"}, false, 5});
#endif
  return cases;
}

// Test names come from ConnectCase::name, so each name must be unique and made only of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Outcomes, ConnectionResultTest, testing::ValuesIn(ConnectCases()),
                         [](const testing::TestParamInfo<ConnectCase>& info) { return std::string(info.param.name); });

TEST(ConnectionTest, NoServerIsNotFound) {
  IPC::Client client(nullptr);
  EXPECT_EQ(client.Connect(Params()), IPC::kNotFound);
  EXPECT_FALSE(client.IsConnected());
}

TEST(ConnectionTest, ServerThatNeverAnswersIsNotRespondingAfterTenSeconds) {
  PeerProcess peer;
  ASSERT_TRUE(peer.Start(PeerProgram(), PeerArgs({"--reply=never"})));
  IPC::Client client(nullptr);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(client.Connect(Params()), IPC::kNotResponding);
  auto waited = std::chrono::steady_clock::now() - start;
  // The lower bound leaves 100 ms of slack below the ten seconds, and the upper bound fails a wait
  // that runs far past it.
  EXPECT_GE(waited, std::chrono::milliseconds(9900));
  EXPECT_LT(waited, std::chrono::seconds(20));
}

TEST(ConnectionTest, ReconnectBuildsAFreshLinkAndReportsTheOldOneOnce) {
  PeerProcess peer;
  ASSERT_TRUE(peer.Start(PeerProgram(), PeerArgs({})));
  CountingListener listener;
  auto client = std::make_shared<IPC::Client>(&listener);
  ASSERT_EQ(client->Connect(Params()), 0);
  // Connecting again while connected replaces the link, so the listener must count exactly one
  // lost link and the client must stay connected on the new one.
  ASSERT_EQ(client->Connect(Params()), 0);
  EXPECT_EQ(listener.WaitFor(1), 1);
  EXPECT_TRUE(client->IsConnected());
  IPC::CallProxy echo(client, "echo");
  std::string back;
  EXPECT_EQ(echo.Invoke(2, std::tie(back), std::string("again")), 0);
  EXPECT_EQ(back, "again");
  EXPECT_TRUE(client->Disconnect());
  // Only the first Disconnect has a link to drop, so the second returns false and the listener's
  // count reaches two.
  EXPECT_FALSE(client->Disconnect());
  EXPECT_EQ(listener.WaitFor(2), 2);
  // The proxy made before the disconnect now fails with kCallDisconnected.
  EXPECT_EQ(echo.Invoke(2, std::tie(back), std::string("gone")), IPC::kCallDisconnected);
}

TEST(EndpointTest, ListenerSeesTheClientsCredentials) {
  Platform::EndpointSocket server, client, accepted;
  ASSERT_TRUE(Platform::EndpointSocket::Listen(Endpoint(), server));
  // Both ends live in this process, so a second Listen on the taken name must fail, and the
  // accepted socket must report this process's own pid and effective uid.
  EXPECT_FALSE(Platform::EndpointSocket::Listen(Endpoint(), accepted));  // the name is taken
  ASSERT_EQ(Platform::EndpointSocket::Connect(Endpoint(), 100, client), Platform::EndpointSocket::ConnectStatus::Connected);
  ASSERT_TRUE(server.Accept(accepted));
  Platform::EndpointSocket::Credentials peer;
  ASSERT_TRUE(accepted.PeerCredentials(peer));
  EXPECT_EQ(peer.pid, Platform::CurrentProcessId());
  EXPECT_EQ(peer.uid, Platform::EffectiveUserId());
}

}  // namespace
