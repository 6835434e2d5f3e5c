// HubRemoteControl against a framework that behaves, and one that does not.

#include "certifier/hub/hub_remote_control.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "certifier/console/output.h"
#include "ipc/call_deserializer.h"
#include "ipc/server/server.h"
#include "tests/certifier/hub_test_server.h"
#include "tests/support/wait_until.h"

namespace {

using CertifierTest::HubTestServer;
using TrcValidator::HubRemoteControl;

// Response timeout 1500 ms and reconnect delay 20 ms. Tests that time a timeout build their own
// Options.
constexpr HubRemoteControl::Options kFast{/*responseTimeoutMs=*/1500, /*reconnectDelayMs=*/20};

class HubRemoteControlTest : public ::testing::Test {
 protected:
  // The server is listening before any test body builds a client, so a HubRemoteControl
  // constructed in the test finds it and is connected at once.
  void SetUp() override { ASSERT_TRUE(server_.Start()); }
  HubTestServer server_;
};

// Each case makes one request call and names the exact compact JSON text the server must record
// for it.
struct RequestCase {
  const char* name;
  std::function<void(HubRemoteControl&)> send;
  const char* expected;
};

class RequestTextTest : public HubRemoteControlTest, public ::testing::WithParamInterface<RequestCase> {};

// The server records each request before answering it. The client waits for that answer, so by the
// time send returns exactly one text must be recorded.
TEST_P(RequestTextTest, SendsTheCompactRequestText) {
  HubRemoteControl hub(kFast);
  GetParam().send(hub);
  const std::vector<std::string> requests = server_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0], GetParam().expected);
}

// Every expected text has its keys in alphabetical order, no spaces, and sequenceId "0" as a
// string. The two lookups send an empty string as requestData. The recenter pid above 2^32 must be
// written in full.
INSTANTIATE_TEST_SUITE_P(
    Hub, RequestTextTest,
    ::testing::Values(
        RequestCase{"RequestLocation", [](HubRemoteControl& h) { h.RequestLocation("UM"); },
                    R"({"requestData":{"location":"UM"},"requestName":"/life_cycle/request_location","sequenceId":"0"})"},
        RequestCase{"RequestAppShouldRecenter", [](HubRemoteControl& h) { h.RequestAppShouldRecenter(4294967301ull); },
                    R"({"requestData":{"pid":4294967301},"requestName":"/life_cycle/request_app_should_recenter","sequenceId":"0"})"},
        RequestCase{"PromptResponse", [](HubRemoteControl& h) { h.PromptResponse(); },
                    R"({"requestData":{"response":1},"requestName":"/life_cycle/prompt_response","sequenceId":"0"})"},
        RequestCase{"SetProximitySensor", [](HubRemoteControl& h) { h.SetProximitySensor(false); },
                    R"({"requestData":{"wearing_hmd":false},"requestName":"/life_cycle/proximity_sensor","sequenceId":"0"})"},
        RequestCase{"GetActualLocation",
                    [](HubRemoteControl& h) {
                      std::string location;
                      h.GetActualLocation(location);
                    },
                    R"({"requestData":"","requestName":"/life_cycle/get_actual_location","sequenceId":"0"})"},
        RequestCase{"GetTopAppRenderPid",
                    [](HubRemoteControl& h) {
                      uint64_t pid = 0;
                      h.GetTopAppRenderPid(pid);
                    },
                    R"({"requestData":"","requestName":"/life_cycle/get_top_app_render_pid","sequenceId":"0"})"}),
    [](const auto& info) { return std::string(info.param.name); });

// The texts a failed request prints after "Failed to send message: ", code by code, as the
// Certifier has always printed them; a code without a text of its own reads "Unknown error".
TEST(HubCallErrorReasonTest, EachCodeKeepsItsText) {
  // Codes 1 to 6 each have their own text. The codes 0, 8 and 255 check the values below the
  // range, just above it and at the top of uint8_t.
  const std::vector<std::pair<uint8_t, std::string>> cases = {
      {1, "Disconnected"},
      {2, "Version incompatibility: Callee function signature does not match caller"},
      {3, "Version incompatibility: Callee does not have that function registered"},
      {4, "Invalid parameters to IPC"},
      {5, "IPC not initialized"},
      {6, "Internal IPC error"},
      {0, "Unknown error"},
      {8, "Unknown error"},
      {255, "Unknown error"},
  };
  // Streaming int(code) prints the code as a number in a failure message, not as a character.
  for (const auto& [code, text] : cases) EXPECT_EQ(HubRemoteControl::CallErrorReason(code), text) << int(code);
}

// The values come from SetLocation and SetTopPid, so matching them shows the client read them out
// of the response payload.
TEST_F(HubRemoteControlTest, LookupsReturnWhatTheFrameworkSays) {
  server_.SetLocation("HSW");
  server_.SetTopPid(4321);
  HubRemoteControl hub(kFast);
  ASSERT_TRUE(hub.IsConnected());
  std::string location;
  EXPECT_TRUE(hub.GetActualLocation(location));
  EXPECT_EQ(location, "HSW");
  uint64_t pid = 0;
  EXPECT_TRUE(hub.GetTopAppRenderPid(pid));
  EXPECT_EQ(pid, 4321u);
}

// A framework that pushes its changes leaves older location messages behind: only the newest is
// still true, and the older ones never answer a later lookup.
TEST_F(HubRemoteControlTest, LookupTakesTheNewestMatchingMessage) {
  server_.SetLocation("APP");
  // The queued update goes out ahead of the response, so two location messages are stored when the
  // lookup runs.
  server_.QueueMessage(R"({"payloadType":"LIFE_CYCLE_LOCATION_UPDATE","payload":{"location":"HSW"}})");
  HubRemoteControl hub(kFast);
  std::string location;
  ASSERT_TRUE(hub.GetActualLocation(location));
  EXPECT_EQ(location, "APP") << "the pushed update came first and is out of date";
  // With responses off, the second lookup could only succeed by taking a leftover message. Instead
  // it must wait out the 1500 ms timeout and fail.
  server_.SetResponding(false);
  EXPECT_FALSE(hub.GetActualLocation(location)) << "no stale message is left to take";
}

TEST_F(HubRemoteControlTest, PidMessageWithoutPidIsSkippedAndKept) {
  server_.SetTopPid(77);
  // The queued message has no pid, so only the response's 77 can answer the lookup.
  server_.QueueMessage(R"({"payloadType":"PLAIN_PID","payload":{}})");
  HubRemoteControl hub(kFast);
  uint64_t pid = 0;
  ASSERT_TRUE(hub.GetTopAppRenderPid(pid));
  EXPECT_EQ(pid, 77u);
  hub.ClearMessages();
}

TEST_F(HubRemoteControlTest, MessagesOfTheWrongShapeNeverMatchAndNeverCrash) {
  server_.SetTopPid(5);
  // Each text has a wrong shape: an array, a bare string, a non-object payload, a pid as a string
  // or a fraction, a numeric payloadType, or a numeric location. All of them reach the client
  // before the first response.
  for (const char* text : {R"([1,2,3])", R"("just text")", R"({"payloadType":"PLAIN_PID","payload":5})",
                           R"({"payloadType":"PLAIN_PID","payload":{"pid":"12"}})",
                           R"({"payloadType":"PLAIN_PID","payload":{"pid":1.5}})",
                           R"({"payloadType":7,"payload":{"pid":9}})",
                           R"({"payloadType":"LIFE_CYCLE_LOCATION_UPDATE","payload":{"location":3}})"}) {
    server_.QueueMessage(text);
  }
  HubRemoteControl hub(kFast);
  uint64_t pid = 0;
  ASSERT_TRUE(hub.GetTopAppRenderPid(pid));
  EXPECT_EQ(pid, 5u);
  std::string location = "kept";
  // The wrong-shaped location message has been stored since the first request. This lookup must
  // pass over it and take the "UM" carried by its own response.
  server_.SetLocation("UM");
  ASSERT_TRUE(hub.GetActualLocation(location));
  EXPECT_EQ(location, "UM");
}

TEST_F(HubRemoteControlTest, MalformedJsonIsReportedAndDropped) {
  HubRemoteControl hub(kFast);
  testing::internal::CaptureStderr();
  // The queued text arrives before the response, so the request still succeeds. The only stderr
  // line is the client's report of the unparsable message.
  server_.QueueMessage("{not json");
  EXPECT_TRUE(hub.PromptResponse());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: Unable to parse message received from HUB\n");
}

TEST_F(HubRemoteControlTest, NoResponseTimesOut) {
  server_.SetResponding(false);
  server_.QueueMessage(R"({"payloadType":"NOTHING"})");  // stored, but wakes nobody
  // A 2000 ms timeout. The elapsed check allows 100 ms of slack below it, and the error line
  // reports it as 2 seconds.
  HubRemoteControl hub(HubRemoteControl::Options{2000, 20});
  testing::internal::CaptureStderr();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(hub.PromptResponse());
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1900));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ERROR: Response from HUB was not received before timeout (2 seconds)\n");
}

// A late response belongs to the request that timed out, whenever it comes: it never answers the
// next one, whether it arrives before the next request or while that one waits.
class LateResponseTest : public HubRemoteControlTest, public ::testing::WithParamInterface<int> {};

TEST_P(LateResponseTest, NeverAnswersTheNextRequest) {
  const int nextAfterMs = GetParam();
  // The first answer comes 500 ms after its request gave up: before the next request, or halfway
  // through its wait.
  server_.SetResponseDelayMs(1500);
  // With a 1000 ms timeout and a 1500 ms response delay, the first response lands 500 ms after its
  // request gave up.
  HubRemoteControl hub(HubRemoteControl::Options{1000, 20});
  testing::internal::CaptureStderr();
  EXPECT_FALSE(hub.PromptResponse());
  // A parameter of 1200 lets the late response arrive before the next request starts. A parameter
  // of 0 makes it arrive 500 ms into the next request's 1000 ms wait.
  std::this_thread::sleep_for(std::chrono::milliseconds(nextAfterMs));
  // Responses are off from here, so the second request can only succeed by taking the late
  // response.
  server_.SetResponding(false);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(hub.PromptResponse()) << "the late response was taken as the answer";
  // At least 900 ms shows the second request waited out its own timeout and was not released early
  // by the late response.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
  // Stderr is captured only to keep the timeout lines out of the test output.
  testing::internal::GetCapturedStderr();
}

// A parameter of 0 is named WhileTheNextWaits, and 1200 is named BeforeTheNext.
INSTANTIATE_TEST_SUITE_P(Hub, LateResponseTest, ::testing::Values(1200, 0),
                         [](const auto& info) { return info.param == 0 ? "WhileTheNextWaits" : "BeforeTheNext"; });

// A response the framework never sends ends the link: the next request connects again and is
// answered by its own response, not held one answer behind for the rest of the link.
TEST_F(HubRemoteControlTest, LostResponseDoesNotHoldBackTheNextRequest) {
  HubRemoteControl hub(HubRemoteControl::Options{1000, 20});
  server_.SetResponding(false);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(hub.PromptResponse());
  // A timed-out request ends the link, so IsConnected is false as soon as PromptResponse returns.
  EXPECT_FALSE(hub.IsConnected());
  server_.SetResponding(true);
  // This request must reconnect, and its own response must answer it.
  EXPECT_TRUE(hub.PromptResponse()) << "the next request's own response did not answer it";
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ERROR: Response from HUB was not received before timeout (1 seconds)\n");
}

TEST_F(HubRemoteControlTest, UnaskedResponseIsDropped) {
  // A 300 ms timeout keeps the expected failure short.
  HubRemoteControl hub(HubRemoteControl::Options{300, 20});
  // The client's link may be listed by the server a little after Connect returns; nothing is sent
  // until it is, and once SendRaw says it was handled the response has been counted (or dropped).
  const bool handled =
      TestSupport::WaitUntil([&] { return server_.SendRaw(R"({"messageType":"RESPONSE"})") > 0; });
  ASSERT_TRUE(handled);
  // The unasked RESPONSE was handled before this request is sent. If the client had kept it, the
  // request would return true at once.
  server_.SetResponding(false);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(hub.PromptResponse()) << "a response nobody asked for answered the request";
  testing::internal::GetCapturedStderr();
}

TEST(HubRemoteControlAbsentTest, ReconnectsOnTheNextRequestOnceTheFrameworkIsThere) {
  // No server exists yet, so construction leaves the client disconnected. The first request then
  // fails at once, and the IPC "Disconnected" text appears nested inside the send-error line.
  HubRemoteControl hub(kFast);
  EXPECT_FALSE(hub.IsConnected());
  testing::internal::CaptureStderr();
  EXPECT_FALSE(hub.PromptResponse());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ERROR: Message from HUB returned an error: ERROR: Failed to send message: Disconnected\n");

  HubTestServer server;
  ASSERT_TRUE(server.Start());
  // Verbose output is turned on only around the second request, and turned off again, so that
  // stdout holds its INFO lines and no other test prints them.
  TrcValidator::verbose = true;
  testing::internal::CaptureStdout();
  EXPECT_TRUE(hub.PromptResponse());
  const std::string out = testing::internal::GetCapturedStdout();
  TrcValidator::verbose = false;
  EXPECT_TRUE(hub.IsConnected());
  // The reconnect notice, the connect result and the start of the request text must appear one
  // after another, in this order.
  EXPECT_NE(out.find("INFO: Client is not currently connected, reconnecting\n"
                     "INFO: Connecting client (Response: 0)\n"
                     "INFO: Sending message to HUB: {\"requestData\":{\"response\":1}"),
            std::string::npos)
      << out;
  // The verbose response line shows the compact response the test server sends, with no trailing
  // newline inside it.
  EXPECT_NE(out.find("INFO: Response from HUB: {\"messageType\":\"RESPONSE\"}\n"), std::string::npos) << out;
}

// A link that dropped while no request waited must not release the next request early.
TEST(HubRemoteControlAbsentTest, EarlierLinkDropDoesNotAnswerTheNextRequest) {
  auto server = std::make_unique<HubTestServer>();
  ASSERT_TRUE(server->Start());
  HubRemoteControl hub(HubRemoteControl::Options{500, 20});
  ASSERT_TRUE(hub.IsConnected());
  // Destroying the server drops the link while no request is waiting. WaitUntil gives the client
  // up to five seconds to notice.
  server.reset();
  TestSupport::WaitUntil([&] { return !hub.IsConnected(); }, std::chrono::seconds(5));
  ASSERT_FALSE(hub.IsConnected());
  // A second server that never responds means the next request reconnects, sends, and has nothing
  // to release it except its timeout.
  HubTestServer silent;
  ASSERT_TRUE(silent.Start());
  silent.SetResponding(false);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(hub.PromptResponse());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ERROR: Response from HUB was not received before timeout (0 seconds)\n");
}

TEST(HubRemoteControlAbsentTest, LinkDropReleasesAWaitingSender) {
  auto server = std::make_unique<HubTestServer>();
  ASSERT_TRUE(server->Start());
  server->SetResponding(false);
  // The 20 s timeout is far longer than the 300 ms before the server is destroyed. A prompt return
  // can therefore only come from the dropped link.
  HubRemoteControl hub(HubRemoteControl::Options{20000, 20});
  ASSERT_TRUE(hub.IsConnected());
  std::thread stopper([&server] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    server.reset();
  });
  const auto start = std::chrono::steady_clock::now();
  // The release by the dropped link counts as success. The 10 s bound shows the request did not
  // wait out its 20 s timeout.
  EXPECT_TRUE(hub.PromptResponse()) << "released by the dropped link, not by a response";
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  stopper.join();
  EXPECT_FALSE(hub.IsConnected());
}

// A framework that takes the request and never returns from "toHub": the call's deadline ends it
// with the timeout line and the link; the next request connects again.
TEST(HubRemoteControlAbsentTest, CallThatNeverReturnsTimesOutAndTheNextRequestReconnects) {
  std::atomic<bool> release{false};
  auto stuck = std::make_unique<IPC::Server>();
  // This handler blocks until release is set, so the call to "toHub" itself never returns while
  // the test waits.
  stuck->RegisterFunction(IPC::MakeDeserializer("toHub", [&release](std::string) {
    while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return std::tuple{int64_t{0}, int64_t{0}};
  }));
  ASSERT_TRUE(stuck->Listen("HUB_IPC"));
  // The client connects to the stuck server because it listens on the same "HUB_IPC" endpoint the
  // test server uses.
  HubRemoteControl hub(HubRemoteControl::Options{1000, 20});
  ASSERT_TRUE(hub.IsConnected());
  testing::internal::CaptureStderr();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(hub.PromptResponse());
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ERROR: Response from HUB was not received before timeout (1 seconds)\n");
  // The call's deadline is the 1000 ms response timeout, so the request ends no sooner than that
  // and well before 5 s.
  EXPECT_GE(elapsed, std::chrono::milliseconds(1000));
  EXPECT_LT(elapsed, std::chrono::seconds(5));
  EXPECT_FALSE(hub.IsConnected());
  // Release is set before the server is destroyed, so the blocked handler can return first.
  release.store(true);
  stuck.reset();

  // A working server on the same endpoint shows the next request reconnects after the link the
  // timeout ended.
  HubTestServer server;
  ASSERT_TRUE(server.Start());
  EXPECT_TRUE(hub.PromptResponse());
  EXPECT_TRUE(hub.IsConnected());
}

}  // namespace
