#include "platform/ipc/wait_dispatcher.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/unique_fd.h"
#include "platform/windows/win32.h"

namespace Platform {

struct WaitDispatcher::State {
  struct Wait {
    NativeHandle fd;
    WaitCallback callback;
  };

  // Manual-reset, set once by Close, never reset.
  UniqueFd stop{Win32::FromHandle(CreateEventW(nullptr, TRUE, FALSE, nullptr))};
  std::mutex mutex;
  std::vector<Wait> waits;        // guarded by mutex; fixed once started
  std::vector<std::thread> workers;
  bool started = false;           // guarded by mutex
  // Read by workers before each callback, set by Close: once true no new callback begins.
  std::atomic<bool> closed{false};
  std::thread work;
  bool workSubmitted = false;     // guarded by mutex
  // Written by the work thread at its start, read by WaitForWork/OnWorkThread on other threads.
  std::atomic<std::thread::id> workThreadId{};
  std::mutex workJoinMutex;       // serialises the joins of the work thread

  // The wait's own worker: sleeps until the wait's object or the stop event is signalled. With
  // both signalled the wait's index (0) comes first, but `closed` is checked before each callback.
  void WaitLoop(NativeHandle fd, WaitCallback& callback) {
    const HANDLE handles[2] = {Win32::ToHandle(fd), Win32::ToHandle(stop.Get())};
    for (;;) {
      const DWORD ready = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
      if (ready != WAIT_OBJECT_0 || closed.load(std::memory_order_acquire)) return;
      if (!callback()) return;
    }
  }
};

WaitDispatcher::WaitDispatcher() : state_(std::make_shared<State>()) {}

WaitDispatcher::~WaitDispatcher() {
  Close();
  WaitForWork();
  // A dispatcher dropped by its own work item: the thread keeps the state alive and ends by itself.
  if (state_->work.joinable()) state_->work.detach();
}

bool WaitDispatcher::Add(NativeHandle fd, WaitCallback callback) {
  State& s = *state_;
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.stop.Valid() || !IsHandle(fd) || s.closed.load() || s.started) return false;
  s.waits.push_back(State::Wait{fd, std::move(callback)});
  return true;
}

bool WaitDispatcher::Start() {
  State& s = *state_;
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.started) return true;
  if (s.closed.load()) return false;
  s.started = true;
  for (State::Wait& wait : s.waits) {
    s.workers.emplace_back([st = state_, &wait] { st->WaitLoop(wait.fd, wait.callback); });
  }
  return true;
}

void WaitDispatcher::Close() {
  State& s = *state_;
  s.closed.store(true, std::memory_order_release);
  SetEvent(Win32::ToHandle(s.stop.Get()));
  // Each Close joins the workers it took out; no lock is held while joining, so a callback that
  // closes its own dispatcher cannot deadlock against another Close.
  std::vector<std::thread> workers;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    workers.swap(s.workers);
  }
  for (std::thread& t : workers) {
    if (t.get_id() == std::this_thread::get_id()) {
      t.detach();  // Close from inside a callback: that worker ends when the callback returns
    } else if (t.joinable()) {
      t.join();
    }
  }
}

bool WaitDispatcher::Submit(WorkItem work) {
  State& s = *state_;
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.workSubmitted) return false;
  s.workSubmitted = true;
  s.work = std::thread([st = state_, work = std::move(work)] {
    st->workThreadId.store(std::this_thread::get_id(), std::memory_order_release);
    work();
  });
  return true;
}

void WaitDispatcher::WaitForWork() {
  State& s = *state_;
  if (OnWorkThread()) return;
  std::lock_guard<std::mutex> joinLock(s.workJoinMutex);
  std::thread work;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.work.joinable() || s.work.get_id() == std::this_thread::get_id()) return;
    work.swap(s.work);
  }
  work.join();
}

bool WaitDispatcher::OnWorkThread() const {
  return state_->workThreadId.load(std::memory_order_acquire) == std::this_thread::get_id();
}

}  // namespace Platform
