#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <tuple>

#include "ipc/call_error.h"
#include "ipc/call_proxy.h"
#include "ipc/client.h"
#include "tests/ipc/hostile_peer.h"
#include "tests/ipc/ipc_test_support.h"

namespace {

using namespace IpcTest;
using Clock = std::chrono::steady_clock;

long long MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

struct MisbehaviourCase {
  const char* name;
  const char* mode;
  int32_t timeoutMs;     // the call's deadline; < 0 for none
  size_t argumentSize;   // the call's string argument
  uint8_t expected;      // the call's result
};

class MisbehavingServerTest : public testing::TestWithParam<MisbehaviourCase> {};

// Each misbehaviour ends the call with its own result no later than its deadline (plus time for a
// loaded machine), ends the link once, and the same client reconnects and calls again.
TEST_P(MisbehavingServerTest, CallEndsInTimeAndTheClientRecovers) {
  const MisbehaviourCase& c = GetParam();
  PeerProcess peer;
  ASSERT_TRUE(peer.Start(PeerProgram(), PeerArgs({std::string("--hostile=") + c.mode})));
  CountingListener listener;
  auto client = std::make_shared<IPC::Client>(&listener);
  ASSERT_EQ(client->Connect(Params()), 0);

  IPC::CallProxy probe(client, "probe");
  probe.SetTimeout(c.timeoutMs);
  int64_t value = 0;
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(probe.Invoke(0, std::tie(value), std::string(c.argumentSize, 'p')), c.expected);
  const long long elapsed = MillisecondsSince(start);
  if (c.expected == IPC::kCallTimedOut) {
    EXPECT_GE(elapsed, c.timeoutMs);
  }
  EXPECT_LT(elapsed, (c.timeoutMs < 0 ? 0 : c.timeoutMs) + 3000);
  EXPECT_FALSE(client->IsConnected()) << "at once, before the link-closed notice";
  EXPECT_EQ(listener.WaitFor(1), 1);
  EXPECT_EQ(probe.Invoke(0, std::tie(value), std::string("again")), IPC::kCallDisconnected);

  ASSERT_EQ(client->Connect(Params()), 0);
  IPC::CallProxy add(client, "add");
  add.SetTimeout(c.timeoutMs);
  int64_t sum = 0;
  EXPECT_EQ(add.Invoke(0, std::tie(sum), int64_t{2}, int64_t{3}), 0);
  EXPECT_EQ(sum, 5);
  EXPECT_TRUE(client->IsConnected());
}

INSTANTIATE_TEST_SUITE_P(
    Misbehaviours, MisbehavingServerTest,
    testing::Values(MisbehaviourCase{"NeverAnswers", "silent", 300, 8, IPC::kCallTimedOut},
                    // 1 MiB does not fit a ring nobody reads: the deadline ends the wait for space.
                    MisbehaviourCase{"NeverReads", "silent", 300, 1 << 20, IPC::kCallTimedOut},
                    MisbehaviourCase{"AnswersLate", "late", 300, 8, IPC::kCallTimedOut},
                    MisbehaviourCase{"ClaimsAHugeReply", "huge", 300, 8, IPC::kCallTimedOut},
                    // No deadline needed: the corrupt index is seen when the call begins.
                    MisbehaviourCase{"CorruptsTheReadIndex", "bad-index", -1, 8, IPC::kCallDisconnected}),
    [](const testing::TestParamInfo<MisbehaviourCase>& info) { return std::string(info.param.name); });

TEST(MisbehavingServerTest, LateAnswerWithinTheDeadlineIsTaken) {
  PeerProcess peer;
  ASSERT_TRUE(peer.Start(PeerProgram(), PeerArgs({"--hostile=late"})));
  CountingListener listener;
  auto client = std::make_shared<IPC::Client>(&listener);
  ASSERT_EQ(client->Connect(Params()), 0);
  IPC::CallProxy probe(client, "probe");
  probe.SetTimeout(kLateReplyMs + 10000);
  int64_t value = 0;
  EXPECT_EQ(probe.Invoke(0, std::tie(value), std::string("slow")), 0);
  EXPECT_EQ(value, 1);
  EXPECT_TRUE(client->IsConnected());
  EXPECT_EQ(listener.closed.load(), 0);
}

// Replies already in the ring when a call begins answer nothing: every call gets its own answer
// and the strays are counted.
TEST(MisbehavingServerTest, UnaskedRepliesAreDroppedAndCounted) {
  PeerProcess peer;
  ASSERT_TRUE(peer.Start(PeerProgram(), PeerArgs({"--hostile=unasked"})));
  CountingListener listener;
  auto client = std::make_shared<IPC::Client>(&listener);
  ASSERT_EQ(client->Connect(Params()), 0);
  IPC::CallProxy probe(client, "probe");
  for (int64_t call = 1; call <= 3; ++call) {
    int64_t value = 0;
    EXPECT_EQ(probe.Invoke(0, std::tie(value), std::string("which?")), 0);
    EXPECT_EQ(value, call);
  }
  EXPECT_EQ(client->UnsolicitedReplies(), 3u);
  EXPECT_TRUE(client->IsConnected());
}

// A client whose link ends while Connect is finishing: the notice that clears the flag runs at
// the worst moment, after the link came up and before Connect returns.
class LinkEndsDuringConnect : public IPC::Client {
 public:
  LinkEndsDuringConnect(CountingListener& listener, PeerProcess& peer) : Client(&listener), listener_(listener), peer_(peer) {}

 protected:
  void LinkUpForTest() override {
    peer_.Kill();
    listener_.WaitFor(1);
  }

 private:
  CountingListener& listener_;
  PeerProcess& peer_;
};

TEST(ConnectRaceTest, LinkThatEndsWhileConnectFinishesIsNotReportedConnected) {
  PeerProcess peer;
  ASSERT_TRUE(peer.Start(PeerProgram(), PeerArgs({})));
  CountingListener listener;
  auto client = std::make_shared<LinkEndsDuringConnect>(listener, peer);
  EXPECT_EQ(client->Connect(Params()), 0);
  EXPECT_EQ(listener.closed.load(), 1);
  EXPECT_FALSE(client->IsConnected());
}

}  // namespace
