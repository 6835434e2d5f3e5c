/*
 * Notify bumps the generation under the lock and wakes every waiter, unless the calling thread is
 * inside a Batch for the same signal; that Batch only records the change and wakes once when it is
 * destroyed.
 */
#include "certifier/validator/fact_signal.h"

namespace TrcValidator {
namespace {

// The batch the calling thread is in, if any (the event thread's).
thread_local FactSignal::Batch* t_batch = nullptr;

}  // namespace

uint64_t FactSignal::Generation() const {
  std::lock_guard<std::mutex> lock(lock_);
  return generation_;
}

void FactSignal::Notify() {
  if (t_batch != nullptr && t_batch->Defers(*this)) return;
  WakeWaits();
}

void FactSignal::WakeWaits() {
  {
    std::lock_guard<std::mutex> lock(lock_);
    ++generation_;
  }
  changed_.notify_all();
}

bool FactSignal::WaitForChange(uint64_t seen, Clock::time_point deadline) {
  std::unique_lock<std::mutex> lock(lock_);
  // Returns false only when the deadline passes with the generation still equal to `seen`.
  return changed_.wait_until(lock, deadline, [&] { return generation_ != seen; });
}

FactSignal::Batch::Batch(FactSignal& signal) : signal_(signal), outer_(t_batch) { t_batch = this; }

FactSignal::Batch::~Batch() {
  // Batches nest per thread through this pointer, and Notify asks only the innermost one.
  t_batch = outer_;
  if (changed_) signal_.WakeWaits();
}

bool FactSignal::Batch::Defers(const FactSignal& signal) {
  if (&signal != &signal_) return false;
  changed_ = true;
  return true;
}

}  // namespace TrcValidator
