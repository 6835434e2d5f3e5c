/*
 * Unit tests for RuntimeModel that drive it through its public calls and check the telemetry
 * records it writes to a RecordingSink, along with the return codes and status bits it reports.
 * The fixture builds the model with a clock lambda that reads the fixture's `now`, so tests move
 * time by assigning to `now` before calling OnVsync or SubmitFrame. Most tests first call
 * ConnectBoth, because records reach the sink only after some client has switched event output on.
 * A parameterised suite checks that each per-frame event follows the "FrequentTelEventPid"
 * property.
 */
#include "sim/service/runtime_model.h"

#include <gtest/gtest.h>

#include "libvlm/include/VLM_CAPI.h"
#include "telemetry/event_payloads.h"
#include "tests/sim/recording_sink.h"

namespace Sim {
namespace {

using namespace VLM::Telemetry;
using Protocol::LayerSummary;

constexpr Caller kTool{1, 10};  // a tool that watches the stream, like Certifier
constexpr Caller kApp{2, 20};
constexpr Caller kOther{3, 30};

class RuntimeModelTest : public ::testing::Test {
 protected:
  // Every fixture starts from default options; tests that need other options call Recreate, which
  // replaces the model but keeps the same sink and clock.
  RuntimeModelTest() { Recreate(ModelOptions{}); }

  // The LUID fields are overwritten whatever the caller passed, so every recreated model reports
  // high 0 and low 0x20000, which SessionLifecycleIsPublishedAndReportsTheHeadsetLuid depends on.
  void Recreate(ModelOptions options) {
    options.luidHigh = 0;
    options.luidLow = 0x20000;
    // The lambda captures `this` and returns `now` on each call, so the model sees later changes
    // to the fixture's `now` rather than a copy taken here.
    model = std::make_unique<RuntimeModel>(sink, options, [this] { return now; });
  }
  // The tool connects and switches event output on; the application connects.
  void ConnectBoth() {
    // The tool connects with vlmInit_Invisible, which AnInvisibleToolsSessionDoesNotComeToTheFront
    // relies on to keep its session away from the front.
    ASSERT_TRUE(model->Connect(kTool, 1, 1, 13, vlmInit_Invisible).Ok());
    ASSERT_TRUE(model->SetEventOutput(kTool, true).Ok());
    ASSERT_TRUE(model->Connect(kApp, 1, 1, 13, 0).Ok());
  }
  // EXPECT rather than ASSERT because gtest's ASSERT macros can only be used in functions
  // returning void; on failure this returns 0 as the session id.
  int64_t CreateSession(const Caller& caller) {
    int64_t id = 0;
    RuntimeModel::Luid luid;
    EXPECT_TRUE(model->CreateSession(caller, id, luid).Ok());
    return id;
  }
  // Session 0 with the tool as caller sets the property globally rather than on an application's
  // session.
  void MakeFrequent(uint64_t pid) {
    ASSERT_TRUE(model->SetProperty(kTool, 0, "FrequentTelEventPid", PropertyValue::Int(static_cast<int64_t>(pid))).Ok());
  }
  // The two layers are {1,0} and {3,4}; AFrameCarriesItsLayersPoseAndTiming reads back their
  // second fields as the layer flags 0 and 4.
  CallResult Submit(const Caller& caller, int64_t session, std::optional<float> pose = 0.064f) {
    const std::vector<LayerSummary> layers = {{1, 0}, {3, 4}};
    return model->SubmitFrame(caller, session, 1, layers, pose, now);
  }
  // Like CreateSession, this uses EXPECT so it can return the status bits; on failure it returns
  // 0.
  int64_t Status(const Caller& caller, int64_t session) {
    int64_t bits = 0;
    EXPECT_TRUE(model->GetSessionStatus(caller, session, bits).Ok());
    return bits;
  }

  SimTest::RecordingSink sink;
  // Starts at 1000.0 seconds; tests that check timing set their own absolute values.
  double now = 1000.0;
  std::unique_ptr<RuntimeModel> model;
};

// The tool connects here without the invisible flag and only after the application's session
// exists, which shows that earlier events are not held back and sent later.
TEST_F(RuntimeModelTest, NothingIsPublishedUntilAClientSwitchesEventOutputOn) {
  ASSERT_TRUE(model->Connect(kApp, 1, 1, 13, 0).Ok());
  CreateSession(kApp);
  model->OnVsync(1, now);
  EXPECT_TRUE(sink.Records().empty());
  ASSERT_TRUE(model->Connect(kTool, 1, 1, 13, 0).Ok());
  ASSERT_TRUE(model->SetEventOutput(kTool, true).Ok());
  model->OnVsync(2, now);
  EXPECT_EQ(sink.Count(EventType::VSync), 1u);
  ASSERT_TRUE(model->SetEventOutput(kTool, false).Ok());
  model->OnVsync(3, now);
  EXPECT_EQ(sink.Count(EventType::VSync), 1u);
}

// kOther asks for version 1.1.5, and the check at the end folds it as (1*100+1)*100+5 = 10105.
TEST_F(RuntimeModelTest, AppConnectComesOncePerLinkAndClientInfoCarriesTheRequestedVersion) {
  ConnectBoth();
  ASSERT_TRUE(model->Connect(kOther, 1, 1, 5, 0).Ok());
  ASSERT_TRUE(model->Connect(kOther, 1, 1, 5, 0).Ok());  // initialising again
  ASSERT_TRUE(model->ReportClientInfo(kOther, 190024210, 0, false).Ok());
  ASSERT_TRUE(model->ReportClientInfo(kOther, 190024210, 0, false).Ok());
  size_t otherConnects = 0;
  // Adding the bool result counts only the AppConnect records that belong to kOther, leaving out
  // the tool's and the application's.
  for (const auto& record : sink.OfType(EventType::AppConnect)) otherConnects += ProcessIdOf(record) == kOther.pid;
  EXPECT_EQ(otherConnects, 1u);
  const auto infos = sink.OfType(EventType::ClientConnectInfo);
  ASSERT_EQ(infos.size(), 1u);
  const ClientConnectInfoEvent info(infos[0]);
  EXPECT_EQ(info.ProcessId(), kOther.pid);
  EXPECT_EQ(info.CompilerVersion(), 190024210u);
  EXPECT_EQ((info.RequestedProduct() * 100 + info.RequestedMajor()) * 100 + info.RequestedMinor(), 10105);
}

// kOther never connects here, so its CreateSession is refused; the refusal is also published as a
// RuntimeError because the tool has output switched on.
TEST_F(RuntimeModelTest, CallsBeforeConnectAreRefusedAndReported) {
  ConnectBoth();
  int64_t id = 0;
  RuntimeModel::Luid luid;
  const CallResult result = model->CreateSession(kOther, id, luid);
  EXPECT_EQ(result.code, vlmError_ServiceConnection);
  const auto errors = sink.OfType(EventType::RuntimeError);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(RuntimeErrorEvent(errors[0]).ProcessId(), kOther.pid);
  EXPECT_EQ(RuntimeErrorEvent(errors[0]).ResultCode(), vlmError_ServiceConnection);
}

TEST_F(RuntimeModelTest, SessionLifecycleIsPublishedAndReportsTheHeadsetLuid) {
  ConnectBoth();
  int64_t id = 0;
  RuntimeModel::Luid luid;
  ASSERT_TRUE(model->CreateSession(kApp, id, luid).Ok());
  EXPECT_EQ(luid.low, 0x20000u);
  EXPECT_EQ(luid.high, 0);
  int64_t second = 0;
  // One session per client: a second CreateSession while the first is alive fails with
  // vlmError_InvalidSession.
  EXPECT_EQ(model->CreateSession(kApp, second, luid).code, vlmError_InvalidSession);
  ASSERT_TRUE(model->DestroySession(kApp, id).Ok());
  // Destroying an id that is already gone fails the same way, and no second SessionDestroyed
  // record follows.
  EXPECT_EQ(model->DestroySession(kApp, id).code, vlmError_InvalidSession);
  ASSERT_EQ(sink.Count(EventType::SessionCreated), 1u);
  ASSERT_EQ(sink.Count(EventType::SessionDestroyed), 1u);
}

TEST_F(RuntimeModelTest, AClientCannotUseAnotherClientsSession) {
  ConnectBoth();
  const int64_t id = CreateSession(kApp);
  ASSERT_TRUE(model->Connect(kOther, 1, 1, 13, 0).Ok());
  // The id is valid, but it belongs to kApp, so kOther's frame and destroy are both rejected as an
  // invalid session.
  EXPECT_EQ(Submit(kOther, id).code, vlmError_InvalidSession);
  EXPECT_EQ(model->DestroySession(kOther, id).code, vlmError_InvalidSession);
  EXPECT_EQ(sink.Count(EventType::SessionDestroyed), 0u);
}

TEST_F(RuntimeModelTest, AClientThatGoesAwayLosesItsSessionAndIsReportedGone) {
  ConnectBoth();
  CreateSession(kApp);
  model->ClientGone(kApp.client);
  const auto records = sink.Records();
  ASSERT_GE(records.size(), 2u);
  const auto destroyed = sink.OfType(EventType::SessionDestroyed);
  const auto gone = sink.OfType(EventType::AppDisconnect);
  ASSERT_EQ(destroyed.size(), 1u);
  ASSERT_EQ(gone.size(), 1u);
  EXPECT_EQ(ProcessIdOf(gone[0]), kApp.pid);
  // The session is torn down before the disconnect is published, so its record's time is not later
  // than the disconnect's.
  EXPECT_LE(destroyed[0].time, gone[0].time);
  // With its only session gone, the location goes back to "UM".
  EXPECT_EQ(model->Location(), "UM");
  model->ClientGone(kApp.client);  // a second notice changes nothing
  EXPECT_EQ(sink.Count(EventType::AppDisconnect), 1u);
}

// The per-frame events go out only for the process that "FrequentTelEventPid" names.
struct FrequentCase {
  // Becomes the suffix of the generated test name through the name generator passed to
  // INSTANTIATE_TEST_SUITE_P.
  const char* name;
  EventType type;
  // A plain function pointer, so each case's lambda must capture nothing; the lambdas reach the
  // caller through the namespace constant kApp instead.
  void (*cause)(RuntimeModel& model, int64_t session, double now);
};

class FrequentEventTest : public RuntimeModelTest, public ::testing::WithParamInterface<FrequentCase> {};

// The first cause runs while the property names kOther, and nothing must go out; after switching
// the property to kApp, the same cause must produce exactly one record, carrying kApp's pid.
TEST_P(FrequentEventTest, GoesOutOnlyForTheFrequentProcess) {
  ConnectBoth();
  const int64_t session = CreateSession(kApp);
  MakeFrequent(kOther.pid);
  GetParam().cause(*model, session, now);
  EXPECT_EQ(sink.Count(GetParam().type), 0u);
  MakeFrequent(kApp.pid);
  GetParam().cause(*model, session, now);
  const auto records = sink.OfType(GetParam().type);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(ProcessIdOf(records[0]), kApp.pid);
}

// The three SubmitFrame cases run the same call and differ only in which record type they count.
INSTANTIATE_TEST_SUITE_P(
    PerFrame, FrequentEventTest,
    ::testing::Values(
        FrequentCase{"FrameSubmitted", EventType::FrameSubmitted,
                     [](RuntimeModel& m, int64_t s, double t) {
                       m.SubmitFrame(kApp, s, 1, std::vector<LayerSummary>{{1, 0}}, 0.064f, t);
                     }},
        FrequentCase{"SubmittedLayers", EventType::SubmittedLayers,
                     [](RuntimeModel& m, int64_t s, double t) {
                       m.SubmitFrame(kApp, s, 1, std::vector<LayerSummary>{{1, 0}}, 0.064f, t);
                     }},
        FrequentCase{"LayerRenderPose", EventType::LayerRenderPose,
                     [](RuntimeModel& m, int64_t s, double t) {
                       m.SubmitFrame(kApp, s, 1, std::vector<LayerSummary>{{1, 0}}, 0.064f, t);
                     }},
        FrequentCase{"SessionStatusReturned", EventType::SessionStatusReturned,
                     [](RuntimeModel& m, int64_t s, double) {
                       int64_t bits;
                       m.GetSessionStatus(kApp, s, bits);
                     }},
        FrequentCase{"RenderDescriptionQueried", EventType::RenderDescriptionQueried,
                     [](RuntimeModel& m, int64_t s, double) {
                       float x;
                       m.GetRenderDesc(kApp, s, 0, x);
                     }},
        FrequentCase{"SwapChainCommitted", EventType::SwapChainCommitted,
                     [](RuntimeModel& m, int64_t s, double) { m.CommitSwapChain(kApp, s); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RuntimeModelTest, AFrameCarriesItsLayersPoseAndTiming) {
  ConnectBoth();
  const int64_t session = CreateSession(kApp);
  MakeFrequent(kApp.pid);
  // A pose of 0.07 is passed so that the LayerRenderPose value can be told apart from the helper's
  // default of 0.064.
  ASSERT_TRUE(Submit(kApp, session, 0.07f).Ok());
  const auto layers = sink.OfType(EventType::SubmittedLayers);
  ASSERT_EQ(layers.size(), 1u);
  const SubmittedLayersEvent view(layers[0]);
  EXPECT_EQ(view.LayerCount(), 2);
  EXPECT_EQ(view.LayerFlags(0), uint8_t{0});
  EXPECT_EQ(view.LayerFlags(1), uint8_t{4});
  const auto poses = sink.OfType(EventType::LayerRenderPose);
  ASSERT_EQ(poses.size(), 1u);
  EXPECT_FLOAT_EQ(LayerRenderPoseEvent(poses[0]).PoseValue(), 0.07f);
  // Timing goes out for every process, whatever "FrequentTelEventPid" says.
  MakeFrequent(kOther.pid);
  // The second frame has no pose; the frequent pid now names kOther, so only EndFrameAppTiming may
  // grow. It reaches two records, the second with a render count of 2, while LayerRenderPose stays
  // at one.
  ASSERT_TRUE(Submit(kApp, session, std::nullopt).Ok());
  const auto timing = sink.OfType(EventType::EndFrameAppTiming);
  ASSERT_EQ(timing.size(), 2u);
  EXPECT_EQ(EndFrameAppTimingEvent(timing[1]).RenderCount(), 2);
  EXPECT_EQ(sink.Count(EventType::LayerRenderPose), 1u);
}

// Eye 0 gets minus half of the distance and eye 1 plus half, so the default gives ∓0.032 and a
// FakeIAD of 0.07 gives -0.035 for eye 0.
TEST_F(RuntimeModelTest, RenderDescriptionsFollowTheFakeIad) {
  ConnectBoth();
  const int64_t session = CreateSession(kApp);
  float left = 0, right = 0;
  ASSERT_TRUE(model->GetRenderDesc(kApp, session, 0, left).Ok());
  ASSERT_TRUE(model->GetRenderDesc(kApp, session, 1, right).Ok());
  EXPECT_FLOAT_EQ(left, -0.032f);
  EXPECT_FLOAT_EQ(right, 0.032f);
  ASSERT_TRUE(model->SetProperty(kTool, 0, "FakeIAD", PropertyValue::Float(0.07f)).Ok());
  ASSERT_TRUE(model->GetRenderDesc(kApp, session, 1, right).Ok());
  EXPECT_FLOAT_EQ(right, 0.032f);  // not enabled yet
  ASSERT_TRUE(model->SetProperty(kTool, 0, "FakeIADEnabled", PropertyValue::Bool(true)).Ok());
  ASSERT_TRUE(model->GetRenderDesc(kApp, session, 0, left).Ok());
  EXPECT_FLOAT_EQ(left, -0.035f);
  // Only eyes 0 and 1 exist; index 2 is rejected with vlmError_InvalidParameter.
  EXPECT_EQ(model->GetRenderDesc(kApp, session, 2, left).code, vlmError_InvalidParameter);
}

TEST_F(RuntimeModelTest, PropertyAccessIsReportedOnlyForAnApplicationsSession) {
  ConnectBoth();
  const int64_t session = CreateSession(kApp);
  PropertyValue value;
  bool found = false;
  // Session 0 is a global access and is not reported; the next two calls pass the application's
  // session and are each reported, in call order.
  ASSERT_TRUE(model->GetProperty(kApp, 0, "IPD", Protocol::PropertyKind::Float, value, found).Ok());
  EXPECT_TRUE(found);
  EXPECT_EQ(sink.Count(EventType::PropertyAccess), 0u);
  ASSERT_TRUE(model->GetProperty(kApp, session, "IPD", Protocol::PropertyKind::Float, value, found).Ok());
  ASSERT_TRUE(model->SetProperty(kApp, session, "Custom.Value", PropertyValue::Int(3)).Ok());
  const auto accesses = sink.OfType(EventType::PropertyAccess);
  ASSERT_EQ(accesses.size(), 2u);
  EXPECT_EQ(PropertyAccessEvent(accesses[0]).PropertyName(), "IPD");
  EXPECT_EQ(PropertyAccessEvent(accesses[1]).PropertyName(), "Custom.Value");
  EXPECT_EQ(PropertyAccessEvent(accesses[1]).ProcessId(), kApp.pid);
}

TEST_F(RuntimeModelTest, AnAbsentPropertyReadsAsNotFoundAndAWrongKindSetFails) {
  ConnectBoth();
  PropertyValue value;
  // `found` starts true so the test can show that the call clears it for a missing name.
  bool found = true;
  ASSERT_TRUE(model->GetProperty(kTool, 0, "NoSuchThing", Protocol::PropertyKind::Int, value, found).Ok());
  EXPECT_FALSE(found);
  const CallResult result = model->SetProperty(kTool, 0, "FakeIAD", PropertyValue::Bool(true));
  EXPECT_EQ(result.code, vlmError_InvalidParameter);
  // A set whose kind does not match the stored kind fails, and the exact text below is also
  // carried by the published RuntimeError.
  EXPECT_EQ(result.text, "Property \"FakeIAD\" is a float, not a bool");
  const auto errors = sink.OfType(EventType::RuntimeError);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(RuntimeErrorEvent(errors[0]).Message(), result.text);
}

TEST_F(RuntimeModelTest, ARefusedPropertyCannotBeSetAndKeepsItsValue) {
  ModelOptions options;
  // Names in refusedProperties cannot be changed through SetProperty, although they can still be
  // read.
  options.refusedProperties = {"FrequentTelEventPid"};
  Recreate(options);
  ConnectBoth();
  const CallResult result = model->SetProperty(kTool, 0, "FrequentTelEventPid", PropertyValue::Int(20));
  EXPECT_EQ(result.code, vlmError_InvalidParameter);
  EXPECT_EQ(result.text, "Property \"FrequentTelEventPid\" cannot be set on this runtime");
  PropertyValue value;
  bool found = false;
  ASSERT_TRUE(model->GetProperty(kTool, 0, "FrequentTelEventPid", Protocol::PropertyKind::Int, value, found).Ok());
  EXPECT_TRUE(found);
  // The refused set left the default value of 0 in place.
  EXPECT_EQ(value.integer, 0);
  // Other properties are set as usual.
  EXPECT_TRUE(model->SetProperty(kTool, 0, "FakeIAD", PropertyValue::Float(0.07f)).Ok());
}

TEST_F(RuntimeModelTest, RecenterRequestSetsTheFlagAndClearingReportsIt) {
  ConnectBoth();
  const int64_t session = CreateSession(kApp);
  // kOther has no session, so a recenter request for its pid is refused.
  EXPECT_FALSE(model->RequestRecenter(kOther.pid).ok);
  ASSERT_TRUE(model->RequestRecenter(kApp.pid).ok);
  EXPECT_NE(Status(kApp, session) & Protocol::kStatusShouldRecenter, 0);
  // Both calls publish RecenterFlagCleared, whichever value the third argument has, giving two
  // records.
  ASSERT_TRUE(model->ClearShouldRecenter(kApp, session, false).Ok());
  EXPECT_EQ(Status(kApp, session) & Protocol::kStatusShouldRecenter, 0);
  ASSERT_TRUE(model->ClearShouldRecenter(kApp, session, true).Ok());
  EXPECT_EQ(sink.Count(EventType::RecenterFlagCleared), 2u);
}

TEST_F(RuntimeModelTest, VisibilityFollowsTheFrameworkAndFocusChangesArePublished) {
  ConnectBoth();
  const int64_t session = CreateSession(kApp);
  // A process's first session opens on the health-and-safety location "HSW", which already makes
  // it the top render process but not yet visible.
  EXPECT_EQ(model->Location(), "HSW");
  EXPECT_EQ(model->TopRenderPid(), kApp.pid);
  EXPECT_EQ(Status(kApp, session) & Protocol::kStatusVisible, 0);
  // Answering the prompt moves the location to "APP", which sets kStatusVisible.
  ASSERT_TRUE(model->PromptResponse(1).ok);
  EXPECT_NE(Status(kApp, session) & Protocol::kStatusVisible, 0);
  ASSERT_TRUE(model->RequestLocation("UM").ok);
  EXPECT_EQ(Status(kApp, session) & Protocol::kStatusVisible, 0);
  ASSERT_TRUE(model->RequestLocation("APP").ok);
  const auto focus = sink.OfType(EventType::AppCompositorFocus);
  ASSERT_EQ(focus.size(), 3u);
  EXPECT_EQ(ProcessIdOf(focus[0]), kApp.pid);
  // Moving to "UM" publishes a focus change with pid 0, meaning no application has focus.
  EXPECT_EQ(ProcessIdOf(focus[1]), 0u);
  EXPECT_EQ(ProcessIdOf(focus[2]), kApp.pid);
}

TEST_F(RuntimeModelTest, AnInvisibleToolsSessionDoesNotComeToTheFront) {
  ConnectBoth();
  CreateSession(kTool);
  EXPECT_EQ(model->Location(), "UM");
  EXPECT_EQ(model->TopRenderPid(), 0u);
}

// Destroying the first session and creating another for the same process goes straight to "APP",
// skipping "HSW".
TEST_F(RuntimeModelTest, TheHealthAndSafetyScreenComesOnlyForAProcesssFirstSession) {
  ConnectBoth();
  const int64_t first = CreateSession(kApp);
  EXPECT_EQ(model->Location(), "HSW");
  ASSERT_TRUE(model->DestroySession(kApp, first).Ok());
  CreateSession(kApp);
  EXPECT_EQ(model->Location(), "APP");
}

TEST_F(RuntimeModelTest, ConfirmedCloseSetsShouldQuit) {
  ConnectBoth();
  const int64_t session = CreateSession(kApp);
  ASSERT_TRUE(model->PromptResponse(1).ok);
  // "APP_CLOSE" only asks; the quit bit stays clear until a second PromptResponse(1) confirms.
  ASSERT_TRUE(model->RequestLocation("APP_CLOSE").ok);
  EXPECT_EQ(Status(kApp, session) & Protocol::kStatusShouldQuit, 0);
  ASSERT_TRUE(model->PromptResponse(1).ok);
  EXPECT_NE(Status(kApp, session) & Protocol::kStatusShouldQuit, 0);
}

TEST_F(RuntimeModelTest, ProximityIsTheHmdMountedFlag) {
  ConnectBoth();
  const int64_t session = CreateSession(kApp);
  EXPECT_EQ(Status(kApp, session) & Protocol::kStatusHmdMounted, 0);
  model->SetProximity(true);
  EXPECT_NE(Status(kApp, session) & Protocol::kStatusHmdMounted, 0);
}

TEST_F(RuntimeModelTest, UnpluggedDisplayFailsFramesWithDisplayLostUntilItIsReadyAgain) {
  ConnectBoth();
  const int64_t session = CreateSession(kApp);
  // SetHdmi returns true only when the state changes, so a repeated unplug returns false and
  // publishes no second DisplayConnectionStatus record.
  ASSERT_TRUE(model->SetHdmi(false));
  EXPECT_FALSE(model->SetHdmi(false));
  const auto unplugged = sink.OfType(EventType::DisplayConnectionStatus);
  ASSERT_EQ(unplugged.size(), 1u);
  EXPECT_EQ(DisplayConnectionStatusEvent(unplugged[0]).Status(), 2);
  const int64_t bits = Status(kApp, session);
  EXPECT_NE(bits & Protocol::kStatusDisplayLost, 0);
  EXPECT_EQ(bits & Protocol::kStatusHmdPresent, 0);
  // While the display is lost, both frame submission and swap-chain commit fail, and each failure
  // is published, giving two RuntimeError records.
  EXPECT_EQ(Submit(kApp, session).code, vlmError_DisplayLost);
  EXPECT_EQ(model->CommitSwapChain(kApp, session).code, vlmError_DisplayLost);
  const auto errors = sink.OfType(EventType::RuntimeError);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(RuntimeErrorEvent(errors[0]).ResultCode(), -6000);
  EXPECT_EQ(RuntimeErrorEvent(errors[0]).ProcessId(), kApp.pid);

  ASSERT_TRUE(model->SetHdmi(true));
  model->OnVsync(1, now);  // not ready yet: the delay has not passed
  EXPECT_EQ(sink.Count(EventType::DisplayConnectionStatus), 1u);
  EXPECT_EQ(Submit(kApp, session).code, vlmError_DisplayLost);
  // After 0.31 seconds on the injected clock, the next vsync publishes the second status record,
  // and frames are accepted again.
  now += 0.31;
  model->OnVsync(2, now);
  const auto statuses = sink.OfType(EventType::DisplayConnectionStatus);
  ASSERT_EQ(statuses.size(), 2u);
  EXPECT_EQ(DisplayConnectionStatusEvent(statuses[1]).Status(), 4);
  EXPECT_TRUE(Submit(kApp, session).Ok());
  EXPECT_EQ(Status(kApp, session) & Protocol::kStatusDisplayLost, 0);
}

TEST_F(RuntimeModelTest, TheCompositorReportsALostFrameOnlyWhenTheFocusedApplicationMissesOne) {
  ModelOptions options;
  // skipHealthAndSafety lets the session skip "HSW", so the application is in focus from the start
  // without a PromptResponse.
  options.skipHealthAndSafety = true;
  Recreate(options);
  ConnectBoth();
  const int64_t session = CreateSession(kApp);
  // With a period of 1/90 s (about 0.0111 s), the frame at 2000.002 falls between vsync 1 at
  // 2000.0 and vsync 2 at about 2000.0111, while nothing arrives before vsync 3 at about
  // 2000.0222.
  const double period = 1.0 / 90.0;
  double vsync = 2000.0;
  now = vsync;
  model->OnVsync(1, vsync);  // no frame ever: the application is still loading
  EXPECT_EQ(sink.Count(EventType::LostFrame), 0u);
  now = vsync + 0.002;
  ASSERT_TRUE(Submit(kApp, session).Ok());
  vsync += period;
  now = vsync;
  model->OnVsync(2, vsync);  // a frame within the last period
  EXPECT_EQ(sink.Count(EventType::LostFrame), 0u);
  vsync += period;
  now = vsync;
  model->OnVsync(3, vsync);  // none since the previous vsync
  const auto lost = sink.OfType(EventType::LostFrame);
  ASSERT_EQ(lost.size(), 1u);
  EXPECT_FALSE(LostFrameEvent(lost[0]).Compositor());
  EXPECT_EQ(LostFrameEvent(lost[0]).ProcessId(), kApp.pid);
  const auto begins = sink.OfType(EventType::BeginCompositorFrame);
  ASSERT_EQ(begins.size(), 3u);
  // The frame at vsync 2 was on time, so that compositor frame has Atw false; at vsync 3 no new
  // frame had arrived, so it has Atw true.
  EXPECT_FALSE(BeginCompositorFrameEvent(begins[1]).Atw());
  EXPECT_TRUE(BeginCompositorFrameEvent(begins[2]).Atw());
  // Out of focus, a missed frame is nobody's loss.
  ASSERT_TRUE(model->RequestLocation("UM").ok);
  vsync += period;
  now = vsync;
  model->OnVsync(4, vsync);
  EXPECT_EQ(sink.Count(EventType::LostFrame), 1u);
}

TEST_F(RuntimeModelTest, TheCompositorSwitchSilencesItsRecords) {
  ModelOptions options;
  options.compositorEvents = false;
  Recreate(options);
  ConnectBoth();
  // Clearing after ConnectBoth leaves only the records caused by OnVsync, so an empty sink shows
  // the vsync itself published nothing.
  sink.Clear();
  model->OnVsync(1, now);
  EXPECT_TRUE(sink.Records().empty());
}

TEST_F(RuntimeModelTest, ReportedErrorsArePublishedWithTheCallersPid) {
  ConnectBoth();
  ASSERT_TRUE(model->ReportError(kApp, vlmError_Unsupported, "vlm_GetPerfStats is not supported").Ok());
  // A positive code is not an error, so ReportError refuses it; the refusal is itself published as
  // a RuntimeError with vlmError_InvalidParameter.
  EXPECT_FALSE(model->ReportError(kApp, 5, "positive").Ok());
  const auto errors = sink.OfType(EventType::RuntimeError);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(RuntimeErrorEvent(errors[0]).ResultCode(), vlmError_Unsupported);
  EXPECT_EQ(RuntimeErrorEvent(errors[0]).ProcessId(), kApp.pid);
  EXPECT_EQ(RuntimeErrorEvent(errors[1]).ResultCode(), vlmError_InvalidParameter);
}

TEST_F(RuntimeModelTest, EngineIdentificationIsPublished) {
  ConnectBoth();
  ASSERT_TRUE(model->IdentifyClient(kApp, "Forge", "5.1", "VelmorPlugin", "1.0").Ok());
  const auto records = sink.OfType(EventType::EngineIdentification);
  ASSERT_EQ(records.size(), 1u);
  const EngineIdentificationEvent view(records[0]);
  EXPECT_EQ(view.EngineName(), "Forge");
  EXPECT_EQ(view.EnginePluginVersion(), "1.0");
}

TEST_F(RuntimeModelTest, LocationListenerHearsEveryChange) {
  std::vector<std::string> heard;
  // The listener is set before any client connects, so it hears every location change from the
  // first one on.
  model->SetLocationListener([&heard](const std::string& location) { heard.push_back(location); });
  ConnectBoth();
  const int64_t session = CreateSession(kApp);
  model->PromptResponse(1);
  model->RequestLocation("UM");
  // The repeated "UM" is not a change, and destroying the session after it leaves the location at
  // "UM", so the list ends there.
  model->RequestLocation("UM");  // no change, nothing heard
  model->DestroySession(kApp, session);
  EXPECT_EQ(heard, (std::vector<std::string>{"HSW", "APP", "UM"}));
}

}  // namespace
}  // namespace Sim
