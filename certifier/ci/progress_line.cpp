#include "certifier/ci/progress_line.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/terminal.h"

namespace TrcValidator {
namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(250);
constexpr long long kShortestShownWaitMs = 1000;
constexpr const char* kClear = "\r\x1b[K";

long long NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Cut to the terminal's width, so the line never wraps (a wrapped line would not be cleared whole).
std::string FitToTerminal(const std::string& text) {
  const int width = Platform::StandardErrorColumns();
  if (width < 2) return text;
  const size_t columns = static_cast<size_t>(width) - 1u;
  size_t characters = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool starts = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    if (starts && ++characters > columns) return text.substr(0, i);
  }
  return text;
}

}  // namespace

// Everything below is guarded by `mutex`, except `active`: set by the main thread at the start and
// the end of the line's life, read by WriteLine on any thread to skip the lock when unused.
struct ProgressState {
  std::mutex mutex;
  std::condition_variable wake;
  std::atomic<bool> active{false};
  bool stopping = false;
  std::thread redrawer;
  std::thread::id owner;  // the thread that started the line: only its waits are shown
  const ProgressWait* wait = nullptr;
  int ordinal = 0;
  int count = 0;
  std::string test;
  std::string drawn;  // the text on the screen now; empty: nothing shown

  static std::string Describe(const ProgressWait& wait, const std::string& test, int ordinal, int count) {
    std::string text;
    if (!test.empty()) text = "[" + std::to_string(ordinal) + "/" + std::to_string(count) + "] " + test + " \u00b7 ";
    text += wait.what_;
    text += " \u00b7 " + std::to_string((NowMs() - wait.startMs_) / 1000) + " s";
    if (wait.limitMs_ >= 0) text += " / " + std::to_string(wait.limitMs_ / 1000) + " s";
    return text;
  }

  // With the lock held.
  void Redraw() {
    const bool show = wait != nullptr && (wait->limitMs_ < 0 || wait->limitMs_ >= kShortestShownWaitMs);
    const std::string text = show ? FitToTerminal(Describe(*wait, test, ordinal, count)) : std::string();
    if (text == drawn) return;
    Platform::WriteToStandardError(text.empty() ? std::string(kClear) : "\r" + text + "\x1b[K");
    drawn = text;
  }

  void ClearLocked() {
    if (drawn.empty()) return;
    Platform::WriteToStandardError(kClear);
    drawn.clear();
  }

  void Run() {
    std::unique_lock<std::mutex> lock(mutex);
    while (!stopping) {
      Redraw();
      wake.wait_for(lock, kRedrawInterval);
    }
    ClearLocked();
  }
};

namespace {

ProgressState& State() {
  static ProgressState state;
  return state;
}

}  // namespace

bool StartProgressLine() {
  ProgressState& state = State();
  if (state.active.load() || !Platform::StandardErrorIsTerminal()) return false;
  state.stopping = false;
  state.owner = std::this_thread::get_id();
  state.redrawer = std::thread(&ProgressState::Run, &state);
  state.active = true;
  return true;
}

void StopProgressLine() {
  // The end of a run and an early end on the event thread may meet here; one of them ends the line.
  static std::mutex stopMutex;
  const std::lock_guard<std::mutex> stopping(stopMutex);
  ProgressState& state = State();
  if (!state.active.load()) return;
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    state.stopping = true;
  }
  state.wake.notify_all();
  if (state.redrawer.joinable()) state.redrawer.join();  // the thread clears the line as it ends
  state.active = false;
}

bool ProgressLineShown() { return State().active.load(); }

void SetProgressTest(int ordinal, int count, const std::string& name) {
  ProgressState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.ordinal = ordinal;
  state.count = count;
  state.test = name;
}

ProgressWait::ProgressWait(const char* what, long long limitMs)
    : previous_(nullptr), what_(what), limitMs_(limitMs), startMs_(NowMs()) {
  ProgressState& state = State();
  if (!state.active.load(std::memory_order_relaxed)) return;
  std::lock_guard<std::mutex> lock(state.mutex);
  // A wait on another thread (an early end's quit on the event thread) would break the nesting.
  if (state.owner != std::this_thread::get_id()) return;
  previous_ = state.wait;
  state.wait = this;
  registered_ = true;
}

ProgressWait::~ProgressWait() {
  if (!registered_) return;
  ProgressState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.wait = previous_;  // the next redraw shows the outer wait, or clears the line
}

namespace {

// BeforeLine takes the state's lock (when the line is in use) and AfterLine gives it back, on the
// thread that writes the line; `t_held` pairs them.
thread_local bool t_held = false;

class ClearedForLines final : public LineListener {
 public:
  void BeforeLine() override {
    ProgressState& state = State();
    if (!state.active.load(std::memory_order_relaxed)) return;
    state.mutex.lock();
    t_held = true;
    state.ClearLocked();
  }
  void OnLine(Console, const std::string&) override {}
  void AfterLine() override {
    if (!t_held) return;
    t_held = false;
    State().mutex.unlock();
  }
};

}  // namespace

LineListener& ProgressLineListener() {
  static ClearedForLines listener;
  return listener;
}

std::string PassedFailedLine(int passed, int failed, long long elapsedMs) {
  const long long seconds = elapsedMs / 1000;
  const std::string time = seconds < 60 ? std::to_string(seconds) + " s"
                                        : std::to_string(seconds / 60) + " min " + std::to_string(seconds % 60) + " s";
  return std::to_string(passed) + " passed, " + std::to_string(failed) + " failed in " + time;
}

void PrintClosingCount(int passed, int failed, long long elapsedMs) {
  if (!Platform::StandardErrorIsTerminal()) return;
  Platform::WriteToStandardError(PassedFailedLine(passed, failed, elapsedMs) + "\n");
}

}  // namespace TrcValidator
