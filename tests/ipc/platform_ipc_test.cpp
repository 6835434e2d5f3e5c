/*
 * Checks the platform IPC primitives each on its own: the adaptive spin's skip-and-back-off
 * counting, events as pollable descriptors, sealed shared memory, packet sockets that carry
 * descriptors, the peer watch and the wait dispatcher's threading rules. Every test builds its own
 * objects and closes or drops them at its end, so no state passes from one test to the next. The
 * spin tests trace how misses and catches move the number of waits that are skipped; the
 * dispatcher tests use atomics set inside callbacks to see, from the test thread, which callbacks
 * ran, when and on which thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/ipc/adaptive_spin.h"
#include "platform/ipc/endpoint_socket.h"
#include "platform/ipc/event.h"
#include "platform/ipc/peer_watch.h"
#include "platform/ipc/shared_memory.h"
#include "platform/ipc/wait_dispatcher.h"
#include "tests/support/wait_until.h"

namespace {

using namespace std::chrono_literals;

// With a 10 s limit the condition turns true on its third poll, well in time, so Spin returns true
// after exactly three polls and leaves nothing to skip.
TEST(AdaptiveSpinTest, CatchesWhatTurnsUpWhileItPolls) {
  Platform::AdaptiveSpin spin(std::chrono::seconds(10), 3);
  int polls = 0;
  EXPECT_TRUE(spin.Spin([&polls] { return ++polls == 3; }));
  EXPECT_EQ(polls, 3);
  EXPECT_EQ(spin.Skipping(), 0);
}

TEST(AdaptiveSpinTest, AMissSkipsTheNextWaitsWithoutPolling) {
  // A limit no yield outlasts even on a crowded machine, so the one catch below is in time.
  Platform::AdaptiveSpin spin(std::chrono::milliseconds(100), 3);
  // Counts the polls of the condition that never turns true, so the test can tell waits that were
  // spun from waits that were skipped.
  int polls = 0;
  auto never = [&polls] {
    ++polls;
    return false;
  };
  // The first miss sets the skip count to the constructor's 3, so the next three Spin calls return
  // false at once.
  EXPECT_FALSE(spin.Spin(never));
  EXPECT_GE(polls, 2);
  polls = 0;
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(spin.Spin(never));
  EXPECT_EQ(polls, 0) << "skipped waits poll nothing";
  EXPECT_FALSE(spin.Spin(never));
  EXPECT_GE(polls, 2) << "then it spins again";
  // Worked count: one miss gives 3 skipped waits and two misses give 6, so each further miss
  // doubles the run of skipped waits.
  EXPECT_EQ(spin.Skipping(), 6) << "twice as many after a second miss";
  // Uses up the six skipped waits so that the catches below are really spun.
  for (int i = 0; i < 6; ++i) spin.Spin(never);
  // Each catch turns true on its second poll, well inside the 100 ms limit, and so counts as a
  // catch in time.
  for (int catches = 0; catches < 2; ++catches) {
    int caught = 0;
    EXPECT_TRUE(spin.Spin([&caught] { return ++caught == 2; }));
  }
  // Two misses minus two catches leaves none, so this miss is counted as the first again and the
  // skip count is back to 3.
  EXPECT_FALSE(spin.Spin(never));
  EXPECT_EQ(spin.Skipping(), 3) << "each catch in time took one miss off the count";
}

// A yield that kept the core away for longer than the limit means other work is queued there:
// spinning would cost a time slice per wait, so it counts as a miss even when the event came.
TEST(AdaptiveSpinTest, ACrowdedCoreCountsAsAMiss) {
  // The limit is 50 µs while the second poll sleeps 2 ms, forty times the limit; Spin still
  // returns true because the condition did, but it records a miss.
  Platform::AdaptiveSpin spin(std::chrono::microseconds(50), 3);
  int polls = 0;
  EXPECT_TRUE(spin.Spin([&polls] {
    if (++polls == 1) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));  // as if another task had the core
    return true;
  }));
  EXPECT_EQ(spin.Skipping(), 3);
}

// Cancellation is one more thing the condition sees: it ends the longest spin at once.
TEST(AdaptiveSpinTest, CancelEndsTheSpin) {
  // The 30 s limit leaves only the flag to end the spin; the 10 s bound below shows that the flag,
  // set after 20 ms, ended it and the limit did not.
  Platform::AdaptiveSpin spin(std::chrono::seconds(30), 3);
  std::atomic<bool> cancelled{false};
  std::thread canceller([&cancelled] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    cancelled.store(true);
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(spin.Spin([&cancelled] { return cancelled.load(); }));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  canceller.join();
}

// Two Sets before a wait still leave one ready descriptor, and a single Consume clears them both.
TEST(EventTest, AutoResetUseWakesOnceAndResetsOnConsume) {
  Platform::Event e;
  ASSERT_TRUE(Platform::Event::Create(e));
  int fd = e.Fd();
  // A timeout of 0 polls once; -1 means that no descriptor in the span is ready, and 0 would be
  // the index of the first one.
  EXPECT_EQ(Platform::WaitAny(std::span<const int>(&fd, 1), 0), -1);
  e.Set();
  e.Set();
  EXPECT_EQ(Platform::WaitAny(std::span<const int>(&fd, 1), 0), 0);
  EXPECT_TRUE(e.Consume());
  EXPECT_FALSE(e.IsSet());
  EXPECT_FALSE(e.Consume());
}

// IsSet only reads the state, so asking twice sees the event still set.
TEST(EventTest, ManualResetUseStaysSignalled) {
  Platform::Event e;
  ASSERT_TRUE(Platform::Event::Create(e));
  e.Set();
  EXPECT_TRUE(e.IsSet());
  EXPECT_TRUE(e.IsSet());
}

// Both a shared-memory descriptor and an empty UniqueFd are refused, and the target Event stays
// invalid after either try.
TEST(EventTest, AdoptRefusesDescriptorsThatAreNotEvents) {
  Platform::SharedMemory memory;
  ASSERT_TRUE(Platform::SharedMemory::Create(4096, memory));
  Platform::Event wrong;
  EXPECT_FALSE(Platform::Event::Adopt(memory.DuplicateFd(), wrong));
  EXPECT_FALSE(Platform::Event::Adopt(Platform::UniqueFd(), wrong));
  EXPECT_FALSE(wrong.Valid());
}

// Open wants the exact size, so 4096 and 16384 both fail against 8192; it also wants the seals
// that Create sets, so the unsealed block fails even at the right size.
TEST(SharedMemoryTest, OpenChecksSizeAndSeals) {
  Platform::SharedMemory sealed, unsealed;
  ASSERT_TRUE(Platform::SharedMemory::Create(8192, sealed));
  ASSERT_TRUE(Platform::SharedMemory::CreateUnsealed(8192, unsealed));
  Platform::SharedMemory opened;
  EXPECT_FALSE(Platform::SharedMemory::Open(sealed.DuplicateFd(), 4096, opened));
  EXPECT_FALSE(Platform::SharedMemory::Open(sealed.DuplicateFd(), 16384, opened));
  EXPECT_FALSE(Platform::SharedMemory::Open(unsealed.DuplicateFd(), 8192, opened));
  ASSERT_TRUE(Platform::SharedMemory::Open(sealed.DuplicateFd(), 8192, opened));
  // A byte written through one mapping is read back through the other.
  sealed.Data()[8191] = 0x5a;
  EXPECT_EQ(opened.Data()[8191], 0x5a);  // the same memory
}

// Sends five bytes and two event descriptors in one packet; setting the adopted second descriptor
// sets e2 and leaves e1 unset, which shows that the descriptors keep their order and still refer
// to the same events.
TEST(EndpointSocketTest, PacketCarriesDescriptorsThatWorkOnTheOtherSide) {
  Platform::EndpointSocket a, b;
  ASSERT_TRUE(Platform::EndpointSocket::Pair(a, b));
  Platform::Event e1, e2;
  ASSERT_TRUE(Platform::Event::Create(e1) && Platform::Event::Create(e2));
  int fds[2] = {e1.Fd(), e2.Fd()};
  ASSERT_TRUE(a.Send("hello", 5, fds));
  char buffer[16];
  size_t length = 0;
  std::vector<Platform::UniqueFd> received;
  ASSERT_EQ(b.Receive(buffer, sizeof buffer, length, 1000, &received), Platform::EndpointSocket::ReceiveStatus::Received);
  EXPECT_EQ(std::string(buffer, length), "hello");
  ASSERT_EQ(received.size(), 2u);
  Platform::Event remote;
  ASSERT_TRUE(Platform::Event::Adopt(std::move(received[1]), remote));
  remote.Set();
  EXPECT_TRUE(e2.IsSet());
  EXPECT_FALSE(e1.IsSet());
}

// HandOver names the descriptors by their place in the array, so the two events get the names 0
// and 1; TakeOver then looks a name up in what arrived.
TEST(EndpointSocketTest, HandedOverDescriptorsAreNamedByIndexAndTakenOnceEach) {
  Platform::EndpointSocket a, b;
  ASSERT_TRUE(Platform::EndpointSocket::Pair(a, b));
  Platform::Event e1, e2;
  ASSERT_TRUE(Platform::Event::Create(e1) && Platform::Event::Create(e2));
  int fds[2] = {e1.Fd(), e2.Fd()};
  std::vector<uint64_t> names;
  ASSERT_TRUE(a.HandOver(fds, names));
  EXPECT_EQ(names, (std::vector<uint64_t>{0, 1}));
  ASSERT_TRUE(a.Send("x", 1, fds));
  char buffer[16];
  size_t length = 0;
  std::vector<Platform::UniqueFd> received;
  ASSERT_EQ(b.Receive(buffer, sizeof buffer, length, 1000, &received), Platform::EndpointSocket::ReceiveStatus::Received);
  using Kind = Platform::EndpointSocket::HandleKind;
  Platform::Event remote;
  ASSERT_TRUE(Platform::Event::Adopt(Platform::EndpointSocket::TakeOver(names[1], Kind::Event, received), remote));
  remote.Set();
  EXPECT_TRUE(e2.IsSet());
  // A peer's name past what arrived, or one already taken, gives nothing.
  EXPECT_FALSE(Platform::EndpointSocket::TakeOver(2, Kind::Event, received).Valid());
  EXPECT_FALSE(Platform::EndpointSocket::TakeOver(~uint64_t{0}, Kind::Event, received).Valid());
  EXPECT_FALSE(Platform::EndpointSocket::TakeOver(names[1], Kind::Event, received).Valid());
  EXPECT_TRUE(Platform::EndpointSocket::TakeOver(names[0], Kind::Event, received).Valid());
  std::vector<uint64_t> tooMany;
  // kMaxDescriptors + 1 copies of one descriptor, one more than HandOver accepts.
  std::vector<int> many(Platform::EndpointSocket::kMaxDescriptors + 1, e1.Fd());
  EXPECT_FALSE(a.HandOver(many, tooMany));
}

// Packet boundaries hold: the 600-byte packet is cut to the 512-byte buffer and reported as
// Truncated, the empty packet still arrives on its own with length 0, and after that nothing is
// left, so the 50 ms receive times out.
TEST(EndpointSocketTest, OversizedPacketIsTruncatedAndEmptyPacketHasLengthZero) {
  Platform::EndpointSocket a, b;
  ASSERT_TRUE(Platform::EndpointSocket::Pair(a, b));
  std::vector<char> big(600, 'x');
  ASSERT_TRUE(a.Send(big.data(), big.size()));
  ASSERT_TRUE(a.Send(nullptr, 0));
  char buffer[512];
  size_t length = 0;
  EXPECT_EQ(b.Receive(buffer, sizeof buffer, length, 1000), Platform::EndpointSocket::ReceiveStatus::Truncated);
  EXPECT_EQ(b.Receive(buffer, sizeof buffer, length, 1000), Platform::EndpointSocket::ReceiveStatus::Received);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(b.Receive(buffer, sizeof buffer, length, 50), Platform::EndpointSocket::ReceiveStatus::TimedOut);
}

// The test's own process can be watched and has not exited; process id 0 is refused.
TEST(PeerWatchTest, OwnProcessIsAliveAndZeroIsRefused) {
  Platform::PeerWatch self, none;
  ASSERT_TRUE(Platform::PeerWatch::Open(Platform::CurrentProcessId(), self));
  EXPECT_FALSE(self.HasExited());
  EXPECT_FALSE(Platform::PeerWatch::Open(0, none));
}

// The event is set 50 times, 200 µs apart, while each run sleeps 2 ms, so new sets arrive during
// runs; the running counter would catch a second run starting before the first one ended.
TEST(WaitDispatcherTest, CallbacksOfOneWaitRunInOrderAndNeverOverlap) {
  Platform::Event e;
  ASSERT_TRUE(Platform::Event::Create(e));
  std::atomic<int> running{0}, overlaps{0}, runs{0};
  Platform::WaitDispatcher dispatcher;
  ASSERT_TRUE(dispatcher.Add(e.Fd(), [&] {
    if (running.fetch_add(1) != 0) overlaps.fetch_add(1);
    e.Consume();
    std::this_thread::sleep_for(2ms);
    runs.fetch_add(1);
    running.fetch_sub(1);
    return true;
  }));
  ASSERT_TRUE(dispatcher.Start());
  for (int i = 0; i < 50; ++i) {
    e.Set();
    std::this_thread::sleep_for(200us);
  }
  // Gives the last rearmed runs time to finish before Close; runs is only checked to be above 0
  // because several Sets can merge into one run.
  std::this_thread::sleep_for(50ms);
  dispatcher.Close();
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_GT(runs.load(), 0);
}

// A's callback blocks for up to 1 s waiting for b's, so aSawB can only turn true if b's callback
// runs on another thread at the same time; both callbacks return false and are not armed again.
TEST(WaitDispatcherTest, DifferentWaitsRunInParallel) {
  Platform::Event a, b;
  ASSERT_TRUE(Platform::Event::Create(a) && Platform::Event::Create(b));
  std::atomic<bool> bRan{false}, aSawB{false};
  Platform::WaitDispatcher dispatcher;
  ASSERT_TRUE(dispatcher.Add(a.Fd(), [&] {
    a.Consume();
    TestSupport::WaitUntil([&] { return bRan.load(); }, 1s, 2ms);
    aSawB = bRan.load();
    return false;
  }));
  ASSERT_TRUE(dispatcher.Add(b.Fd(), [&] {
    b.Consume();
    bRan = true;
    return false;
  }));
  ASSERT_TRUE(dispatcher.Start());
  a.Set();
  std::this_thread::sleep_for(20ms);
  b.Set();
  TestSupport::WaitUntil([&] { return aSawB.load(); }, 1s, 2ms);
  dispatcher.Close();
  EXPECT_TRUE(aSawB.load());
}

// Close is called while the callback sleeps its 100 ms; finished being true shows that Close
// waited for it.
TEST(WaitDispatcherTest, CloseWaitsForRunningCallbacksAndCancelsPendingOnes) {
  Platform::Event e;
  ASSERT_TRUE(Platform::Event::Create(e));
  std::atomic<bool> inside{false}, finished{false};
  std::atomic<int> runs{0};
  Platform::WaitDispatcher dispatcher;
  ASSERT_TRUE(dispatcher.Add(e.Fd(), [&] {
    runs.fetch_add(1);
    inside = true;
    std::this_thread::sleep_for(100ms);
    finished = true;
    return true;  // would be armed again, with the event still set
  }));
  ASSERT_TRUE(dispatcher.Start());
  e.Set();
  TestSupport::WaitUntil([&] { return inside.load(); }, 10s, 1ms);
  dispatcher.Close();
  EXPECT_TRUE(finished.load());
  // The event was never consumed and the callback asked to be armed again, yet after Close and a
  // further 20 ms it has still run only once.
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(runs.load(), 1);
}

// The mutex guards worker, which is written on the work thread and read here.
TEST(WaitDispatcherTest, WorkItemRunsOnceOnAThreadOfItsOwn) {
  Platform::WaitDispatcher dispatcher;
  std::atomic<int> runs{0};
  std::atomic<bool> onWorkThread{false};
  std::thread::id caller = std::this_thread::get_id(), worker;
  std::mutex m;
  ASSERT_TRUE(dispatcher.Submit([&] {
    runs.fetch_add(1);
    onWorkThread = dispatcher.OnWorkThread();
    std::lock_guard<std::mutex> lock(m);
    worker = std::this_thread::get_id();
  }));
  // The test expects a second Submit, made before WaitForWork, to be refused, and its item never
  // runs, since runs stays 1.
  EXPECT_FALSE(dispatcher.Submit([&] { runs.fetch_add(1); }));
  // Blocks until the submitted item has finished, so the checks below see everything it wrote.
  dispatcher.WaitForWork();
  EXPECT_EQ(runs.load(), 1);
  EXPECT_TRUE(onWorkThread.load());
  std::lock_guard<std::mutex> lock(m);
  EXPECT_NE(worker, caller);
}

}  // namespace
