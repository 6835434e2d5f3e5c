#pragma once

#include <chrono>
#include <cstdint>

namespace Platform {

// A bounded spin before a blocking wait. A peer that answers within microseconds is caught
// without a sleep and a wake-up (which cost tens of microseconds across cores); one that does not
// costs at most the limit. Between polls the core is yielded, so a peer that shares the core gets
// to run; without that, a spin on two cores can starve the very thread it waits for.
//
// A spin that finds nothing is a miss, and so is one whose yield gave the core away for longer
// than the whole limit (other work is queued on it: on a busy machine a yield costs a time slice,
// and a thread woken from a blocking wait is served sooner). After a miss the next waits do not
// spin at all, twice as many for each miss counted (up to kMaxSkips); a spin that catches its
// event in time takes one miss off the count. So an idle or slow peer, and a crowded machine
// (where catches and costly yields alternate), cost (almost) nothing, while a run of quick
// answers is caught every time.
//
// One per waiting side (its state is the skip count); one thread at a time.
class AdaptiveSpin {
 public:
  // Tuned with bench/ipc on a 2-core machine: 50 µs covers a round trip across cores with room to
  // spare; 4 waits without a spin after a first miss keep an isolated call's spin cost at a fifth.
  static constexpr std::chrono::nanoseconds kDefaultLimit = std::chrono::microseconds(50);
  static constexpr int kDefaultSkipsAfterMiss = 4;
  static constexpr int kMaxSkips = 4096;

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
    int64_t now = NowNs();
    const int64_t end = now + limitNs_;
    for (;;) {
      Yield();
      const bool found = ready();
      const int64_t after = NowNs();
      if (after - now > limitNs_) {
        Missed();  // the core went elsewhere: spinning is not cheap just now
        return found;
      }
      if (found) {
        if (misses_ > 0) --misses_;
        return true;
      }
      if (after >= end) {
        Missed();
        return false;
      }
      now = after;
    }
  }

  // Waits still to be skipped (tests).
  int Skipping() const { return skip_; }

 private:
  static int64_t NowNs();
  static void Yield();
  void Missed() {
    const int64_t skips = int64_t{skipsAfterMiss_} << misses_;
    skip_ = static_cast<int>(skips < kMaxSkips ? skips : kMaxSkips);
    if (misses_ < 20) ++misses_;
  }

  int64_t limitNs_;
  int skipsAfterMiss_;
  int skip_ = 0;
  int misses_ = 0;  // misses counted: each one more, each catch in time one fewer
};

}  // namespace Platform
