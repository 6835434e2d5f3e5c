// The IPC library between two Windows processes: the handshake with ring handles duplicated into
// the peer, calls over the rings, the peer's death seen through its process handle, and servers
// that hand over rings a client must refuse or write garbage into them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <tuple>
#include <vector>

#include "ipc/call_proxy.h"
#include "ipc/client.h"
#include "ipc/client_listener.h"
#include "ipc/connection_result.h"
#include "tests/ipc/hostile_peer.h"
#include "tests/support/peer_process.h"
#include "tests/support/wait_until.h"
#include "tests/windows/windows_test_support.h"

namespace {

using TestSupport::WaitUntil;

class CountingListener : public IPC::ClientListener {
 public:
  void LinkClosed(IPC::Client*) override { closed.fetch_add(1); }
  int WaitFor(int count) const {
    WaitUntil([&] { return closed.load() >= count; }, std::chrono::milliseconds(10000), std::chrono::milliseconds(5));
    return closed.load();
  }
  std::atomic<int> closed{0};
};

// tests/ipc's peer program on an endpoint of its own, with `options` for its role (see
// ipc_test_peer.cpp); ends it with the test.
class Peer {
 public:
  explicit Peer(std::vector<std::string> options) {
    static int counter = 0;
    endpoint_ = "WinLinkTest" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++);
    options.insert(options.begin(), endpoint_);
    started_ = process_.Start(IPC_TEST_PEER_PATH, options);
  }
  // True once the peer listens (it said "ready").
  bool WaitUntilListening() const { return started_; }
  IPC::ConnectParams Params(bool offerRings) const {
    IPC::ConnectParams params;
    params.endpointName = endpoint_;
    params.offerRings = offerRings;
    return params;
  }
  TestSupport::PeerProcess& Process() { return process_; }

 private:
  std::string endpoint_;
  TestSupport::PeerProcess process_;
  bool started_ = false;
};

struct LinkCase {
  const char* name;
  std::vector<std::string> role;
  bool offerRings;
  int32_t expected;
};

class IpcLinkTest : public testing::TestWithParam<LinkCase> {};

TEST_P(IpcLinkTest, ClientReportsTheResultAndCallsWhenConnected) {
  const LinkCase& c = GetParam();
  Peer peer(c.role);
  ASSERT_TRUE(peer.WaitUntilListening());
  CountingListener listener;
  auto client = std::make_shared<IPC::Client>(&listener);
  ASSERT_EQ(client->Connect(peer.Params(c.offerRings)), c.expected);
  IPC::CallProxy add(client, "add");
  int64_t sum = 0;
  if (c.expected != IPC::kConnected) {
    EXPECT_EQ(add.Invoke(0, std::tie(sum), int64_t{40}, int64_t{2}), IPC::kCallDisconnected);
    return;
  }
  EXPECT_EQ(client->PeerProcessId(), peer.Process().Pid());
  EXPECT_EQ(client->Creator(), c.offerRings);
  EXPECT_EQ(add.Invoke(0, std::tie(sum), int64_t{40}, int64_t{2}), 0);
  EXPECT_EQ(sum, 42);
  // A message larger than a ring slot goes in fragments, on another channel.
  IPC::CallProxy echo(client, "echo");
  const std::string big(100000, 'r');
  std::string back;
  EXPECT_EQ(echo.Invoke(2, std::tie(back), big), 0);
  EXPECT_EQ(back, big);

  // The peer's death ends the link once, seen through its process handle.
  peer.Process().Kill();
  EXPECT_EQ(listener.WaitFor(1), 1);
  EXPECT_EQ(add.Invoke(0, std::tie(sum), int64_t{1}, int64_t{2}), IPC::kCallDisconnected);
  EXPECT_EQ(listener.closed.load(), 1);
}

// The bad-rings server's variant 0 (a mapping the creator could still resize) has no Windows
// counterpart: a section never changes its size, so it is left out here.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, IpcLinkTest,
    testing::Values(LinkCase{"ClientRings", {}, true, IPC::kConnected},
                    LinkCase{"ServerRings", {}, false, IPC::kConnected},
                    LinkCase{"BothOfferRings", {"--rings=always"}, true, IPC::kIncompatibleVersion},
                    LinkCase{"WrongMappingSize", {"--hostile=bad-rings", "--variant=1"}, false, IPC::kInternalFailure},
                    LinkCase{"HandleOutOfRange", {"--hostile=bad-rings", "--variant=2"}, false, IPC::kInternalFailure},
                    LinkCase{"EventThatIsNoEvent", {"--hostile=bad-rings", "--variant=3"}, false, IPC::kInternalFailure},
                    LinkCase{"HandleNamedTwice", {"--hostile=bad-rings", "--variant=4"}, false, IPC::kInternalFailure}),
    [](const testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

TEST(IpcLinkTest, NoServerIsNotFound) {
  IPC::Client client(nullptr);
  IPC::ConnectParams params;
  params.endpointName = "WinLinkTestNobody" + std::to_string(GetCurrentProcessId());
  EXPECT_EQ(client.Connect(params), IPC::kNotFound);
}

struct HostileCase {
  bool replies;
  int variant;
};

class HostileRingLinkTest : public testing::TestWithParam<HostileCase> {};

// A peer that writes garbage into the rings can only end the link, once.
TEST_P(HostileRingLinkTest, GarbageInTheRingsEndsTheLinkOnce) {
  const HostileCase& c = GetParam();
  Peer peer({c.replies ? "--hostile=scribble-replies" : "--hostile=scribble-calls",
             "--variant=" + std::to_string(c.variant)});
  ASSERT_TRUE(peer.WaitUntilListening());
  CountingListener listener;
  auto client = std::make_shared<IPC::Client>(&listener);
  ASSERT_EQ(client->Connect(peer.Params(true)), 0);
  IPC::CallProxy echo(client, "echo");
  std::string back;
  if (c.replies) {
    EXPECT_EQ(echo.Invoke(c.variant % 3, std::tie(back), std::string("anyone?")), IPC::kCallDisconnected);
  }
  EXPECT_EQ(listener.WaitFor(1), 1);
  EXPECT_EQ(echo.Invoke(0, std::tie(back), std::string("still there?")), IPC::kCallDisconnected);
  EXPECT_EQ(listener.closed.load(), 1);
}

std::vector<HostileCase> AllCases() {
  std::vector<HostileCase> cases;
  for (bool replies : {true, false}) {
    for (int v = 0; v < IpcTest::kGarbageVariants; ++v) cases.push_back({replies, v});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Variants, HostileRingLinkTest, testing::ValuesIn(AllCases()),
                         [](const testing::TestParamInfo<HostileCase>& info) {
                           return std::string(info.param.replies ? "Replies" : "Calls") +
                                  std::to_string(info.param.variant);
                         });

}  // namespace
