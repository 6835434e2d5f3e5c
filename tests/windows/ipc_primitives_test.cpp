// The IPC primitives' Windows side: events, sections of the paging file, a peer's exit, waits and
// the wait dispatcher.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/ipc/adaptive_spin.h"
#include "platform/ipc/event.h"
#include "platform/ipc/peer_watch.h"
#include "platform/ipc/shared_memory.h"
#include "platform/ipc/wait_dispatcher.h"
#include "platform/process.h"
#include "tests/support/wait_until.h"
#include "tests/windows/windows_test_support.h"

namespace {

using Platform::Event;
using Platform::NativeHandle;
using Platform::SharedMemory;
using Platform::UniqueFd;
using TestSupport::WaitUntil;

// Two handles on one event: a Set through one shows through the other, repeated Sets merge, and
// one Consume clears it for both.
TEST(EventTest, ASetStaysUntilConsumedAndEveryHandleSeesIt) {
  Event event;
  ASSERT_TRUE(Event::Create(event));
  Event second;
  ASSERT_TRUE(event.Duplicate(second));
  EXPECT_FALSE(event.IsSet());
  // Consume on an unset event returns false, which tells callers that no signal was pending.
  EXPECT_FALSE(event.Consume());
  event.Set();
  event.Set();  // merged with the first
  EXPECT_TRUE(second.IsSet());
  // A wait does not consume it: a manual-reset use (the disconnect event) wakes every waiter.
  const NativeHandle handle = second.Fd();
  EXPECT_EQ(Platform::WaitAny(std::span<const NativeHandle>(&handle, 1), 0), 0);
  EXPECT_EQ(Platform::WaitAny(std::span<const NativeHandle>(&handle, 1), 0), 0);
  // ConsumeFd clears the event through the raw handle, so the first handle then reads it as unset.
  EXPECT_TRUE(Event::ConsumeFd(second.Fd()));
  EXPECT_FALSE(event.IsSet());
  EXPECT_FALSE(event.Consume());
}

TEST(EventTest, WaitAnyGivesTheLowestSignalledIndexOrATimeout) {
  Event events[3];
  for (Event& e : events) ASSERT_TRUE(Event::Create(e));
  const NativeHandle handles[3] = {events[0].Fd(), events[1].Fd(), events[2].Fd()};
  // With nothing set and a timeout of 0, WaitAny gives -1.
  EXPECT_EQ(Platform::WaitAny(handles, 0), -1);
  events[2].Set();
  events[1].Set();
  // Events 1 and 2 are both set; the lower index, 1, is the one reported.
  EXPECT_EQ(Platform::WaitAny(handles, 0), 1);
  std::thread setter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    events[0].Set();
  });
  // Clearing 1 and 2 first leaves only event 0, set by the thread after about 50 ms, to end the
  // wait.
  events[1].Consume();
  events[2].Consume();
  EXPECT_EQ(Platform::WaitAny(handles, 10000), 0);
  setter.join();
  // An empty span gives -2, distinct from the -1 of a timeout.
  EXPECT_EQ(Platform::WaitAny({}, 0), -2);
}

TEST(EventTest, OnlyAnEventIsAdopted) {
  Event event;
  ASSERT_TRUE(Event::Create(event));
  Event adopted;
  // Adopt owns a duplicate of the handle, and setting through it is seen by the original `event`.
  ASSERT_TRUE(Event::Adopt(UniqueFd(Platform::Win32DuplicateForTest(event.Fd())), adopted));
  adopted.Set();
  EXPECT_TRUE(event.IsSet());

  SharedMemory memory;
  ASSERT_TRUE(SharedMemory::Create(4096, memory));
  // Handles that are not an event are refused: a section's duplicate and an empty UniqueFd.
  EXPECT_FALSE(Event::Adopt(memory.DuplicateFd(), adopted));
  EXPECT_FALSE(Event::Adopt(UniqueFd(), adopted));
}

TEST(SharedMemoryTest, ABlockOpenedFromItsHandleIsTheSameZeroFilledMemory) {
  SharedMemory created;
  // Three pages plus 100 bytes, a size that is not a whole number of pages. Every byte must read
  // as zero, and bytes written at the very end through one mapping must appear through the other.
  ASSERT_TRUE(SharedMemory::Create(3 * 4096 + 100, created));
  for (size_t i = 0; i < created.Size(); ++i) ASSERT_EQ(created.Data()[i], 0) << i;
  SharedMemory opened;
  ASSERT_TRUE(SharedMemory::Open(created.DuplicateFd(), 3 * 4096 + 100, opened));
  std::memcpy(created.Data() + created.Size() - 5, "ring", 5);
  EXPECT_STREQ(reinterpret_cast<const char*>(opened.Data() + opened.Size() - 5), "ring");
}

TEST(SharedMemoryTest, ABlockOfAnotherSizeOrAnotherKindIsRefused) {
  SharedMemory created;
  ASSERT_TRUE(SharedMemory::Create(8192, created));
  SharedMemory opened;
  // A page short (the view's end would fault) or a page long.
  EXPECT_FALSE(SharedMemory::Open(created.DuplicateFd(), 8193, opened));
  EXPECT_FALSE(SharedMemory::Open(created.DuplicateFd(), 4096, opened));
  Event event;
  ASSERT_TRUE(Event::Create(event));
  // An event's handle is refused as memory, and after these failures `opened` holds no mapping.
  EXPECT_FALSE(SharedMemory::Open(UniqueFd(Platform::Win32DuplicateForTest(event.Fd())), 8192, opened));
  EXPECT_EQ(opened.Data(), nullptr);
}

TEST(PeerWatchTest, APeersExitIsSeenThroughItsHandle) {
  // VLM_TEST_CHILD chooses the child's behaviour and is set only around Start.
  SetEnvironmentVariableA("VLM_TEST_CHILD", "wait");
  int error = -1;
  Platform::ChildProcess child = Platform::ChildProcess::Start(
      (WindowsTest::ProgramFolder() / "vlm_windows_test_child.exe").string(), error);
  SetEnvironmentVariableA("VLM_TEST_CHILD", nullptr);
  ASSERT_TRUE(child.Valid());
  Platform::PeerWatch watch;
  // The watch is opened by process id. Its handle signals when the child exits, which the wait
  // below sees after Kill.
  ASSERT_TRUE(Platform::PeerWatch::Open(static_cast<uint32_t>(child.Pid()), watch));
  EXPECT_FALSE(watch.HasExited());
  child.Kill();
  const NativeHandle handle = watch.Fd();
  EXPECT_EQ(Platform::WaitAny(std::span<const NativeHandle>(&handle, 1), 10000), 0);
  EXPECT_TRUE(watch.HasExited());
  child.Reap();

  Platform::PeerWatch none;
  // Process id 0 cannot be watched.
  EXPECT_FALSE(Platform::PeerWatch::Open(0, none));
  // The platform's process id agrees with the Win32 call.
  EXPECT_EQ(Platform::CurrentProcessId(), GetCurrentProcessId());
}

TEST(WaitDispatcherTest, EachWaitsCallbackRunsWhileItsEventIsSetOneAtATime) {
  Event first;
  Event second;
  ASSERT_TRUE(Event::Create(first));
  ASSERT_TRUE(Event::Create(second));
  std::atomic<int> firstRuns{0};
  std::atomic<int> secondRuns{0};
  std::atomic<int> running{0};
  std::atomic<bool> overlapped{false};
  Platform::WaitDispatcher dispatcher;
  // This callback counts the callbacks running when it begins. Any nonzero count marks overlap,
  // which must never occur.
  ASSERT_TRUE(dispatcher.Add(first.Fd(), [&] {
    overlapped = overlapped || running.fetch_add(1) != 0;
    first.Consume();
    ++firstRuns;
    running.fetch_sub(1);
    return true;
  }));
  ASSERT_TRUE(dispatcher.Add(second.Fd(), [&] {
    second.Consume();
    ++secondRuns;
    return secondRuns < 2;  // stops waiting after its second run
  }));
  ASSERT_TRUE(dispatcher.Start());
  first.Set();
  ASSERT_TRUE(WaitUntil([&] { return firstRuns == 1; }));
  first.Set();
  ASSERT_TRUE(WaitUntil([&] { return firstRuns == 2; }));
  // The third Set stays set because the wait was dropped after the callback returned false. Its
  // 500 ms wait then simply runs out and the run count stays at 2.
  for (int i = 0; i < 3; ++i) {
    second.Set();
    WaitUntil([&] { return !second.IsSet(); }, std::chrono::milliseconds(500));
  }
  EXPECT_EQ(secondRuns, 2);
  EXPECT_FALSE(overlapped);

  // Once closed, no callback starts even with `first` set, and a new Add is refused.
  dispatcher.Close();
  first.Set();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(firstRuns, 2);  // closed: no callback begins any more
  EXPECT_FALSE(dispatcher.Add(first.Fd(), [] { return true; }));
}

TEST(WaitDispatcherTest, TheWorkItemRunsOnceOnAThreadOfItsOwn) {
  Platform::WaitDispatcher dispatcher;
  std::atomic<int> runs{0};
  std::atomic<bool> onWorkThread{false};
  ASSERT_TRUE(dispatcher.Submit([&] {
    onWorkThread = dispatcher.OnWorkThread();
    ++runs;
  }));
  // A second Submit is refused while the first item is accepted.
  EXPECT_FALSE(dispatcher.Submit([&] { ++runs; }));
  // Returns after the item has run; OnWorkThread was true inside it and is false here on the
  // test's thread.
  dispatcher.WaitForWork();
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(onWorkThread);
  EXPECT_FALSE(dispatcher.OnWorkThread());
}

TEST(AdaptiveSpinTest, ASpinCatchesWhatIsReadyAndSkipsAfterAMiss) {
  // A ready condition returns true. A miss returns false and sets Skipping to 4, the count given
  // to the constructor.
  Platform::AdaptiveSpin spin(std::chrono::microseconds(50), 4);
  EXPECT_TRUE(spin.Spin([] { return true; }));
  EXPECT_FALSE(spin.Spin([] { return false; }));
  EXPECT_EQ(spin.Skipping(), 4);
}

}  // namespace
