#pragma once

#include <cstdint>
#include <vector>

namespace CaptureReport {

// Durations in whole microseconds, counted in buckets that are exact below 2,048 µs and 1/1024 of
// their octave wide above (at most 0.1 % off), up to about 12 days; percentiles without keeping
// the values, in 128 KiB whatever the number of values. Negative durations count as 0.
class DurationHistogram {
 public:
  void Record(double seconds);

  uint64_t Count() const { return count_; }
  // The smallest recorded value v with at least `fraction` of the values at or below v (nearest
  // rank), as the middle of its bucket (never above the largest value), in milliseconds; 0 when
  // empty.
  double PercentileMs(double fraction) const;
  double MaxMs() const { return count_ == 0 ? 0.0 : static_cast<double>(maxMicros_) / 1000.0; }
  // The number of values longer than `seconds` (by the bucket a value fell in).
  uint64_t CountAbove(double seconds) const;

  static uint64_t ToMicros(double seconds);
  static uint32_t BucketOf(uint64_t micros);
  static uint64_t LowerEdge(uint32_t bucket);

 private:
  std::vector<uint32_t> buckets_;  // allocated with the first value
  uint64_t count_ = 0;
  uint64_t maxMicros_ = 0;
};

}  // namespace CaptureReport
