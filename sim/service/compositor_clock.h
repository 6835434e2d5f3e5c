#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace Sim {

class RuntimeModel;

// The compositor's vsync: a thread that calls RuntimeModel::OnVsync at every multiple of
// 1 / rate seconds of the shared monotonic clock, so any process can work out the vsync times
// without asking (vsync k is at k / rate). A late wake-up skips the vsyncs it missed.
class CompositorClock {
 public:
  CompositorClock(RuntimeModel& model, double rateHz);
  ~CompositorClock();
  CompositorClock(const CompositorClock&) = delete;
  CompositorClock& operator=(const CompositorClock&) = delete;

  void Start();
  void Stop();

 private:
  void Run();

  RuntimeModel& model_;
  const double period_;
  std::mutex lock_;
  std::condition_variable wake_;
  bool stopping_ = false;  // guarded by lock_
  std::thread thread_;
};

}  // namespace Sim
