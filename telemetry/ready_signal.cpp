#include "telemetry/ready_signal.h"

#include <utility>

namespace VLM::Telemetry {

void ReadySignal::Raise() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    ready_ = true;
  }
  raised_.notify_one();
}

bool ReadySignal::Wait(std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  std::unique_lock<std::mutex> hold(lock_);
  raised_.wait_until(hold, deadline, [this] { return ready_; });
  return std::exchange(ready_, false);
}

}  // namespace VLM::Telemetry
