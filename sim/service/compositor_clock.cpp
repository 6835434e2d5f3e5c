/*
 * Run sleeps until each multiple of the period on the monotonic clock and then calls OnVsync with
 * that index and its grid time. The mutex and condition variable exist so Stop can cut a wait
 * short.
 */
#include "sim/service/compositor_clock.h"

#include <chrono>
#include <cmath>

#include "platform/clock.h"
#include "sim/service/runtime_model.h"

namespace Sim {

CompositorClock::CompositorClock(RuntimeModel& model, double rateHz) : model_(model), period_(1.0 / rateHz) {}

CompositorClock::~CompositorClock() { Stop(); }

void CompositorClock::Start() {
  // Start does nothing while a thread exists.
  if (thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(lock_);
    stopping_ = false;
  }
  thread_ = std::thread([this] { Run(); });
}

void CompositorClock::Stop() {
  {
    std::lock_guard<std::mutex> lock(lock_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void CompositorClock::Run() {
  // At 90 Hz the period is 1/90 s; at 10.005 s, floor(900.45) is 900, so the first vsync is 901,
  // at about 10.0111 s.
  uint64_t next = static_cast<uint64_t>(std::floor(Platform::MonotonicSeconds() / period_)) + 1;
  std::unique_lock<std::mutex> lock(lock_);
  while (!stopping_) {
    const double wait = next * period_ - Platform::MonotonicSeconds();
    if (wait > 0) {
      wake_.wait_for(lock, std::chrono::duration<double>(wait));
      continue;  // woken early, by Stop or spuriously: look again
    }
    const uint64_t index = next;
    // Skip what a late wake-up missed, so vsync times stay on the grid.
    next = static_cast<uint64_t>(std::floor(Platform::MonotonicSeconds() / period_)) + 1;
    // Unlocked during the model call, so Stop can set its flag without waiting for OnVsync.
    lock.unlock();
    model_.OnVsync(index, index * period_);
    lock.lock();
  }
}

}  // namespace Sim
