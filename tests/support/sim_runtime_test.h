#pragma once

// A test case whose own process is an application on the simulated runtime: the installed
// runtime's environment for the whole case, a vlm-service of its own, the runtime brought up
// through the loader, and the realtime event stream recorded when asked for. The loader is the
// suite's own flavour, so this fixture lives in its header only.
//
//   class HubEndpointTest : public TestSupport::SimRuntimeTest {};
//   TEST_F(HubEndpointTest, ...) { StartRuntime({"--skip-hsw"}, Events::Recorded); ... recorder->WaitFor(...) }

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "libvlm/include/VLM_CAPI.h"
#include "libvlm/src/vlm_capishim.h"
#include "tests/support/event_recorder.h"
#include "tests/support/scoped_env.h"
#include "tests/support/sim_runtime.h"

namespace TestSupport {

class SimRuntimeTest : public ::testing::Test {
 protected:
  enum class Events { Off, Recorded };

  // A fixture adds its own variables with environment.Set.
  SimRuntimeTest() : environment(RuntimeEnvironment()) {}
  // Stops recording and shuts the runtime down; the service stops after, with the members.
  ~SimRuntimeTest() override {
    recorder.reset();
    vlm_Shutdown();
  }

  // Starts the service with `switches` and initialises the runtime in this process (with its
  // internal entry points); with Events::Recorded also switches the event output on, connects
  // `recorder` and waits until the service has taken it on (see SyncStream), so no event of what
  // the test starts next can be missed. Callers wrap it in ASSERT_NO_FATAL_FAILURE to stop at a
  // failed step.
  void StartRuntime(const std::vector<std::string>& switches = {}, Events events = Events::Off) {
    ASSERT_TRUE(service.Start(switches));
    ASSERT_EQ(vlm_Initialize(nullptr), 0) << LastErrorText();
    ASSERT_EQ(BindInternalEntryPoints(), 0);
    if (events == Events::Recorded) {
      ASSERT_EQ(vlmi_EnableRealtimeEventOutput(1), 0);
      recorder = std::make_unique<EventRecorder>();
      ASSERT_TRUE(recorder->Connect());
      ASSERT_NO_FATAL_FAILURE(SyncStream());
    }
  }

  // The service takes a subscriber on a moment after its connection is made (later still on a
  // loaded machine); what it publishes before that reaches nobody. Identifies this process until
  // the stream shows it: every event from here on is recorded (the stream-sync identifications of
  // this process stay among them).
  void SyncStream() {
    const uint64_t self = static_cast<uint64_t>(getpid());
    for (int attempt = 0; attempt < 200; ++attempt) {
      ASSERT_EQ(vlm_IdentifyClient("EngineName: stream-sync"), 0);
      if (recorder->WaitFor(VLM::Telemetry::EventType::EngineIdentification, self, std::chrono::milliseconds(50))) {
        return;
      }
    }
    FAIL() << "the event stream never showed this process";
  }

  // The runtime's last error as "<result> <text>".
  static std::string LastErrorText() {
    vlmErrorInfo error{};
    vlm_GetLastErrorInfo(&error);
    return std::to_string(error.Result) + " " + error.ErrorString;
  }

  ScopedEnv environment;
  SimRuntime service;
  std::unique_ptr<EventRecorder> recorder;
};

}  // namespace TestSupport
