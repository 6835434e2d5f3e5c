#pragma once

#include <mutex>

namespace VLM::Telemetry {

// A mutex for critical sections of a few microseconds shared by two busy threads: a thread that
// finds it taken retries briefly before it sleeps, so the common short wait costs no sleep and no
// wake-up (each a system call and, on a loaded machine, a trip through the scheduler).
// Meets the standard Lockable requirements.
class SpinningMutex {
 public:
  void lock() {
    for (int i = 0; i < kSpins; ++i) {
      if (mutex_.try_lock()) {
        return;
      }
      Relax();
    }
    mutex_.lock();
  }
  bool try_lock() { return mutex_.try_lock(); }
  void unlock() { mutex_.unlock(); }

 private:
  static constexpr int kSpins = 200;

  static void Relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }

  std::mutex mutex_;
};

}  // namespace VLM::Telemetry
