#pragma once

#include <atomic>
#include <cstdint>

namespace TrcValidator {

// Two int32 counters in one 64-bit atomic: the event thread adds to one at a time, the main thread
// reads either and clears both with one store, so a clear never falls between the two.
class CounterPair {
 public:
  void Add(int index) { bits_.fetch_add(index == 0 ? 1ull : 1ull << 32, std::memory_order_relaxed); }
  int32_t Get(int index) const {
    const uint64_t bits = bits_.load(std::memory_order_relaxed);
    return static_cast<int32_t>(index == 0 ? bits & 0xFFFFFFFFull : bits >> 32);
  }
  void Clear() { bits_.store(0, std::memory_order_relaxed); }

 private:
  std::atomic<uint64_t> bits_{0};
};

}  // namespace TrcValidator
