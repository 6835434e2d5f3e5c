#pragma once

// Pseudo-terminals and file descriptors for the platform facilities' tests; temporary folders,
// environment overrides and file contents come from the test-support kit.

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "platform/unique_fd.h"

namespace PlatformTest {

// A pseudo-terminal pair: the master end in the test's hand, the slave end standing in for a
// device or console.
struct PseudoTerminal {
  Platform::UniqueFd master;
  std::string slavePath;

  bool Open() {
    master.Reset(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!master || ::grantpt(master.Get()) != 0 || ::unlockpt(master.Get()) != 0) return false;
    const char* name = ::ptsname(master.Get());
    if (name == nullptr) return false;
    slavePath = name;
    return true;
  }

  Platform::UniqueFd OpenSlave() const {
    return Platform::UniqueFd(::open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  }
};

// Waits until `fd` has something to read (or its writer has gone); false after `timeoutMs`.
// Bytes written to a pseudo-terminal's master reach the slave a moment later, not within write().
inline bool WaitReadable(int fd, int timeoutMs = 5000) {
  pollfd entry{fd, POLLIN, 0};
  return ::poll(&entry, 1, timeoutMs) > 0;
}

inline bool WriteAllTo(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace PlatformTest
