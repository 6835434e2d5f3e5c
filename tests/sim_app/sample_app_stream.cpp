/*
 * Runs the sample program as a child of the test against a simulated service and judges it only by
 * the events the recorder captured for that child's pid. Launch sets the fault list in the
 * environment, starts the program and asks for its frequent events. WaitUntilRendering, Close,
 * WaitForExit, SetHdmi and SetFakeIad then drive it, and EventsOf, CountSince and ExpectBehaviours
 * read the recorded stream. The appPid stored by Launch is the filter that all the readers use, so
 * they find nothing from the application until Launch has succeeded. The destructor kills a child
 * that is still running before it releases the hub control.
 */
#include "tests/sim_app/sample_app_stream.h"

#include <thread>

#include "libvlm/src/vlm_capishim.h"
#include "sim/app/app_config.h"
#include "sim/app/runtime_session.h"
#include "tests/support/debug_client.h"
#include "tests/support/scoped_env.h"

namespace SampleAppStream {
namespace {

using namespace VLM::Telemetry;
using namespace std::chrono_literals;

constexpr const char* kProgram = SAMPLE_APP_PATH;

// Copies an event's string_view so that it can be compared with std::string and streamed into
// failure messages.
std::string Field(std::string_view text) { return std::string(text); }

// The value of "Key: value" in the identity the sample gives the runtime.
std::string IdentityValue(const std::string& key) {
  const std::string identity = SampleApp::kEngineIdentity;
  // An absent key yields an empty string.
  const size_t at = identity.find(key + ": ");
  if (at == std::string::npos) return {};
  // The value starts after the key and ": ". For "EngineName: X\n" the key is at 0, so start = 0 +
  // 10 + 2 = 12. With no newline after the value, find returns npos, and substr clamps to the rest
  // of the text.
  const size_t start = at + key.size() + 2;
  return identity.substr(start, identity.find('\n', start) - start);
}

}  // namespace

SampleAppStreamTest::SampleAppStreamTest() {
  // These are set in the test process's environment, which the child started by Launch inherits.
  // The copy folder is this test's temporary folder, and the verbose variable is removed.
  environment.Set(SampleApp::kCopyFolderVariable, copies.Path());
  environment.Set(SampleApp::kVerboseVariable, std::nullopt);
}

SampleAppStreamTest::~SampleAppStreamTest() {
  // A child still running after a failed or early-ended test is killed and reaped, so it does not
  // outlive the test.
  if (app.Valid()) {
    app.Kill();
    app.Reap();
  }
  hub.reset();
}

void SampleAppStreamTest::StartService() {
  // ASSERT_NO_FATAL_FAILURE returns from StartService if the runtime did not start, so no hub
  // control is created against a missing service.
  ASSERT_NO_FATAL_FAILURE(
      StartRuntime({"--skip-hsw", "--no-compositor-events", "--display-ready-delay-ms=100"}, Events::Recorded));
  hub = std::make_unique<TrcValidator::HubRemoteControl>(TrcValidator::HubOptions{5000, 100});
}

uint64_t SampleAppStreamTest::Launch(const std::string& faults) {
  // The fault list is set only for the child's start and restored when Launch returns.
  TestSupport::ScopedEnv faultList(SampleApp::kFaultsVariable, faults);
  int error = 0;
  app = Platform::ChildProcess::Start(kProgram, error);
  // After a failed start, app stays invalid; Close and WaitForExit then return -1, and the event
  // readers keep filtering on pid 0.
  if (!app.Valid()) {
    ADD_FAILURE() << "cannot start " << kProgram << ": " << error;
    return 0;
  }
  appPid = static_cast<uint64_t>(app.Pid());
  // Asked before the application can have its session, so none of its frames goes unseen.
  EXPECT_TRUE(vlm_SetInt(nullptr, "FrequentTelEventPid", static_cast<int>(appPid)));
  return appPid;
}

void SampleAppStreamTest::WaitUntilRendering(uint64_t pid, size_t frames) {
  // Both waits are fatal, so a caller stops here when the session or the default 45 frames do not
  // come within 10 s each.
  ASSERT_TRUE(recorder->WaitFor(EventType::SessionCreated, pid, 10s)) << "no session";
  ASSERT_TRUE(recorder->WaitForCount(EventType::FrameSubmitted, pid, frames, 10s)) << "too few frames";
}

int SampleAppStreamTest::Close(int timeoutMs) {
  if (!app.Valid()) return -1;
  // Closing is only requested; the exit code comes from WaitForExit with the same timeout rules.
  Platform::RequestClose(app.Pid());
  return WaitForExit(timeoutMs);
}

int SampleAppStreamTest::WaitForExit(int timeoutMs) {
  if (!app.Valid()) return -1;
  // A child that does not end in time is killed and reaped, and -1 replaces its exit code.
  if (!app.WaitForExit(timeoutMs)) {
    app.Kill();
    app.Reap();
    return -1;
  }
  // The exit code is read before Reap.
  const int code = static_cast<int>(app.ExitCode());
  app.Reap();
  return code;
}

void SampleAppStreamTest::SetHdmi(bool plugged) {
  TestSupport::DebugClient debug;
  ASSERT_TRUE(debug.Connect());
  // Debug mode must be on before the display command is run; a nonzero status fails the test with
  // the reply.
  ASSERT_EQ(debug.SetDbgMode(), 0);
  int64_t status = -1;
  const std::string reply = debug.Run(plugged ? "display.hdmi 1" : "display.hdmi 0", status);
  ASSERT_EQ(status, 0) << reply;
  const int32_t expected =
      plugged ? DisplayConnectionStatusEvent::kAttachedAndReady : DisplayConnectionStatusEvent::kUnplugged;
  // The wait is not filtered by pid: the display event is the service's, not the application's. It
  // passes once the status matches the requested plug state, or fails after 5 s.
  ASSERT_TRUE(recorder->WaitFor(
      [expected](const TelemetryEvent& e) {
        return e.Is(EventType::DisplayConnectionStatus) && DisplayConnectionStatusEvent(e).Status() == expected;
      },
      5s));
}

void SampleAppStreamTest::SetFakeIad(float iad) {
  // Fake IAD is enabled before its value is set; both are process-wide properties on the null
  // session.
  ASSERT_TRUE(vlm_SetBool(nullptr, "FakeIADEnabled", vlmTrue));
  ASSERT_TRUE(vlm_SetFloat(nullptr, "FakeIAD", iad));
}

std::vector<TelemetryEvent> SampleAppStreamTest::EventsOf(EventType type) const {
  std::vector<TelemetryEvent> events;
  for (const TelemetryEvent& event : recorder->Events()) {
    // Only events of this type from appPid are kept, in recorded order.
    if (TestSupport::IsEvent(event, type, appPid)) events.push_back(event);
  }
  return events;
}

size_t SampleAppStreamTest::CountSince(size_t mark, EventType type) const {
  const std::vector<TelemetryEvent> events = recorder->Events();
  size_t count = 0;
  // Indices below mark are skipped. For example, with mark 100 and 130 events recorded, only
  // events 100 to 129 are counted.
  for (size_t i = mark; i < events.size(); ++i) count += TestSupport::IsEvent(events[i], type, appPid) ? 1 : 0;
  return count;
}

void SampleAppStreamTest::ExpectOnlyTheFrameUnderWayFailed() const {
  const std::vector<TelemetryEvent> errors = EventsOf(EventType::RuntimeError);
  // A commit and a submit of the one frame under way allow at most two errors, and each must carry
  // vlmError_DisplayLost.
  EXPECT_LE(errors.size(), 2u) << "the application ran into the lost display";
  for (const TelemetryEvent& event : errors) {
    EXPECT_EQ(RuntimeErrorEvent(event).ResultCode(), vlmError_DisplayLost) << Field(RuntimeErrorEvent(event).Message());
  }
}

void SampleAppStreamTest::ExpectBehaviours(uint32_t expected) const {
  if (expected & kAsksForSdk113) {
    const std::vector<TelemetryEvent> info = EventsOf(EventType::ClientConnectInfo);
    // Exactly one ClientConnectInfo, asking for product 1, version 1.13.
    ASSERT_EQ(info.size(), 1u);
    const ClientConnectInfoEvent version(info.front());
    EXPECT_EQ(version.RequestedProduct(), 1);
    EXPECT_EQ(version.RequestedMajor(), 1);
    EXPECT_EQ(version.RequestedMinor(), 13);
  }
  if (expected & kIdentifiesEngine) {
    const std::vector<TelemetryEvent> engine = EventsOf(EventType::EngineIdentification);
    ASSERT_EQ(engine.size(), 1u);
    const EngineIdentificationEvent identity(engine.front());
    // Each engine field must equal the value of the same key in the identity text the sample gives
    // the runtime.
    EXPECT_EQ(Field(identity.EngineName()), IdentityValue("EngineName"));
    EXPECT_EQ(Field(identity.EngineVersion()), IdentityValue("EngineVersion"));
    EXPECT_EQ(Field(identity.EnginePluginName()), IdentityValue("EnginePluginName"));
    EXPECT_EQ(Field(identity.EnginePluginVersion()), IdentityValue("EnginePluginVersion"));
  }
  // Frames are counted once, whether or not kSubmitsFrames is asked for.
  const size_t frames = CountOf(EventType::FrameSubmitted);
  if (expected & kSubmitsFrames) {
    EXPECT_GT(frames, 0u) << "no frames";
  }
  if (expected & kCommits) {
    EXPECT_GT(CountOf(EventType::SwapChainCommitted), 0u) << "no commits";
  }
  if (expected & kQueriesBothEyes) {
    // Every frame asks for both eyes, each status read is a frame. Both counts come from one
    // snapshot: the application goes on rendering meanwhile, a few frames in a slow build.
    size_t perEye[2] = {0, 0};
    size_t statusReads = 0;
    for (const TelemetryEvent& event : recorder->Events()) {
      if (TestSupport::IsEvent(event, EventType::RenderDescriptionQueried, appPid)) {
        const int32_t eye = RenderDescriptionQueriedEvent(event).Eye();
        // Eyes other than 0 and 1 are ignored. The two eye counts may differ by one when the
        // snapshot cuts between the two queries of one frame.
        if (eye == 0 || eye == 1) ++perEye[eye];
      } else if (TestSupport::IsEvent(event, EventType::SessionStatusReturned, appPid)) {
        ++statusReads;
      }
    }
    EXPECT_GT(perEye[0], 0u);
    EXPECT_LE(perEye[0] > perEye[1] ? perEye[0] - perEye[1] : perEye[1] - perEye[0], 1u);
    // Each frame reads the status once and queries eye 0 once, so status reads may exceed eye 0
    // queries by at most 2; 50 eye-0 queries allow up to 52 reads.
    EXPECT_GE(perEye[0] + 2, statusReads) << "render descriptions not asked for every frame";
  }
  if (expected & kNoHeadLockedLayers) {
    size_t other = 0;
    for (const TelemetryEvent& event : EventsOf(EventType::SubmittedLayers)) {
      const SubmittedLayersEvent layers(event);
      // A SubmittedLayers event that has no flags for layer 0 gets 0xFF, so it is counted as a
      // wrong frame rather than passing.
      other += layers.LayerCount() != 1 || layers.LayerFlags(0).value_or(0xFF) != 0 ? 1 : 0;
    }
    EXPECT_EQ(other, 0u) << "frames with a head-locked layer or another layer count";
  }
  if (expected & kNoErrors) {
    const std::vector<TelemetryEvent> errors = EventsOf(EventType::RuntimeError);
    // The failure message shows the first error's result code and message, if any error was
    // recorded.
    EXPECT_EQ(errors.size(), 0u) << "first: " << (errors.empty() ? 0 : RuntimeErrorEvent(errors.front()).ResultCode())
                                 << " " << (errors.empty() ? "" : Field(RuntimeErrorEvent(errors.front()).Message()));
  }
  if (expected & kAllowedPropertiesOnly) {
    const std::vector<TelemetryEvent> accesses = EventsOf(EventType::PropertyAccess);
    // Exactly one PropertyAccess event is allowed, and it must name EyeHeight.
    EXPECT_EQ(accesses.size(), 1u);
    for (const TelemetryEvent& event : accesses) {
      EXPECT_EQ(Field(PropertyAccessEvent(event).PropertyName()), "EyeHeight");
    }
  }
}

}  // namespace SampleAppStream
