#pragma once

#include <chrono>
#include <cstdint>

namespace Platform {

// A bounded spin before a blocking wait. A peer that answers within microseconds is caught
// without a sleep and a wake-up (which cost tens of microseconds across cores); one that does not
// costs at most the limit, and after such a miss the next few waits do not spin at all, so an idle
// or slow peer costs (almost) no CPU. Between polls the core is yielded, so a peer that shares the
// core gets to run; without that, a spin on two cores can starve the very thread it waits for.
//
// One per waiting side (its state is the skip count); one thread at a time.
class AdaptiveSpin {
 public:
  // Tuned with bench/ipc on a 2-core machine: 50 µs covers a round trip across cores with room to
  // spare; 4 waits without a spin after a miss keep an isolated call's spin cost at a fifth.
  static constexpr std::chrono::nanoseconds kDefaultLimit = std::chrono::microseconds(50);
  static constexpr int kDefaultSkipsAfterMiss = 4;

  explicit AdaptiveSpin(std::chrono::nanoseconds limit = kDefaultLimit, int skipsAfterMiss = kDefaultSkipsAfterMiss)
      : limitNs_(limit.count()), skipsAfterMiss_(skipsAfterMiss) {}

  // Polls `ready` (which should also turn true when the wait is cancelled) until it returns true
  // or the limit passes, yielding between polls. True when it did; false after a miss, and at
  // once, without polling, during the waits skipped after a miss.
  template <typename Ready>
  bool Spin(Ready&& ready) {
    if (skip_ > 0) {
      --skip_;
      return false;
    }
    if (ready()) return true;
    const int64_t end = NowNs() + limitNs_;
    do {
      Yield();
      if (ready()) return true;
    } while (NowNs() < end);
    skip_ = skipsAfterMiss_;
    return false;
  }

  // Waits still to be skipped (tests).
  int Skipping() const { return skip_; }

 private:
  static int64_t NowNs();
  static void Yield();

  int64_t limitNs_;
  int skipsAfterMiss_;
  int skip_ = 0;
};

}  // namespace Platform
