#include "certifier/ci/per_test_captures.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "certifier/console/output.h"
#include "telemetry/capture/capture_writer.h"

namespace TrcValidator {
namespace {

using VLM::Telemetry::TelemetryEvent;

// An early end waits this long for the writer to finish the open capture; the process ends then.
constexpr std::chrono::seconds kEarlyFinishLimit{5};

class TestCaptures {
 public:
  ~TestCaptures() { Stop(); }

  bool Start(const std::string& folder, std::string& problem) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error || !std::filesystem::is_directory(folder, error)) {
      problem = error ? error.message() : "Not a directory";
      return false;
    }
    folder_ = folder;
    pending_.reserve(kMostPendingRecords);
    writer_ = std::thread(&TestCaptures::WriterMain, this);
    started_.store(true);
    return true;
  }

  void NameNext(const std::string& name) { nextName_ = name; }

  std::string Begin() {
    if (!started_.load() || nextName_.empty()) return {};
    std::error_code error;
    std::filesystem::path path = std::filesystem::path(folder_) / (nextName_ + ".json");
    if (std::filesystem::path absolute = std::filesystem::absolute(path, error); !error) path = absolute;
    nextName_.clear();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      openPath_ = path.string();
      lost_ = 0;
      ended_ = false;
      feeding_.store(true);
    }
    wake_.notify_one();
    return path.string();
  }

  void Feed(const TelemetryEvent* const* events, int32_t count) {
    if (!feeding_.load(std::memory_order_relaxed) || count <= 0) return;
    bool wasEmpty = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!feeding_.load(std::memory_order_relaxed)) return;
      wasEmpty = pending_.empty();
      const size_t room = kMostPendingRecords - pending_.size();
      const size_t taken = std::min(room, static_cast<size_t>(count));
      for (size_t i = 0; i < taken; ++i) pending_.push_back(*events[i]);
      lost_ += static_cast<size_t>(count) - taken;
    }
    if (wasEmpty) wake_.notify_one();
  }

  // Stops feeding and asks the writer to finish; waits until it has, at most `limit` (none: no
  // limit). The capture's failure, if any, goes to `failure`.
  void End(std::optional<std::chrono::seconds> limit, std::string& failure) {
    if (!started_.load()) return;
    std::unique_lock<std::mutex> lock(mutex_);
    if (!feeding_.load() && !openPath_) return;  // no capture open
    feeding_.store(false);
    ended_ = true;
    wake_.notify_one();
    const auto finished = [this] { return !ended_; };
    if (limit) {
      if (!finished_.wait_for(lock, *limit, finished)) return;
    } else {
      finished_.wait(lock, finished);
    }
    failure = std::exchange(failure_, std::string());
  }

 private:
  void Stop() {
    if (!writer_.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    writer_.join();
  }

  // The writer thread: opens, writes and finishes the captures in the order they were asked for.
  void WriterMain() {
    VLM::Telemetry::CaptureWriter capture;
    std::vector<TelemetryEvent> batch;
    batch.reserve(kMostPendingRecords);
    std::vector<const TelemetryEvent*> pointers;
    std::string failure;  // of the capture being written
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stopping_ || openPath_ || ended_ || !pending_.empty(); });
      std::optional<std::string> open = std::exchange(openPath_, std::nullopt);
      batch.swap(pending_);
      const bool end = ended_;
      const size_t lost = lost_;
      const bool stop = stopping_;
      lock.unlock();

      if (open && !capture.Begin(*open)) failure = "Unable to write " + *open + ": " + capture.Failure();
      if (!batch.empty()) {
        pointers.clear();
        for (const TelemetryEvent& event : batch) pointers.push_back(&event);
        capture.Take(pointers.data(), static_cast<int32_t>(pointers.size()));
        batch.clear();
      }
      std::string finishFailure;
      if (end && capture.IsOpen()) {
        if (lost > 0) capture.RecordEventsLost(lost);
        const std::string path = capture.Path();
        std::string statistics;
        if (!capture.End(statistics)) finishFailure = "Unable to write " + path + ": " + capture.Failure();
      }

      lock.lock();
      if (end) {
        if (failure.empty()) failure = std::move(finishFailure);
        failure_ = std::exchange(failure, std::string());
        ended_ = false;
        finished_.notify_all();
      }
      if (stop) return;
    }
  }

  std::string folder_;    // main thread, set by Start
  std::string nextName_;  // main thread
  std::thread writer_;
  // Set once by Start on the main thread before the first test; read by every caller to skip the
  // rest while nothing is captured.
  std::atomic<bool> started_{false};
  // Whether fed events are kept: written under `mutex_` by Begin and End, read by Feed (event
  // thread) first without the lock, to skip it between tests.
  std::atomic<bool> feeding_{false};

  std::mutex mutex_;  // guards what follows, shared by the callers and the writer thread
  std::condition_variable wake_;      // the writer has something to do
  std::condition_variable finished_;  // the writer finished the capture End asked for
  std::vector<TelemetryEvent> pending_;  // fed, not yet taken by the writer
  std::optional<std::string> openPath_;  // a capture to open
  size_t lost_ = 0;       // records of the open capture that found the buffer full
  bool ended_ = false;    // End asked for the capture to be finished; the writer clears it
  bool stopping_ = false;
  std::string failure_;   // the last finished capture's failure, for End
};

TestCaptures& Captures() {
  static TestCaptures captures;
  return captures;
}

}  // namespace

bool StartTestCaptures(const std::string& folder, std::string& problem) { return Captures().Start(folder, problem); }

void NameNextTestCapture(const std::string& name) { Captures().NameNext(name); }

std::string BeginTestCapture() { return Captures().Begin(); }

void FeedTestCapture(const TelemetryEvent* const* events, int32_t count) { Captures().Feed(events, count); }

void EndTestCapture() {
  std::string failure;
  Captures().End(std::nullopt, failure);
  if (!failure.empty()) WriteLine(Console::Err, "WARNING: " + failure);
}

void FinishTestCaptureEarly() {
  std::string failure;
  Captures().End(kEarlyFinishLimit, failure);
}

}  // namespace TrcValidator
