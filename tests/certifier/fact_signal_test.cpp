// The facts a wait may sleep on: a change wakes the waits, a store of the same value does not, and
// the two halves of the IAD answer change as one value.

#include "certifier/validator/fact_signal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "certifier/validator/iad_changes.h"

namespace {

using namespace std::chrono;
using TrcValidator::FactSignal;
using TrcValidator::IadChanges;
using TrcValidator::WatchedFact;

// Generation counts notifications, and a store of the value already held adds none: 259 stored
// over 259 leaves it at `start`, then 0 stored over 259 moves it to `start + 1`.
TEST(WatchedFactTest, OnlyAChangeOfTheValueWakesTheWaits) {
  FactSignal signal;
  WatchedFact<uint32_t> exitCode(signal, 259);
  const uint64_t start = signal.Generation();
  exitCode = 259;
  EXPECT_EQ(signal.Generation(), start) << "the event thread stores the exit code on every pass";
  exitCode = 0;
  EXPECT_EQ(signal.Generation(), start + 1);
  EXPECT_EQ(exitCode.load(), 0u);
}

// WaitForChange is handed the generation the caller saw, so a Notify made before the wait leaves
// the generation past `seen` and the wait must return true at once. The 5-second bound sits well
// under the 10-second deadline, so a missed notification fails the test rather than passing late.
TEST(FactSignalTest, AChangeMadeBeforeTheWaitBlocksIsNotMissed) {
  FactSignal signal;
  const uint64_t seen = signal.Generation();
  signal.Notify();  // between the caller's check and its sleep
  const auto start = steady_clock::now();
  EXPECT_TRUE(signal.WaitForChange(seen, steady_clock::now() + seconds(10)));
  EXPECT_LT(steady_clock::now() - start, seconds(5));
}

TEST(FactSignalTest, AChangeFromAnotherThreadEndsTheWaitAndTheDeadlineEndsItOtherwise) {
  FactSignal signal;
  uint64_t seen = signal.Generation();
  // With nothing notified, the wait returns false once its 50 ms deadline passes, and `seen` still
  // matches the generation.
  EXPECT_FALSE(signal.WaitForChange(seen, steady_clock::now() + milliseconds(50)));
  // The sleep lets the wait below block before Notify runs, so this case checks a wake from
  // another thread rather than the early-notify case.
  std::thread notifier([&] {
    std::this_thread::sleep_for(milliseconds(50));
    signal.Notify();
  });
  EXPECT_TRUE(signal.WaitForChange(seen, steady_clock::now() + seconds(10)));
  // Joined before `signal` leaves scope, since the thread holds it by reference.
  notifier.join();
}

// A Batch holds back notifications until it is destroyed, then notifies once if anything in it
// changed.
TEST(FactSignalTest, ABatchWakesTheWaitsOnceAtItsEnd) {
  FactSignal signal;
  WatchedFact<double> firstFrame(signal, -1.0);
  WatchedFact<bool> layersChecked(signal, false);
  const uint64_t before = signal.Generation();
  {
    const FactSignal::Batch batch(signal);
    firstFrame = 0.5;
    EXPECT_EQ(signal.Generation(), before) << "a wait must not see the frame without its layers record";
    layersChecked = true;
  }
  // Two changed facts in one batch count as a single notification.
  EXPECT_EQ(signal.Generation(), before + 1);
  {
    // A batch whose stores all repeat the held value changes nothing, so it notifies nothing.
    const FactSignal::Batch nothingChanged(signal);
    layersChecked = true;
  }
  EXPECT_EQ(signal.Generation(), before + 1);
}

TEST(IadChangesTest, APoseChangeCountsOnlyAfterAnEyeOffsetChangeAndBothAreTakenAtOnce) {
  FactSignal signal;
  IadChanges changes(signal);
  // A pose change noted while no eye-offset change is pending is dropped, not kept for later.
  changes.NoteRenderPoseChanged();
  EXPECT_FALSE(changes.RenderPoseChanged()) << "a pose change before the offset change is no answer";
  EXPECT_FALSE(changes.TakeBoth());

  const uint64_t before = signal.Generation();
  // After the offset change, the pose change counts, and each Note call adds one notification:
  // `before` plus 2.
  changes.NoteEyeOffsetChanged();
  EXPECT_FALSE(changes.TakeBoth()) << "the offset change alone is no answer";
  changes.NoteRenderPoseChanged();
  EXPECT_EQ(signal.Generation(), before + 2) << "each half wakes the waits once";
  // TakeBoth returns true only when both halves are set, and it clears both in the same call.
  EXPECT_TRUE(changes.TakeBoth());
  EXPECT_FALSE(changes.EyeOffsetChanged());
  EXPECT_FALSE(changes.RenderPoseChanged());

  changes.NoteEyeOffsetChanged();
  // Clear drops the pending offset change, so the pose change after it is dropped again.
  changes.Clear();
  changes.NoteRenderPoseChanged();
  EXPECT_FALSE(changes.RenderPoseChanged()) << "a clear takes the offset change with it";
}

}  // namespace
