#pragma once

// The sample application against the running simulated service, judged on the realtime event
// stream as Certifier judges it. This test program takes Certifier's place: it initialises the
// runtime through the loader, switches the event output on, asks for the application's frequent
// events, talks to the home framework and unplugs the headset through the debug commands.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "certifier/hub/hub_remote_control.h"
#include "libvlm/include/VLM_CAPI.h"
#include "platform/process.h"
#include "telemetry/event_payloads.h"
#include "tests/support/event_recorder.h"
#include "tests/support/sim_runtime_test.h"
#include "tests/support/temp_dir.h"

namespace SampleAppStream {

using VLM::Telemetry::EventType;
using VLM::Telemetry::TelemetryEvent;

// What a well-behaved run shows; a fault may spoil only the ones it names.
enum Behaviour : uint32_t {
  kAsksForSdk113 = 1u << 0,          // ClientConnectInfo: 1.1.13
  kIdentifiesEngine = 1u << 1,       // EngineIdentification with the sample's names
  kSubmitsFrames = 1u << 2,          // FrameSubmitted
  kCommits = 1u << 3,                // SwapChainCommitted
  kQueriesBothEyes = 1u << 4,        // RenderDescriptionQueried for each eye, about every frame
  kNoHeadLockedLayers = 1u << 5,     // every SubmittedLayers: one layer, not head-locked
  kNoErrors = 1u << 6,               // no RuntimeError of the application
  kAllowedPropertiesOnly = 1u << 7,  // PropertyAccess: "EyeHeight" only
  kEveryBehaviour = (1u << 8) - 1,
};

class SampleAppStreamTest : public TestSupport::SimRuntimeTest {
 protected:
  SampleAppStreamTest();
  ~SampleAppStreamTest() override;

  // Starts the service (application shown at once), initialises the runtime, switches the event
  // output on and connects the recorder and the home framework.
  void StartService();

  // Starts the application with the faults and asks for its frequent events; returns its pid
  // (0 after a failure, which is reported).
  uint64_t Launch(const std::string& faults);
  // Waits for the application's session and its first frames.
  void WaitUntilRendering(uint64_t pid, size_t frames = 45);

  // Asks the application to close (SIGTERM) and waits for it; its exit code, or -1 when it did
  // not end within `timeoutMs` (it is killed then).
  int Close(int timeoutMs = 5000);
  // Waits for the application to end by itself; its exit code or -1 after `timeoutMs`.
  int WaitForExit(int timeoutMs);

  void SetHdmi(bool plugged);
  void SetFakeIad(float iad);

  // Events of one type from the application.
  std::vector<TelemetryEvent> EventsOf(EventType type) const;
  size_t CountOf(EventType type) const { return EventsOf(type).size(); }
  // The events since `mark` (a count of Events()).
  size_t Mark() const { return recorder->Events().size(); }
  size_t CountSince(size_t mark, EventType type) const;

  // Checks every behaviour of `expected` on what was recorded so far.
  void ExpectBehaviours(uint32_t expected) const;
  // After the cable was pulled: the frame under way at that moment may fail its commit and its
  // submit with the lost display; nothing else fails.
  void ExpectOnlyTheFrameUnderWayFailed() const;

  TestSupport::TempDir copies;
  std::unique_ptr<TrcValidator::HubRemoteControl> hub;
  Platform::ChildProcess app;
  uint64_t appPid = 0;
};

// Float comparison for the stream's single-precision values.
inline bool Near(float a, float b) { return a - b < 1e-4f && b - a < 1e-4f; }

}  // namespace SampleAppStream
