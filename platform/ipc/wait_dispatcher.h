#pragma once

#include <functional>
#include <memory>
#include <thread>

#include "platform/native_handle.h"

namespace Platform {

// Runs callbacks when descriptors turn readable, standing in for thread-pool waits. Each wait has
// a worker of its own that sleeps in epoll on the wait's descriptor and the stop event: a wait's
// callback never runs twice at once and runs again only when it asks to, so the messages of one
// wait are handled strictly in order, different waits run in parallel, and a busy wait never
// starves another. A separate work item runs on a thread of its own.
//
// Thread use: Add and Start from the owner before the waits fire; Close and WaitForWork from any
// thread, including a callback or the work item (which then are not waited for).
class WaitDispatcher {
 public:
  // Returns true to be armed again, false to stop waiting.
  using WaitCallback = std::function<bool()>;
  using WorkItem = std::function<void()>;

  WaitDispatcher();
  ~WaitDispatcher();
  WaitDispatcher(const WaitDispatcher&) = delete;
  WaitDispatcher& operator=(const WaitDispatcher&) = delete;

  // Registers a wait on fd (not yet armed); false on failure or after Close.
  bool Add(NativeHandle fd, WaitCallback callback);
  // Starts one worker per registered wait; a second call does nothing.
  bool Start();
  // Cancels the waits: callbacks not yet begun never run; running ones are waited for, except one
  // running on the calling thread. Idempotent.
  void Close();
  // Runs `work` on a thread of its own; only the first submission runs, later ones are dropped.
  bool Submit(WorkItem work);
  // Waits until the submitted work item has finished, unless called from the work item itself.
  void WaitForWork();
  bool OnWorkThread() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace Platform
