/*
 * Counts durations in a fixed array of buckets so percentiles need no stored values. Seconds are
 * rounded to whole microseconds by ToMicros. BucketOf maps them to an index: exact below 2048,
 * then 1024 equal sub-buckets per power-of-two octave. LowerEdge inverts that mapping. Record
 * fills the buckets and tracks the maximum. PercentileMs and CountAbove walk the buckets in
 * increasing order.
 */
#include "capture-report/duration_histogram.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace CaptureReport {

namespace {

constexpr uint64_t kExact = 2048;        // values below are their own bucket
constexpr uint64_t kSubBuckets = 1024;   // per octave above
constexpr int kLowestOctave = 11;        // 2^11 = kExact
constexpr int kHighestOctave = 40;       // 2^41 µs is about 25 days
// 2^41 − 1 µs is the largest value with a bucket of its own; longer durations are clamped onto it.
constexpr uint64_t kLargest = (uint64_t{1} << (kHighestOctave + 1)) - 1;
// 2048 + 30 × 1024 = 32768 buckets, at four bytes each 128 KiB.
constexpr size_t kBucketCount = kExact + (kHighestOctave - kLowestOctave + 1) * kSubBuckets;

}  // namespace

uint64_t DurationHistogram::ToMicros(double seconds) {
  // Catches zero, negatives and NaN, which all compare false with `> 0`.
  if (!(seconds > 0)) {
    return 0;
  }
  const double micros = std::round(seconds * 1e6);
  return micros >= static_cast<double>(kLargest) ? kLargest : static_cast<uint64_t>(micros);
}

uint32_t DurationHistogram::BucketOf(uint64_t micros) {
  if (micros < kExact) {
    return static_cast<uint32_t>(micros);
  }
  // For 3000 µs: bit_width is 12, so the octave is 11, the shift is 1 and sub is 1500 − 1024 =
  // 476, giving bucket 2048 + 0 + 476 = 2524, two microseconds wide.
  const int octave = std::bit_width(micros) - 1;
  const int shift = octave - 10;
  const uint64_t sub = (micros >> shift) - kSubBuckets;
  return static_cast<uint32_t>(kExact + static_cast<uint64_t>(octave - kLowestOctave) * kSubBuckets + sub);
}

uint64_t DurationHistogram::LowerEdge(uint32_t bucket) {
  if (bucket < kExact) {
    return bucket;
  }
  const uint64_t above = bucket - kExact;
  const int octave = static_cast<int>(above / kSubBuckets) + kLowestOctave;
  // The inverse of BucketOf: bucket 2524 gives (1024 + 476) << 1 = 3000.
  return (kSubBuckets + above % kSubBuckets) << (octave - 10);
}

void DurationHistogram::Record(double seconds) {
  // Allocated on the first value, so a histogram that never records costs no bucket memory.
  if (buckets_.empty()) {
    buckets_.assign(kBucketCount, 0);
  }
  const uint64_t micros = ToMicros(seconds);
  uint32_t& bucket = buckets_[BucketOf(micros)];
  // A full bucket stops counting, and count_ skips it too, so count_ stays the sum of the buckets
  // that PercentileMs walks; the maximum is still updated.
  if (bucket != UINT32_MAX) {
    ++bucket;
    ++count_;
  }
  maxMicros_ = std::max(maxMicros_, micros);
}

double DurationHistogram::PercentileMs(double fraction) const {
  if (count_ == 0) {
    return 0.0;
  }
  // Nearest rank: for 100 values p99 is rank 99; a fraction of 0 still yields rank 1, the smallest
  // value.
  const uint64_t rank =
      std::max<uint64_t>(1, static_cast<uint64_t>(std::ceil(fraction * static_cast<double>(count_))));
  uint64_t seen = 0;
  for (uint32_t bucket = 0; bucket < buckets_.size(); ++bucket) {
    seen += buckets_[bucket];
    if (seen >= rank) {
      // The middle of the bucket: at most half a bucket (0.05 %) from any value in it.
      const uint64_t width = bucket < kExact ? 0 : LowerEdge(bucket + 1) - LowerEdge(bucket);
      return static_cast<double>(std::min(LowerEdge(bucket) + width / 2, maxMicros_)) / 1000.0;
    }
  }
  return MaxMs();
}

uint64_t DurationHistogram::CountAbove(double seconds) const {
  if (count_ == 0) {
    return 0;
  }
  const uint64_t limit = ToMicros(seconds);
  uint64_t above = 0;
  // Starting at the limit's own bucket and requiring a lower edge above it means values that share
  // the limit's bucket are not counted; for a 3000 µs limit, bucket 2524 (3000–3001 µs) is
  // skipped.
  for (uint32_t bucket = BucketOf(limit); bucket < buckets_.size(); ++bucket) {
    if (LowerEdge(bucket) > limit) {
      above += buckets_[bucket];
    }
  }
  return above;
}

}  // namespace CaptureReport
