/*
 * Reports whether each standard stream is a terminal and gives standard error's width in columns,
 * or 0 when the query fails. It writes text to standard error, resuming after partial writes and
 * EINTR and stopping silently on other errors.
 */
#include "platform/terminal.h"

#include <errno.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace Platform {

bool StandardInputIsTerminal() { return isatty(STDIN_FILENO) == 1; }

bool StandardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

int StandardErrorColumns() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

void WriteToStandardError(std::string_view text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(STDERR_FILENO, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace Platform
