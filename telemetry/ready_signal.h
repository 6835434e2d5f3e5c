#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace VLM::Telemetry {

// The flag that wakes the stream's consumer: raised by the receive thread, taken by the consumer.
class ReadySignal {
 public:
  // Cheap when the flag is already up: only the raise that puts it up takes the lock and wakes.
  void Raise();

  // True at once when the flag is up; otherwise waits until it is raised or `wait` has passed
  // (one absolute deadline, so spurious wake-ups do not stretch it). Clears the flag either way
  // and returns whether it was up.
  bool Wait(std::chrono::milliseconds wait);

 private:
  // Set by the receive thread, exchanged back to false by the consumer. A raise stores it and then
  // passes through the lock before notifying, and the consumer tests it under the lock before it
  // sleeps, so a raise never falls between the consumer's test and its sleep.
  std::atomic<bool> ready_{false};
  std::mutex lock_;
  std::condition_variable raised_;
};

}  // namespace VLM::Telemetry
