#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "ipc/call_error.h"
#include "ipc/call_proxy.h"
#include "ipc/client.h"
#include "tests/ipc/hostile_peer.h"
#include "tests/ipc/ipc_test_support.h"

namespace {

using namespace IpcTest;

struct HostileCase {
  bool replies;
  int variant;
};

class HostileRingTest : public testing::TestWithParam<HostileCase> {};

// A peer that writes garbage into the rings can only end the link: the call or the channel's
// reader sees the corrupt ring, the link is closed once, and nothing is read outside the rings.
TEST_P(HostileRingTest, GarbageInTheRingsEndsTheLinkOnce) {
  const HostileCase& c = GetParam();
  PeerProcess peer;
  ASSERT_TRUE(peer.Start(PeerProgram(), PeerArgs({c.replies ? "--hostile=scribble-replies" : "--hostile=scribble-calls",
                                                   "--variant=" + std::to_string(c.variant)})));
  CountingListener listener;
  auto client = std::make_shared<IPC::Client>(&listener);
  ASSERT_EQ(client->Connect(Params()), 0);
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
    for (int v = 0; v < kGarbageVariants; ++v) cases.push_back({replies, v});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Variants, HostileRingTest, testing::ValuesIn(AllCases()),
                         [](const testing::TestParamInfo<HostileCase>& info) {
                           return std::string(info.param.replies ? "Replies" : "Calls") +
                                  std::to_string(info.param.variant);
                         });

}  // namespace
