#pragma once

// A test case whose own process is an application on the simulated runtime: the installed
// runtime's environment for the whole case, a vlm-service of its own, the runtime brought up
// through the loader, and the realtime event stream recorded when asked for. The loader is the
// suite's own flavour, so this fixture lives in its header only.
//
//   class HubEndpointTest : public TestSupport::SimRuntimeTest {};
//   TEST_F(HubEndpointTest, ...) { StartRuntime({"--skip-hsw"}, Events::Recorded); ... recorder->WaitFor(...) }

#include <gtest/gtest.h>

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
  // internal entry points); with Events::Recorded also switches the event output on and connects
  // `recorder`. Callers wrap it in ASSERT_NO_FATAL_FAILURE to stop at a failed step.
  void StartRuntime(const std::vector<std::string>& switches = {}, Events events = Events::Off) {
    ASSERT_TRUE(service.Start(switches));
    ASSERT_EQ(vlm_Initialize(nullptr), 0) << LastErrorText();
    ASSERT_EQ(BindInternalEntryPoints(), 0);
    if (events == Events::Recorded) {
      ASSERT_EQ(vlmi_EnableRealtimeEventOutput(1), 0);
      recorder = std::make_unique<EventRecorder>();
      ASSERT_TRUE(recorder->Connect());
    }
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
