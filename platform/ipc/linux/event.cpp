/*
 * Event turns a non-blocking eventfd into a flag. Set adds 1 to the counter, Consume reads it back
 * to zero, and IsSet polls without consuming. Adopt accepts a descriptor from elsewhere only after
 * the /proc link shows it is an eventfd. WaitAny polls a set of descriptors for readability under
 * one overall timeout. It returns the first ready index, -1 on time-out, or -2 on error.
 */
#include "platform/ipc/event.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/clock.h"

namespace Platform {

namespace {

bool IsEventFd(int fd) {
  char link[64];
  char target[64] = {};
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  // The size is one less than the buffer, and the buffer was zero-filled, so the link target stays
  // NUL-terminated for strcmp. If /proc is unavailable, the check fails.
  ssize_t n = readlink(link, target, sizeof target - 1);
  return n > 0 && std::strcmp(target, "anon_inode:[eventfd]") == 0;
}

}  // namespace

bool Event::Create(Event& out) {
  out.fd_.Reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  return out.fd_.Valid();
}

bool Event::Adopt(UniqueFd fd, Event& out) {
  if (!fd.Valid() || !IsEventFd(fd.Get())) return false;
  int flags = fcntl(fd.Get(), F_GETFL);
  // O_NONBLOCK lets Consume fail on a zero counter instead of blocking. The flag belongs to the
  // open file description, which the sender's copy shares.
  if (flags < 0 || fcntl(fd.Get(), F_SETFL, flags | O_NONBLOCK) != 0) return false;
  out.fd_ = std::move(fd);
  return true;
}

bool Event::Duplicate(Event& out) const {
  // Uses the lowest free descriptor number, marked close-on-exec.
  out.fd_.Reset(fcntl(fd_.Get(), F_DUPFD_CLOEXEC, 0));
  return out.fd_.Valid();
}

void Event::Set() const {
  uint64_t one = 1;
  // EAGAIN means the counter is saturated: the event is signalled already.
  while (write(fd_.Get(), &one, sizeof one) < 0 && errno == EINTR) {
  }
}

bool Event::Consume() const { return ConsumeFd(fd_.Get()); }

// Without EFD_SEMAPHORE the read returns the counter and resets it to 0, so several Sets collapse
// into one Consume. On a zero counter the read fails with EAGAIN and this returns false.
bool Event::ConsumeFd(NativeHandle fd) {
  uint64_t value = 0;
  ssize_t n;
  do {
    n = read(fd, &value, sizeof value);
  } while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(sizeof value);
}

bool Event::IsSet() const {
  int fd = fd_.Get();
  return WaitAny(std::span<const int>(&fd, 1), 0) == 0;
}

int WaitAny(std::span<const NativeHandle> fds, int timeoutMs) {
  pollfd local[8];
  std::vector<pollfd> heap;
  pollfd* p = local;
  if (fds.size() > 8) {
    heap.resize(fds.size());
    p = heap.data();
  }
  for (size_t i = 0; i < fds.size(); ++i) p[i] = pollfd{fds[i], POLLIN, 0};
  // A negative timeout makes poll wait forever, so no deadline is needed; 0 means a single check.
  long long deadline = timeoutMs < 0 ? 0 : MonotonicMilliseconds() + timeoutMs;
  for (;;) {
    int wait = timeoutMs;
    // Remaining time is recomputed after each EINTR. For example, with a 100 ms timeout
    // interrupted at 60 ms, the next poll waits 40 ms.
    if (timeoutMs > 0) {
      long long left = deadline - MonotonicMilliseconds();
      wait = left > 0 ? static_cast<int>(left) : 0;
    }
    int n = poll(p, fds.size(), wait);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -2;
    }
    if (n == 0) return -1;
    for (size_t i = 0; i < fds.size(); ++i) {
      // POLLNVAL means the descriptor is not open. Any other revents, including POLLHUP and
      // POLLERR, counts as ready, lowest index first.
      if (p[i].revents & POLLNVAL) return -2;
      if (p[i].revents) return static_cast<int>(i);
    }
  }
}

}  // namespace Platform
