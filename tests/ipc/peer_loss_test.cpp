/*
 * Runs a well-behaved peer process for each test and connects a client with a counting listener in
 * SetUp. Each test then ends the link from the far side by killing the peer, or from this side by
 * destroying the client. The tests check that blocked or later calls return kCallDisconnected and
 * that the listener hears of the closed link exactly once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <tuple>

#include "ipc/call_error.h"
#include "ipc/call_proxy.h"
#include "ipc/client.h"
#include "tests/ipc/ipc_test_support.h"

namespace {

using namespace IpcTest;
using namespace std::chrono_literals;

class PeerLossTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(peer_.Start(PeerProgram(), PeerArgs({})));
    client_ = std::make_shared<IPC::Client>(&listener_);
    ASSERT_EQ(client_->Connect(Params()), 0);
  }

  PeerProcess peer_;
  CountingListener listener_;
  // Declared after listener_, so it is destroyed first; the client holds a pointer to the
  // listener.
  std::shared_ptr<IPC::Client> client_;
};

TEST_F(PeerLossTest, KillingThePeerWhileACallWaitsReturns1AndTellsTheListenerOnce) {
  IPC::CallProxy hang(client_, "hang");
  auto call = std::async(std::launch::async, [&] {
    int64_t v = 0;
    return hang.Invoke(0, std::tie(v));
  });
  // "hang" never returns, so a call still pending after 300 ms shows it is waiting on its reply
  // before the kill.
  ASSERT_EQ(call.wait_for(300ms), std::future_status::timeout);  // waiting for its reply
  peer_.Kill();
  ASSERT_EQ(call.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(call.get(), IPC::kCallDisconnected);
  EXPECT_EQ(listener_.WaitFor(1), 1);
  // Leaves time for a second notice to arrive before the count is checked again.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(listener_.closed.load(), 1);
  EXPECT_FALSE(client_->IsConnected());
}

TEST_F(PeerLossTest, KillingThePeerWhileAWriterIsBlockedReturns1AndTellsTheListenerOnce) {
  peer_.Freeze();  // nobody drains the ring: the writer blocks once it is full
  IPC::CallProxy echo(client_, "echo");
  std::atomic<int> results{0};
  auto writer = [&](int32_t channel) {
    std::string big(4u << 20, 'w'), back;
    int rc = echo.Invoke(channel, std::tie(back), big);
    results.fetch_add(1);
    return rc;
  };
  auto first = std::async(std::launch::async, writer, 0);
  // A second writer on another channel; with the peer frozen, each 4 MiB argument leaves both
  // writers waiting for space.
  auto second = std::async(std::launch::async, writer, 2);
  std::this_thread::sleep_for(300ms);
  // Neither writer has returned, so both are still blocked when the peer dies.
  EXPECT_EQ(results.load(), 0);
  peer_.Kill();
  ASSERT_EQ(first.wait_for(5s), std::future_status::ready);
  ASSERT_EQ(second.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(first.get(), IPC::kCallDisconnected);
  EXPECT_EQ(second.get(), IPC::kCallDisconnected);
  EXPECT_EQ(listener_.WaitFor(1), 1);
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(listener_.closed.load(), 1);
}

TEST_F(PeerLossTest, CallsAfterThePeerDiedReturn1) {
  peer_.Kill();
  EXPECT_EQ(listener_.WaitFor(1), 1);
  IPC::CallProxy add(client_, "add");
  int64_t v = 0;
  EXPECT_EQ(add.Invoke(0, std::tie(v), int64_t{1}, int64_t{2}), IPC::kCallDisconnected);
}

TEST_F(PeerLossTest, DestroyingTheClientEndsItsLinkAndTellsTheListenerOnce) {
  client_.reset();
  // Checked without waiting: the notice arrives before reset returns.
  EXPECT_EQ(listener_.closed.load(), 1);
}

}  // namespace
