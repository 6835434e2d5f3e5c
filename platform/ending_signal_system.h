#pragma once

// Between the capture guard's shared part (ending_signal_guard.cpp) and its system sides: the
// handlers' view of the armed guard, and what each system does to catch and to end.

#include <atomic>

#include "platform/native_handle.h"

namespace Platform::EndingSignals {

// The armed guard's wake pipe. Written by the main thread (Arm, Disarm) while the handlers are not
// installed or before they are removed, read by the handlers: lock-free atomics.
inline std::atomic<NativeHandle> wakeHandle{kNoHandle};
// Signals received since Arm; the handlers count, so the second one knows it is the second.
inline std::atomic<int> received{0};
// Handlers between loading wakeHandle and their write, on any thread; Disarm waits for none
// before it closes the pipe, so a handler never writes into a handle that has been reused.
inline std::atomic<int> inHandler{0};

static_assert(std::atomic<int>::is_always_lock_free, "used from a signal handler");

// The byte that stops the watcher; a handler writes anything else (its signal).
inline constexpr unsigned char kStopWatcher = 0;

// The system side (linux/, windows/). One guard is armed at a time, so the handlers it replaced
// live in the side's own file.
void InstallHandlers(bool interruptFinishes);
void RemoveHandlers();
// Ends the process as the signal the handler wrote would have ended it, after putting the terminal
// modes back.
[[noreturn]] void EndAsTheSignalWould(unsigned char signal);

}  // namespace Platform::EndingSignals
