#pragma once

// How the event thread wakes the main thread's waits: every change of a fact a wait may be blocked
// on (the application's exit code, the session, the recenter answer, ...) bumps a generation
// number under a lock and wakes every waiter; a wait notes the generation before it checks its
// condition and blocks only while the generation is still the one it noted, so a change between
// the check and the block is never missed. Waits sleep until a change or their deadline, never in
// fixed slices.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace TrcValidator {

class FactSignal {
 public:
  using Clock = std::chrono::steady_clock;

  // The current generation (any thread).
  uint64_t Generation() const;
  // A fact changed (any thread, usually the event thread). Inside a Batch on this thread the wake
  // is held back until the batch ends.
  void Notify();
  // Blocks until the generation differs from `seen` (true) or `deadline` passes (false).
  bool WaitForChange(uint64_t seen, Clock::time_point deadline);

  // Held by the event thread while it applies one batch of events: the waits wake once, after
  // the whole batch, so they see a frame's records together (its FrameSubmitted and the
  // SubmittedLayers that follows it), never the record half-way through a batch.
  class Batch {
   public:
    explicit Batch(FactSignal& signal);
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

    // Notes a change of `signal` for the batch's end; false when the batch is another signal's.
    bool Defers(const FactSignal& signal);

   private:
    FactSignal& signal_;
    bool changed_ = false;
    Batch* outer_;
  };

 private:
  void WakeWaits();

  mutable std::mutex lock_;
  std::condition_variable changed_;
  uint64_t generation_ = 0;  // guarded by lock_
};

// A fact the event thread writes and a wait may be blocked on: an atomic whose stores wake the
// waits when the value changes. Loads are as cheap as the atomic's; a store of the same value
// wakes nobody (the exit code is stored on every pass of the event thread).
template <typename T>
class WatchedFact {
 public:
  WatchedFact(FactSignal& signal, T initial) : signal_(signal), value_(initial) {}
  WatchedFact(const WatchedFact&) = delete;
  WatchedFact& operator=(const WatchedFact&) = delete;

  WatchedFact& operator=(T value) {
    store(value);
    return *this;
  }
  void store(T value) {
    if (value_.exchange(value) != value) signal_.Notify();
  }
  T load(std::memory_order order = std::memory_order_seq_cst) const { return value_.load(order); }
  operator T() const { return value_.load(); }  // NOLINT(google-explicit-constructor): reads like the atomic

 private:
  FactSignal& signal_;
  std::atomic<T> value_;
};

}  // namespace TrcValidator
