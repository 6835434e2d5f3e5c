#include "sim/platform/linux/pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace Platform {

bool PseudoTerminal::Open() {
  UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!master) return false;
  // Non-blocking, so a program that never reads cannot hold the device's writes up for good.
  const int flags = ::fcntl(master.Get(), F_GETFL);
  if (flags < 0 || ::fcntl(master.Get(), F_SETFL, flags | O_NONBLOCK) != 0) return false;
  if (::grantpt(master.Get()) != 0 || ::unlockpt(master.Get()) != 0) return false;
  char path[128];
  if (::ptsname_r(master.Get(), path, sizeof path) != 0) return false;
  UniqueFd slave(::open(path, O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!slave) return false;
  termios settings{};
  if (::tcgetattr(slave.Get(), &settings) != 0) return false;
  ::cfmakeraw(&settings);
  if (::tcsetattr(slave.Get(), TCSANOW, &settings) != 0) return false;
  master_ = std::move(master);
  slave_ = std::move(slave);
  slavePath_ = path;
  return true;
}

int64_t PseudoTerminal::Read(void* buffer, size_t size, int timeoutMs) {
  pollfd ready{master_.Get(), POLLIN, 0};
  const int polled = ::poll(&ready, 1, timeoutMs);
  if (polled == 0 || (polled < 0 && errno == EINTR)) return 0;
  if (polled < 0) return -1;
  for (;;) {
    const ssize_t count = ::read(master_.Get(), buffer, size);
    if (count > 0) return count;
    if (count < 0 && errno == EINTR) continue;
    // EIO or an end of file: nobody holds the slave side (cannot happen while we keep it open).
    return count == 0 || errno == EAGAIN ? 0 : -1;
  }
}

bool PseudoTerminal::WriteAll(const void* data, size_t size, int timeoutMs) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (size > 0) {
    const ssize_t written = ::write(master_.Get(), bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno == EAGAIN) {
      pollfd ready{master_.Get(), POLLOUT, 0};
      const int polled = ::poll(&ready, 1, timeoutMs);
      if (polled > 0 || (polled < 0 && errno == EINTR)) continue;
      return false;  // the program has not read for that long: the rest is dropped
    }
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

}  // namespace Platform
