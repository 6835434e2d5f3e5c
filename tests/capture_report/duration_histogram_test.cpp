// The summary's histogram: exact below 2.048 ms, within half a bucket above, nearest-rank
// percentiles.

#include "capture-report/duration_histogram.h"

#include <gtest/gtest.h>

namespace {

using CaptureReport::DurationHistogram;

TEST(DurationHistogramTest, BucketEdgesFollowEachOtherWithoutHolesOrOverlaps) {
  uint64_t previous = 0;
  // Walks every bucket edge after the first. Each edge must be above the one before, map back to
  // its own bucket, and the value one below it must map to the previous bucket.
  for (uint32_t bucket = 1; bucket < 32768; ++bucket) {
    const uint64_t edge = DurationHistogram::LowerEdge(bucket);
    ASSERT_GT(edge, previous) << bucket;
    ASSERT_EQ(DurationHistogram::BucketOf(edge), bucket);
    ASSERT_EQ(DurationHistogram::BucketOf(edge - 1), bucket - 1);
    // Each bucket is at most 1/1024 of its lower edge wide.
    ASSERT_LE((edge - previous) * 1024, std::max<uint64_t>(previous, 1024)) << bucket;
    previous = edge;
  }
}

TEST(DurationHistogramTest, PercentilesAreNearestRankAndWithinHalfABucket) {
  DurationHistogram histogram;
  for (int ms = 1; ms <= 100; ++ms) {
    histogram.Record(ms / 1000.0);  // 1 .. 100 ms
  }
  EXPECT_EQ(histogram.Count(), 100u);
  // A fraction of 0.01 of 100 values is rank 1, which is the 1 ms sample.
  EXPECT_DOUBLE_EQ(histogram.PercentileMs(0.01), 1.0);  // exact below 2.048 ms
  EXPECT_NEAR(histogram.PercentileMs(0.50), 50.0, 50.0 * 0.0005);
  EXPECT_NEAR(histogram.PercentileMs(0.90), 90.0, 90.0 * 0.0005);
  EXPECT_NEAR(histogram.PercentileMs(0.99), 99.0, 99.0 * 0.0005);
  EXPECT_DOUBLE_EQ(histogram.MaxMs(), 100.0);
  // The argument is in seconds: the values from 91 to 100 ms lie above 90.5 ms, which makes ten.
  EXPECT_EQ(histogram.CountAbove(0.0905), 10u);
}

TEST(DurationHistogramTest, NegativeAndHugeValuesLandAtTheEnds) {
  DurationHistogram histogram;
  histogram.Record(-1.0);
  histogram.Record(1e30);
  EXPECT_EQ(histogram.Count(), 2u);
  // With two samples, the nearest-rank median is the lower one. Here that is the negative value,
  // which reads back as zero.
  EXPECT_DOUBLE_EQ(histogram.PercentileMs(0.5), 0.0);
  EXPECT_GT(histogram.MaxMs(), 1e9);
  // An empty histogram gives 0 for any percentile.
  EXPECT_EQ(DurationHistogram().PercentileMs(0.5), 0.0);
}

}  // namespace
