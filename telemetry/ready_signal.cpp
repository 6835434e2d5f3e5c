#include "telemetry/ready_signal.h"

namespace VLM::Telemetry {

void ReadySignal::Raise() {
  if (ready_.exchange(true, std::memory_order_acq_rel)) {
    return;  // still up: the consumer has not taken the last raise yet
  }
  { std::lock_guard<std::mutex> hold(lock_); }
  raised_.notify_one();
}

bool ReadySignal::Wait(std::chrono::milliseconds wait) {
  if (ready_.exchange(false, std::memory_order_acq_rel)) {
    return true;
  }
  const auto deadline = std::chrono::steady_clock::now() + wait;
  std::unique_lock<std::mutex> hold(lock_);
  raised_.wait_until(hold, deadline, [this] { return ready_.load(std::memory_order_acquire); });
  return ready_.exchange(false, std::memory_order_acq_rel);
}

}  // namespace VLM::Telemetry
