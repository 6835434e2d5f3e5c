#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "knobshell/runtime/realtime_event_output.h"

namespace KnobshellTest {

// The runtime's realtime event output switch: answers what the test sets and records every call
// ("on", "off"); the consumer thread switches it off, so the record is locked.
class FakeEventOutput final : public Knobshell::RealtimeEventOutput {
 public:
  int32_t Enable(bool enable) override {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(enable ? "on" : "off");
    return enable ? onResult : 0;
  }
  std::vector<std::string> Calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }

  int32_t onResult = 0;  // set before the shell runs

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
};

}  // namespace KnobshellTest
