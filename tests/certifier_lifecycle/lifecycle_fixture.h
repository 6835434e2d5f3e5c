#pragma once

// A Validator against the simulated runtime and the sample application, for the lifecycle tests.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <memory>
#include <thread>

#include "certifier/output.h"
#include "certifier/validator.h"
#include "libvlm/include/VLM_CAPI.h"
#include "libvlm/src/vlm_capishim.h"
#include "tests/sim/sim_test_support.h"

namespace LifecycleTesting {

using namespace std::chrono;
using TrcValidator::Validator;

inline bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Polls `condition` for up to `limit`.
template <typename Condition>
bool Eventually(Condition condition, milliseconds limit = seconds(10)) {
  const auto end = steady_clock::now() + limit;
  while (steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(milliseconds(20));
  }
  return condition();
}

class LifecycleTest : public ::testing::Test {
 protected:
  // Starts the service with `switches` and the application with `faults`, brings the runtime and the
  // event stream up and makes the Validator.
  void Bring(const std::vector<std::string>& switches = {}, const std::string& faults = "") {
    for (const auto& [name, value] : SimTest::RuntimeEnvironment()) env_.push_back(std::make_unique<SimTest::ScopedEnv>(name, value));
    env_.push_back(std::make_unique<SimTest::ScopedEnv>("VLM_SAMPLE_APP_FAULTS", faults));
    ASSERT_TRUE(service_.Start(switches));
    ASSERT_EQ(vlm_Initialize(nullptr), 0);
    ASSERT_EQ(BindInternalEntryPoints(), 0);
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
    vlm_Shutdown();
  }

  SimTest::ServiceRun service_;
  std::vector<std::unique_ptr<SimTest::ScopedEnv>> env_;
  std::unique_ptr<Validator> validator_;
};

}  // namespace LifecycleTesting
