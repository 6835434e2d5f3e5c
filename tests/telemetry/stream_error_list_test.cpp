/*
 * Checks StreamErrorList: entries keep their code, text and order; the list drops its older
 * entries when full, staying under kBound; concurrent appends keep that bound; and
 * MarkAllDelivered marks only entries already present.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "telemetry/stream_error_list.h"

namespace VLM::Telemetry {
namespace {

TEST(StreamErrorListTest, EntriesKeepCodeTextAndOrder) {
  StreamErrorList sut;
  sut.Append(kErrorConnection, kTextMalformedPacket);
  sut.Append(kErrorEventsLost, "Lost 3 events");
  const auto entries = sut.Snapshot();
  ASSERT_EQ(entries.size(), 2u);
  // Pins the numeric codes behind kErrorConnection and kErrorEventsLost.
  EXPECT_EQ(entries[0].code, -92005);
  EXPECT_EQ(entries[0].text, "Malformed packet");
  EXPECT_FALSE(entries[0].delivered);
  EXPECT_EQ(entries[1].code, -92003);
  EXPECT_EQ(entries[1].text, "Lost 3 events");
}

TEST(StreamErrorListTest, AppendReachingTheBoundKeepsOnlyTheNewest) {
  StreamErrorList sut;
  for (int i = 0; i < 63; ++i) {
    sut.Append(kErrorEventsLost, "Lost " + std::to_string(i + 1) + " events");
  }
  EXPECT_EQ(sut.Snapshot().size(), 63u);
  // This 64th append leaves only itself in the list.
  sut.Append(kErrorConnection, kTextTerminatedAbnormally);
  const auto entries = sut.Snapshot();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].code, kErrorConnection);
  EXPECT_EQ(entries[0].text, kTextTerminatedAbnormally);
}

TEST(StreamErrorListTest, ListStaysBoundedUnderAppendsFromSeveralThreads) {
  StreamErrorList sut;
  std::vector<std::thread> writers;
  for (int t = 0; t < 3; ++t) {
    writers.emplace_back([&sut] {
      for (int i = 0; i < 5000; ++i) sut.Append(kErrorConnection, kTextMalformedPacket);
    });
  }
  size_t largest = 0;
  // Snapshots taken while the writers run must each stay below kBound.
  for (int i = 0; i < 2000; ++i) largest = std::max(largest, sut.Snapshot().size());
  for (auto& w : writers) w.join();
  EXPECT_LT(largest, StreamErrorList::kBound);
  // Sizes cycle through 1..63, so after 15000 appends the size is 15000 mod 63 = 6, or 63 if that
  // remainder were zero.
  EXPECT_EQ(sut.Snapshot().size(), 15000u % 63u == 0 ? 63u : 15000u % 63u);
}

TEST(StreamErrorListTest, MarkAllDeliveredLeavesLaterEntriesUndelivered) {
  StreamErrorList sut;
  sut.Append(kErrorConnection, kTextCannotConnect);
  sut.Append(kErrorConnection, kTextAlreadyActive);
  // Only entries present now are marked; the next append starts undelivered.
  sut.MarkAllDelivered();
  sut.Append(kErrorEventsLost, "Lost 1 events");
  const auto entries = sut.Snapshot();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_TRUE(entries[0].delivered);
  EXPECT_TRUE(entries[1].delivered);
  EXPECT_FALSE(entries[2].delivered);
}

}  // namespace
}  // namespace VLM::Telemetry
