#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace VLM::Telemetry {

// The flag that wakes the stream's consumer: raised by the receive thread, taken by the consumer.
// The flag is read and cleared under its own lock, so a raise is never lost between the two.
class ReadySignal {
 public:
  void Raise();

  // True at once when the flag is up; otherwise waits until it is raised or `wait` has passed
  // (one absolute deadline, so spurious wake-ups do not stretch it). Clears the flag either way
  // and returns whether it was up.
  bool Wait(std::chrono::milliseconds wait);

 private:
  std::mutex lock_;
  std::condition_variable raised_;
  bool ready_ = false;
};

}  // namespace VLM::Telemetry
