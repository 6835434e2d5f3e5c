#include "platform/ending_signal_guard.h"

#include <system_error>

#include "platform/ending_signal_system.h"

namespace Platform {

using namespace EndingSignals;

EndingSignalGuard::~EndingSignalGuard() { Disarm(); }

bool EndingSignalGuard::Arm(std::function<void()> finish, bool interruptFinishes) {
  if (Armed()) {
    return true;  // the watcher may be reading its `finish` now
  }
  if (!pipe_.Open()) {
    return false;
  }
  finish_ = std::move(finish);
  try {
    watcher_ = std::thread(&EndingSignalGuard::WatcherMain, this);
  } catch (const std::system_error&) {
    pipe_.Close();
    return false;
  }
  received.store(0);
  wakeHandle.store(pipe_.WriteFd());
  InstallHandlers(interruptFinishes);
  return true;
}

void EndingSignalGuard::Disarm() {
  if (!Armed()) {
    return;
  }
  if (std::this_thread::get_id() == watcher_.get_id()) {
    return;  // `finish` ending the capture: the watcher ends the process next
  }
  RemoveHandlers();
  // A handler still running sees no pipe from here on, or has its byte in it before the stop.
  wakeHandle.store(kNoHandle);
  while (inHandler.load() != 0) {
    std::this_thread::yield();
  }
  // A signal that came before the handlers went is already in the pipe, ahead of the stop.
  pipe_.Write(kStopWatcher);
  watcher_.join();
  pipe_.Close();
}

void EndingSignalGuard::WatcherMain() {
  unsigned char signal = kStopWatcher;
  if (!pipe_.Read(signal) || signal == kStopWatcher) {
    return;
  }
  if (finish_) {
    finish_();
  }
  EndAsTheSignalWould(signal);
}

}  // namespace Platform
