#pragma once

// A Validator against the simulated runtime and the sample application, for the lifecycle tests.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <memory>
#include <thread>

#include "certifier/console/output.h"
#include "certifier/validator/validator.h"
#include "libvlm/include/VLM_CAPI.h"
#include "libvlm/src/vlm_capishim.h"
#include "tests/support/sim_runtime_test.h"
#include "tests/support/wait_until.h"

namespace LifecycleTesting {

using namespace std::chrono;
using TestSupport::WaitUntil;
using TrcValidator::Validator;

inline bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class LifecycleTest : public TestSupport::SimRuntimeTest {
 protected:
  // Starts the service with `switches` and the application with `faults`, brings the runtime and the
  // event stream up and makes the Validator.
  void Bring(const std::vector<std::string>& switches = {}, const std::string& faults = "") {
    environment.Set("VLM_SAMPLE_APP_FAULTS", faults);
    ASSERT_NO_FATAL_FAILURE(StartRuntime(switches));
    validator_ = std::make_unique<Validator>();
    ASSERT_EQ(validator_->BeginRealtimeEvents(), 0);
    validator_->SetApplicationPath(SAMPLE_APP_PATH);
    validator_->loadTimeMs = 0;
  }

  void TearDown() override {
    if (validator_) {
      validator_->CleanUpTest();
      validator_->eventStream.reset();
      vlmi_EnableRealtimeEventOutput(0);
      validator_.reset();
    }
  }

  std::unique_ptr<Validator> validator_;
};

}  // namespace LifecycleTesting
