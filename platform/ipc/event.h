#pragma once

#include <span>

#include "platform/unique_fd.h"

namespace Platform {

// A wake-up flag that another process can share: an eventfd (non-semaphore, non-blocking) on Linux,
// a manual-reset event object on Windows.
// Auto-reset use: Set() by the signalling side, WaitAny() + Consume() by the one waiting side.
// Manual-reset use: Set() once and never Consume(); every WaitAny() on it returns at once.
class Event {
 public:
  // A new unsignalled event; false when the system refuses one.
  static bool Create(Event& out);
  // Takes a descriptor received from another process; false (descriptor closed) unless it is an
  // eventfd (Windows: an event object). The descriptor is switched to non-blocking so a Consume()
  // never hangs.
  static bool Adopt(UniqueFd fd, Event& out);

  // A second handle on the same event (another descriptor for the same eventfd).
  bool Duplicate(Event& out) const;

  bool Valid() const { return fd_.Valid(); }
  NativeHandle Fd() const { return fd_.Get(); }
  // Signals the event; a counter already at its limit stays signalled, which is all a waiter needs.
  void Set() const;
  // Resets the event; true when it was signalled.
  bool Consume() const;
  // True while the event is signalled (does not reset it).
  bool IsSet() const;
  // Consume() for an event known only by its descriptor (one owned by a ring).
  static bool ConsumeFd(NativeHandle fd);

 private:
  UniqueFd fd_;
};

// Waits until one of the descriptors is readable (or hung up). Returns its index (the lowest
// when several are), -1 on time-out, -2 when the wait itself fails. timeoutMs < 0 waits forever.
int WaitAny(std::span<const NativeHandle> fds, int timeoutMs);

}  // namespace Platform
