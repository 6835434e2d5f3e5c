/*
 * Drives the IPC client against a peer process, checking call results, error codes, callbacks and
 * concurrent use. CallProxy invocations take a channel, a std::tie of result variables and the
 * arguments; raw OutgoingCall messages build the malformed and typed calls. SetUp starts the peer,
 * registers the "toClient" handler and then connects. The peer's callbacks land in HubMessages
 * under its mutex, and CountingListener counts closed connections.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "ipc/call_deserializer.h"
#include "ipc/call_error.h"
#include "ipc/call_proxy.h"
#include "ipc/client.h"
#include "ipc/outgoing_call.h"
#include "tests/ipc/ipc_test_support.h"

namespace {

using namespace IpcTest;

// The home application's side of "toClient": one string in, nothing out.
class HubMessages {
 public:
  // Callbacks may run on another thread than the test's, so the list is guarded; tests lock the
  // same mutex before reading it.
  void OnMessage(std::string text) {
    std::lock_guard<std::mutex> lock(mutex);
    received.push_back(std::move(text));
  }
  std::mutex mutex;
  std::vector<std::string> received;
};

class CallTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(peer_.Start(PeerProgram(), PeerArgs({})));
    client_ = std::make_shared<IPC::Client>(&listener_);
    // The handler is registered before Connect, so a callback arriving as soon as the link is up
    // finds it.
    client_->RegisterFunction(IPC::MakeMemberDeserializer("toClient", &hub_, &HubMessages::OnMessage));
    ASSERT_EQ(client_->Connect(Params()), 0);
  }

  // Byte j is (j*131 + seed) mod 256. For seed 1 the bytes are 1, 132, 7 and so on, and seed 0
  // starts with a zero byte. Each channel or seed thus gives different content, including NUL and
  // high bytes.
  std::string Pattern(size_t size, int seed) {
    std::string s(size, '\0');
    for (size_t j = 0; j < size; ++j) s[j] = static_cast<char>((j * 131 + static_cast<size_t>(seed)) & 0xff);
    return s;
  }

  PeerProcess peer_;
  CountingListener listener_;
  HubMessages hub_;
  std::shared_ptr<IPC::Client> client_;
};

TEST_F(CallTest, DebugCommandCallsCarryTheirResults) {
  IPC::CallProxy setDbgMode(client_, "SetDbgMode"), runDbgCmd(client_, "RunDbgCmd");
  int64_t mode = -1;
  EXPECT_EQ(setDbgMode.Invoke(0, std::tie(mode)), 0);
  EXPECT_EQ(mode, 0);
  std::string reply;
  int64_t status = -1;
  EXPECT_EQ(runDbgCmd.Invoke(0, std::tie(reply, status), std::string("fsx.Mode")), 0);
  EXPECT_EQ(reply, "ran fsx.Mode");
  EXPECT_EQ(status, 0);
}

class CallSizeTest : public CallTest, public testing::WithParamInterface<size_t> {};

TEST_P(CallSizeTest, MessagesOfEverySizeArriveIntactBothWays) {
  IPC::CallProxy echo(client_, "echo");
  // Channels 0 to 2 are the link's valid range, so each size is tried on every one.
  for (int channel = 0; channel < 3; ++channel) {
    std::string sent = Pattern(GetParam(), channel), back;
    ASSERT_EQ(echo.Invoke(channel, std::tie(back), sent), 0);
    ASSERT_EQ(back.size(), sent.size());
    // EXPECT_TRUE is used so a mismatch does not print strings of several MiB.
    EXPECT_TRUE(back == sent);
  }
}

// An "echo" call is 22 bytes plus the string (flag, kind, key "echo", length), its reply 10 plus
// the string: 90/91 and 218/219 make calls of 112/113 and 240/241 bytes, 102/103 and 230/231
// replies of those sizes; then the ring's size and messages of several MiB in many fragments.
INSTANTIATE_TEST_SUITE_P(Sizes, CallSizeTest,
                         testing::Values(0, 90, 91, 102, 103, 218, 219, 230, 231, 4096, 262144, 300000, 3u << 20,
                                         (6u << 20) + 5));

TEST_F(CallTest, UnregisteredNameReturns3AndTheChannelStaysUsable) {
  IPC::CallProxy missing(client_, "noSuchFunction"), add(client_, "add");
  int64_t v = 0;
  // The unknown name fails on channel 1, yet an "add" on that same channel then succeeds with
  // 1+2=3.
  EXPECT_EQ(missing.Invoke(1, std::tie(v)), IPC::kCallNotRegistered);
  EXPECT_EQ(add.Invoke(1, std::tie(v), int64_t{1}, int64_t{2}), 0);
  EXPECT_EQ(v, 3);
}

TEST_F(CallTest, OneByteTooManyReturns2AndTheChannelStaysUsable) {
  IPC::OutgoingCall call;
  ASSERT_EQ(client_->BeginCall(2, call), 0);
  call.Message().WriteKey(IPC::FunctionKey("add"));
  call.Message().WriteInt64(1);
  call.Message().WriteInt64(2);
  // The peer finds input left after add's two integers and rejects the call. The failed call is
  // released before channel 2 is used again.
  call.Message().WriteByte(0);  // one byte past the arguments
  EXPECT_EQ(call.End(), IPC::kCallSignatureMismatch);
  call.Release();
  IPC::CallProxy add(client_, "add");
  int64_t v = 0;
  EXPECT_EQ(add.Invoke(2, std::tie(v), int64_t{1}, int64_t{2}), 0);
  EXPECT_EQ(v, 3);
}

TEST_F(CallTest, ResultsMustBeConsumedExactly) {
  IPC::CallProxy add(client_, "add");
  int64_t a = 0, b = 0;
  // "add" replies with a single integer, so tying two results fails. "toHub" replies with code and
  // length, so tying only one leaves input unread; both count as signature mismatch.
  EXPECT_EQ(add.Invoke(0, std::tie(a, b), int64_t{1}, int64_t{2}), IPC::kCallSignatureMismatch);  // one result only
  IPC::CallProxy toHub(client_, "toHub");
  int64_t only = 0;
  EXPECT_EQ(toHub.Invoke(0, std::tie(only), std::string("x")), IPC::kCallSignatureMismatch);    // two results
}

TEST_F(CallTest, ChannelOutsideTheLinkReturns4) {
  IPC::CallProxy add(client_, "add");
  int64_t v = 0;
  // 3 is one past the last channel and -1 below the first; channel 2 still works.
  EXPECT_EQ(add.Invoke(3, std::tie(v), int64_t{1}, int64_t{2}), IPC::kCallInvalidParameters);
  EXPECT_EQ(add.Invoke(-1, std::tie(v), int64_t{1}, int64_t{2}), IPC::kCallInvalidParameters);
  EXPECT_EQ(add.Invoke(2, std::tie(v), int64_t{1}, int64_t{2}), 0);
}

TEST_F(CallTest, SixtyThreeCharacterKeyCannotBeCalled) {
  // The key records all 63 characters, but such a call is refused as a signature mismatch. The
  // 62-character key passes and only misses the lookup, so 62 is the longest callable key.
  IPC::CallProxy longName(client_, std::string(63, 'k')), shorter(client_, std::string(62, 'k'));
  int64_t v = 0;
  EXPECT_EQ(longName.Key().length, 63u);
  EXPECT_EQ(longName.Invoke(0, std::tie(v)), IPC::kCallSignatureMismatch);
  EXPECT_EQ(shorter.Invoke(0, std::tie(v)), IPC::kCallNotRegistered);
}

TEST_F(CallTest, TypedRequestIsDecodedWithTagsAndAnsweredUntyped) {
  IPC::OutgoingCall call;
  call.SetTyped(true);
  ASSERT_EQ(client_->BeginCall(0, call), 0);
  ASSERT_TRUE(call.Message().Typed());
  call.Message().WriteKey(IPC::FunctionKey("typed"));
  call.Message().WriteBool(true);
  call.Message().WriteInt64(-77);
  call.Message().WriteString("tagged");
  ASSERT_EQ(call.End(), 0);
  // After End the message holds the reply, which is untyped. The reads take the echoed values from
  // it, and Finish completes the call.
  EXPECT_FALSE(call.Message().Typed());
  bool flag = false;
  int64_t number = 0;
  std::string text;
  ASSERT_TRUE(call.Message().ReadBool(flag) && call.Message().ReadInt64(number) && call.Message().ReadString(text));
  EXPECT_EQ(call.Finish(), 0);
  EXPECT_TRUE(flag);
  EXPECT_EQ(number, -77);
  EXPECT_EQ(text, "tagged");

  IPC::OutgoingCall wrong;
  wrong.SetTyped(true);
  ASSERT_EQ(client_->BeginCall(0, wrong), 0);
  wrong.Message().WriteKey(IPC::FunctionKey("typed"));
  wrong.Message().WriteInt64(1);  // tag 8 where a bool (tag 1) is expected
  wrong.Message().WriteInt64(2);
  wrong.Message().WriteString("x");
  EXPECT_EQ(wrong.End(), IPC::kCallSignatureMismatch);
}

TEST_F(CallTest, ReplyOfUnknownKindOrWithoutCodeReturns6) {
  IPC::CallProxy badKind(client_, "badKind"), noCode(client_, "failureWithoutCode"), add(client_, "add");
  int64_t v = 0;
  // Both malformed replies map to kCallInternalError, and channel 1 then carries an ordinary
  // "add".
  EXPECT_EQ(badKind.Invoke(1, std::tie(v)), IPC::kCallInternalError);
  EXPECT_EQ(noCode.Invoke(1, std::tie(v)), IPC::kCallInternalError);
  EXPECT_EQ(add.Invoke(1, std::tie(v), int64_t{2}, int64_t{2}), 0);
}

TEST_F(CallTest, ClientWithoutTransportReturns5) {
  // This client has no listener and never connected, and the default-built proxy has no client at
  // all; both yield kCallNotInitialized.
  auto fresh = std::make_shared<IPC::Client>(nullptr);
  IPC::CallProxy add(fresh, "add"), unbound;
  int64_t v = 0;
  EXPECT_EQ(add.Invoke(0, std::tie(v), int64_t{1}, int64_t{1}), IPC::kCallNotInitialized);
  EXPECT_EQ(unbound.Invoke(0, std::tie(v)), IPC::kCallNotInitialized);
}

TEST_F(CallTest, CallAfterDisconnectReturns1) {
  IPC::CallProxy add(client_, "add");
  EXPECT_TRUE(client_->Disconnect());
  int64_t v = 0;
  EXPECT_EQ(add.Invoke(0, std::tie(v), int64_t{1}, int64_t{1}), IPC::kCallDisconnected);
  // The disconnect is reported to the listener exactly once.
  EXPECT_EQ(listener_.WaitFor(1), 1);
}

TEST_F(CallTest, ServerCallsBackIntoTheClient) {
  IPC::CallProxy toHub(client_, "toHub");
  for (int channel = 0; channel < 3; ++channel) {
    int64_t code = -1, length = -1;
    std::string text = "callback:" + std::to_string(channel) + "{\"messageType\":\"RESPONSE\"}";
    ASSERT_EQ(toHub.Invoke(1, std::tie(code, length), text), 0);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(length, static_cast<int64_t>(text.size()));
  }
  std::lock_guard<std::mutex> lock(hub_.mutex);
  ASSERT_EQ(hub_.received.size(), 3u);
  EXPECT_EQ(hub_.received[2], "callback:2{\"messageType\":\"RESPONSE\"}");
}

TEST_F(CallTest, ManyThreadsOnAllChannelsWhileTheServerCallsBack) {
  constexpr int kThreads = 6, kCalls = 60;
  std::atomic<int> failures{0}, callbacks{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      IPC::CallProxy echo(client_, "echo"), toHub(client_, "toHub");
      for (int i = 0; i < kCalls; ++i) {
        // Channels rotate with (t + i) % 3. Every third call asks the peer to call back on the
        // next channel, so callbacks cross the channels other threads are calling on.
        int channel = (t + i) % 3;
        if (i % 3 == 0) {
          int64_t code = -1, length = -1;
          std::string text = "callback:" + std::to_string((channel + 1) % 3) + " t" + std::to_string(t);
          if (toHub.Invoke(channel, std::tie(code, length), text) != 0 || code != 0) failures.fetch_add(1);
          callbacks.fetch_add(1);
        } else {
          // When i % 7 is 1 the message is 400000 bytes; otherwise it is small, as t=2, i=4 gives
          // 194+52=246 bytes.
          size_t size = (i % 7 == 1) ? 400000 : static_cast<size_t>(t * 97 + i * 13);
          std::string sent = Pattern(size, t * 1000 + i), back;
          if (echo.Invoke(channel, std::tie(back), sent) != 0 || back != sent) failures.fetch_add(1);
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  std::lock_guard<std::mutex> lock(hub_.mutex);
  // Every toHub call must have produced exactly one callback, and no connection closed during the
  // run.
  EXPECT_EQ(static_cast<int>(hub_.received.size()), callbacks.load());
  EXPECT_EQ(listener_.closed.load(), 0);
}

}  // namespace
