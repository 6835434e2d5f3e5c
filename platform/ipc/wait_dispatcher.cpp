#include "platform/ipc/wait_dispatcher.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/unique_fd.h"

namespace Platform {

namespace {
constexpr uint64_t kStopKey = ~uint64_t{0};
}

struct WaitDispatcher::State {
  struct Wait {
    int fd;
    WaitCallback callback;
  };

  UniqueFd epoll{epoll_create1(EPOLL_CLOEXEC)};
  UniqueFd stop{eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
  std::mutex mutex;
  std::vector<Wait> waits;        // guarded by mutex; never shrinks, so indices stay valid
  std::vector<std::thread> workers;
  bool started = false;           // guarded by mutex
  // Read by workers before each callback, set by Close: once true no new callback begins.
  std::atomic<bool> closed{false};
  std::thread work;
  bool workSubmitted = false;     // guarded by mutex
  // Written by the work thread at its start, read by WaitForWork/OnWorkThread on other threads.
  std::atomic<std::thread::id> workThreadId{};
  std::mutex workJoinMutex;       // serialises the joins of the work thread

  void Arm(size_t index) {
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLONESHOT;
    ev.data.u64 = index;
    epoll_ctl(epoll.Get(), EPOLL_CTL_MOD, waits[index].fd, &ev);
  }

  void WorkerLoop() {
    for (;;) {
      epoll_event ev{};
      int n = epoll_wait(epoll.Get(), &ev, 1, -1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || ev.data.u64 == kStopKey || closed.load(std::memory_order_acquire)) return;
      size_t index = static_cast<size_t>(ev.data.u64);
      WaitCallback* callback;
      {
        std::lock_guard<std::mutex> lock(mutex);
        callback = &waits[index].callback;
      }
      bool again = (*callback)();
      if (again && !closed.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> lock(mutex);
        Arm(index);
      }
    }
  }
};

WaitDispatcher::WaitDispatcher() : state_(std::make_shared<State>()) {
  if (state_->epoll.Valid() && state_->stop.Valid()) {
    epoll_event ev{};
    ev.events = EPOLLIN;  // level-triggered: once set it wakes every worker
    ev.data.u64 = kStopKey;
    epoll_ctl(state_->epoll.Get(), EPOLL_CTL_ADD, state_->stop.Get(), &ev);
  }
}

WaitDispatcher::~WaitDispatcher() {
  Close();
  WaitForWork();
  // A dispatcher dropped by its own work item: the thread keeps the state alive and ends by itself.
  if (state_->work.joinable()) state_->work.detach();
}

bool WaitDispatcher::Add(int fd, WaitCallback callback) {
  State& s = *state_;
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.epoll.Valid() || !s.stop.Valid() || s.closed.load() || s.started) return false;
  epoll_event ev{};
  ev.events = EPOLLONESHOT;  // registered disarmed; Start arms it
  ev.data.u64 = s.waits.size();
  if (epoll_ctl(s.epoll.Get(), EPOLL_CTL_ADD, fd, &ev) != 0) return false;
  s.waits.push_back(State::Wait{fd, std::move(callback)});
  return true;
}

bool WaitDispatcher::Start() {
  State& s = *state_;
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.started) return true;
  if (s.closed.load()) return false;
  s.started = true;
  for (size_t i = 0; i < s.waits.size(); ++i) {
    s.workers.emplace_back([st = state_] { st->WorkerLoop(); });
  }
  for (size_t i = 0; i < s.waits.size(); ++i) s.Arm(i);
  return true;
}

void WaitDispatcher::Close() {
  State& s = *state_;
  s.closed.store(true, std::memory_order_release);
  uint64_t one = 1;
  if (write(s.stop.Get(), &one, sizeof one) < 0) {
    // Saturated counter: the stop event is set already.
  }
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
