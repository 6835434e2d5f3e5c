// The home framework on "HUB_IPC" against a running vlm-service, with applications on the loader:
// this test program, and the test client as a second process.

#include <gtest/gtest.h>

#include <future>

#include "libvlm/src/vlm_capishim.h"
#include "platform/ipc/peer_watch.h"
#include "telemetry/event_payloads.h"
#include "tests/sim/test_client_run.h"
#include "tests/support/hub_client.h"
#include "tests/support/sim_runtime_test.h"
#include "tests/support/wait_until.h"

namespace {

using namespace SimTest;
using namespace TestSupport;
using namespace VLM::Telemetry;
using namespace std::chrono_literals;

// Wraps a location name as the {"location": ...} object that request_location reads from its
// request data.
Json::Value Location(const std::string& location) {
  Json::Value data(Json::objectValue);
  data["location"] = location;
  return data;
}

// Builds a JSON object with one member, e.g. Member("response", 1) gives {"response":1}; the value
// is moved in, not copied.
Json::Value Member(const char* name, Json::Value value) {
  Json::Value data(Json::objectValue);
  data[name] = std::move(value);
  return data;
}

// Each test starts its own service through Start and talks to the framework over `hub`; the
// library calls run in this process, so `pid` is the process the framework should report for the
// application.
class HubEndpointTest : public SimRuntimeTest {
 protected:
  // "--no-compositor-events" is added to every run. A failed ASSERT here returns from Start only,
  // so the calling test body goes on after a failed start.
  void Start(std::vector<std::string> switches) {
    switches.push_back("--no-compositor-events");
    ASSERT_TRUE(service.Start(switches));
    ASSERT_TRUE(hub.Connect());
  }
  // On an ERROR response the payload has no location, and JsonCpp reads the missing member as an
  // empty string, so callers compare against a name and never see an exception.
  std::string ActualLocation() {
    const Json::Value response = hub.Request("/life_cycle/get_actual_location", "");
    return response["payload"]["location"].asString();
  }
  // Reads 0 while no application is on top, as the first test shows before any session exists.
  uint64_t TopPid() {
    const Json::Value response = hub.Request("/life_cycle/get_top_app_render_pid", "");
    return response["payload"]["pid"].asUInt64();
  }
  // Polls the framework until it shows `location`.
  bool WaitForLocation(const std::string& location, std::chrono::milliseconds timeout = 10s) {
    // Each poll is a full hub round trip, made every 50 ms until the location matches or the
    // timeout (10 s by default) runs out.
    return WaitUntil([&] { return ActualLocation() == location; }, timeout, 50ms);
  }
  // Initialises the runtime through the loader and fills `session`, which Status and the other
  // tests read.
  void InitializeAndCreate() {
    ASSERT_EQ(vlm_Initialize(nullptr), 0);
    ASSERT_EQ(vlm_Create(&session, nullptr), 0);
  }
  // A failed status call is recorded but is not fatal; the zeroed struct is returned, so every
  // flag then reads false.
  vlmSessionStatus Status() {
    vlmSessionStatus status{};
    EXPECT_EQ(vlm_GetSessionStatus(session, &status), 0);
    return status;
  }

  HubClient hub;
  const uint64_t pid = Platform::CurrentProcessId();
  vlmSession session = nullptr;
};

// Walks UM, then HSW once a session exists, then APP once the prompt is answered with 1. The
// application only becomes visible at the last step.
TEST_F(HubEndpointTest, ANewApplicationComesToTheFrontBehindTheHealthAndSafetyScreen) {
  Start({});
  EXPECT_EQ(ActualLocation(), "UM");
  EXPECT_EQ(TopPid(), 0u);
  InitializeAndCreate();
  EXPECT_EQ(ActualLocation(), "HSW");
  EXPECT_EQ(TopPid(), pid);
  EXPECT_FALSE(Status().IsVisible);
  // "NONE" is the payload type of a successful request that carries no payload back.
  EXPECT_EQ(hub.Request("/life_cycle/prompt_response", Member("response", 1))["payloadType"], "NONE");
  EXPECT_EQ(ActualLocation(), "APP");
  EXPECT_TRUE(Status().IsVisible);
}

// With --skip-hsw, Create leads straight to APP and the application is visible at once, with no
// prompt.
TEST_F(HubEndpointTest, TheSkipSwitchShowsTheApplicationAtOnce) {
  Start({"--skip-hsw"});
  InitializeAndCreate();
  EXPECT_EQ(ActualLocation(), "APP");
  EXPECT_TRUE(Status().IsVisible);
}

TEST_F(HubEndpointTest, AFrameworkLocationTakesTheFocusAndAppGivesItBack) {
  Start({"--skip-hsw"});
  ASSERT_EQ(vlm_Initialize(nullptr), 0);
  ASSERT_EQ(BindInternalEntryPoints(), 0);
  ASSERT_EQ(vlmi_EnableRealtimeEventOutput(1), 0);
  EventRecorder recorder;
  ASSERT_TRUE(recorder.Connect());
  // The service takes the subscriber on a moment after it connects; identify until it shows.
  bool synced = false;
  for (int attempt = 0; attempt < 100 && !synced; ++attempt) {
    ASSERT_EQ(vlm_IdentifyClient("EngineName: stream-sync"), 0);
    synced = recorder.WaitFor(EventType::EngineIdentification, pid, 50ms).has_value();
  }
  ASSERT_TRUE(synced);
  // The session is created only after the sync, so its focus record is the first of the three
  // counted below.
  ASSERT_EQ(vlm_Create(&session, nullptr), 0);
  EXPECT_TRUE(Status().IsVisible);
  // UM takes the focus: the application stops being visible and no application is on top.
  hub.Request("/life_cycle/request_location", Location("UM"));
  EXPECT_FALSE(Status().IsVisible);
  EXPECT_EQ(TopPid(), 0u);
  hub.Request("/life_cycle/request_location", Location("APP"));
  EXPECT_TRUE(Status().IsVisible);
  // Waits for three focus records: one when the session is created, one when UM takes the focus,
  // and one when APP gives it back.
  ASSERT_TRUE(recorder.WaitForCount(EventType::AppCompositorFocus, 0, 3));
  std::vector<uint64_t> focus;
  for (const TelemetryEvent& e : recorder.Events()) {
    if (e.Is(EventType::AppCompositorFocus)) focus.push_back(ProcessIdOf(e));
  }
  // The order counts: the application, then 0 for the framework location, then the application
  // again.
  EXPECT_EQ(focus, (std::vector<uint64_t>{pid, 0, pid}));
}

TEST_F(HubEndpointTest, ARecenterRequestReachesTheApplicationsSession) {
  Start({});
  InitializeAndCreate();
  EXPECT_FALSE(Status().ShouldRecenter);
  // The request names this process's pid, so it reaches this session's status. The flag stays set
  // until the application clears it through the library.
  EXPECT_EQ(hub.Request("/life_cycle/request_app_should_recenter", Member("pid", Json::UInt64(pid)))["payloadType"],
            "NONE");
  EXPECT_TRUE(Status().ShouldRecenter);
  vlm_ClearShouldRecenterFlag(session);
  EXPECT_FALSE(Status().ShouldRecenter);
  // No session belongs to pid 1, so the same request is answered with ERROR.
  EXPECT_EQ(hub.Request("/life_cycle/request_app_should_recenter", Member("pid", 1))["payloadType"], "ERROR");
}

TEST_F(HubEndpointTest, TheProximitySensorIsTheMountedFlag) {
  Start({});
  InitializeAndCreate();
  EXPECT_FALSE(Status().HmdMounted);
  // wearing_hmd true and false set and clear HmdMounted in the session status directly.
  hub.Request("/life_cycle/proximity_sensor", Member("wearing_hmd", true));
  EXPECT_TRUE(Status().HmdMounted);
  hub.Request("/life_cycle/proximity_sensor", Member("wearing_hmd", false));
  EXPECT_FALSE(Status().HmdMounted);
}

TEST_F(HubEndpointTest, AConfirmedCloseMakesAnotherProcessQuitItsSession) {
  Start({});
  // The client runs as a second process on another thread, so this thread can drive the framework
  // while the client waits.
  auto client = std::async(std::launch::async, [] {
    return RunTestClient({"init", "create", "wait-quit=20000", "shutdown"});
  });
  // The client starts asynchronously, so HSW is polled for rather than read once; TopPid is then
  // the client's process.
  ASSERT_TRUE(WaitForLocation("HSW"));
  const uint64_t clientPid = TopPid();
  ASSERT_NE(clientPid, 0u);
  hub.Request("/life_cycle/prompt_response", Member("response", 1));
  EXPECT_EQ(ActualLocation(), "APP");
  // APP_CLOSE shows a prompt; answering it with 1 makes the client's session quit, which ends the
  // client's wait-quit step.
  hub.Request("/life_cycle/request_location", Location("APP_CLOSE"));
  EXPECT_EQ(ActualLocation(), "APP_CLOSE");
  hub.Request("/life_cycle/prompt_response", Member("response", 1));
  // Blocks until the client process has ended, so its exit status, pid and output are complete.
  const ClientRun run = client.get();
  EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
  EXPECT_EQ(run.pid, clientPid);
  EXPECT_NE(run.out.find("wait-quit=20000=0"), std::string::npos) << run.out;
  // After the client's session is gone, the framework goes back to UM; that is polled for because
  // it follows the client's exit.
  EXPECT_TRUE(WaitForLocation("UM"));
}

TEST_F(HubEndpointTest, EveryRequestIsAnsweredEvenAMalformedOne) {
  Start({});
  // An unknown request name still gets a RESPONSE with an ERROR payload, not silence.
  const Json::Value response = hub.Request("/life_cycle/warp", "");
  EXPECT_EQ(response["messageType"], "RESPONSE");
  EXPECT_EQ(response["payloadType"], "ERROR");
  // Empty request data is also refused with an ERROR rather than left unanswered.
  EXPECT_EQ(hub.Request("/life_cycle/request_location", "")["payloadType"], "ERROR");
}

TEST_F(HubEndpointTest, PushedLocationUpdatesArriveBeforeTheResponseAndStayOldestFirst) {
  // With --push-location-updates, each change of location is also sent as an EVENT on the same
  // connection.
  Start({"--push-location-updates"});
  hub.Request("/life_cycle/request_location", Location("SETTINGS"));
  hub.Request("/life_cycle/get_actual_location", "");
  const std::vector<Json::Value> messages = hub.Messages();
  // Messages holds everything the hub received, in arrival order: the update EVENT, the
  // request_location RESPONSE, then the get_actual_location RESPONSE.
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0]["messageType"], "EVENT");
  EXPECT_EQ(messages[0]["payloadType"], "LIFE_CYCLE_LOCATION_UPDATE");
  EXPECT_EQ(messages[0]["payload"]["location"], "SETTINGS");
  EXPECT_EQ(messages[1]["messageType"], "RESPONSE");
  EXPECT_EQ(messages[2]["payload"]["location"], "SETTINGS");
}

TEST_F(HubEndpointTest, WithoutTheSwitchOnlyResponsesCome) {
  Start({});
  hub.Request("/life_cycle/request_location", Location("SETTINGS"));
  // Gives any pushed event time to arrive, so that seeing only one message means none was sent.
  std::this_thread::sleep_for(200ms);
  const std::vector<Json::Value> messages = hub.Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0]["messageType"], "RESPONSE");
}

}  // namespace
