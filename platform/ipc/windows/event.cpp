#include "platform/ipc/event.h"

#include "platform/windows/win32.h"

namespace Platform {

// Manual-reset events: Set leaves the event signalled until Consume resets it, so a wait on it
// never consumes it by itself, as a poll on an eventfd does not. A Set that comes between
// Consume's check and its reset is merged into the wake-up being consumed, as an eventfd's read
// takes every write before it.
bool Event::Create(Event& out) {
  out.fd_.Reset(Win32::FromHandle(CreateEventW(nullptr, TRUE, FALSE, nullptr)));
  return out.fd_.Valid();
}

bool Event::Adopt(UniqueFd fd, Event& out) {
  if (!fd.Valid() || Win32::ObjectTypeName(Win32::ToHandle(fd.Get())) != L"Event") return false;
  out.fd_ = std::move(fd);
  return true;
}

bool Event::Duplicate(Event& out) const {
  out.fd_.Reset(Win32::DuplicateInProcess(fd_.Get()));
  return out.fd_.Valid();
}

void Event::Set() const { SetEvent(Win32::ToHandle(fd_.Get())); }

bool Event::Consume() const { return ConsumeFd(fd_.Get()); }

bool Event::ConsumeFd(NativeHandle fd) {
  const HANDLE event = Win32::ToHandle(fd);
  if (WaitForSingleObject(event, 0) != WAIT_OBJECT_0) return false;
  ResetEvent(event);
  return true;
}

bool Event::IsSet() const { return WaitForSingleObject(Win32::ToHandle(fd_.Get()), 0) == WAIT_OBJECT_0; }

int WaitAny(std::span<const NativeHandle> fds, int timeoutMs) {
  if (fds.empty() || fds.size() > MAXIMUM_WAIT_OBJECTS) return -2;
  HANDLE handles[MAXIMUM_WAIT_OBJECTS];
  for (size_t i = 0; i < fds.size(); ++i) handles[i] = Win32::ToHandle(fds[i]);
  // With several signalled, the system reports the lowest index, as the Linux side does.
  const DWORD result = WaitForMultipleObjects(static_cast<DWORD>(fds.size()), handles, FALSE,
                                              timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
  if (result == WAIT_TIMEOUT) return -1;
  if (result < WAIT_OBJECT_0 + fds.size()) return static_cast<int>(result - WAIT_OBJECT_0);
  return -2;  // a failed wait, or an abandoned mutex someone handed over as an event
}

}  // namespace Platform
