#include "platform/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

namespace Platform {
namespace {


// The one place where a failed open becomes a port status.
SerialStatus OpenStatusFromErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENXIO:   // a device node without a device behind it
    case ENODEV:
      return SerialStatus::NotFound;
    case EBUSY:        // TIOCEXCL of another open (unprivileged openers)
    case EWOULDBLOCK:  // the flock of another open
      return SerialStatus::Busy;
    case EACCES:
    case EPERM:
      return SerialStatus::AccessDenied;
    default:
      return SerialStatus::OpenFailed;
  }
}

SerialResult Failure(SerialStatus status, int error) { return SerialResult{status, error == 0 ? EIO : error}; }

SerialRead ReadFailure(int error) {
  SerialRead result;
  result.status = SerialReadStatus::Error;
  result.systemError = error == 0 ? EIO : error;
  return result;
}

// The fields ApplyLineSettings sets, compared after writing them: tcsetattr succeeds when any one
// change took effect, so only a read-back proves that all of them did.
bool LineSettingsTookEffect(const termios& wanted, const termios& actual) {
  constexpr tcflag_t kInputBits = IXON | IXOFF | IXANY | INPCK | ICRNL | INLCR | IGNCR | ISTRIP;
  constexpr tcflag_t kControlBits = CSIZE | PARENB | CSTOPB;
  constexpr tcflag_t kLocalBits = ECHO | ICANON | ISIG | IEXTEN;
  return (wanted.c_iflag & kInputBits) == (actual.c_iflag & kInputBits) &&
         (wanted.c_cflag & kControlBits) == (actual.c_cflag & kControlBits) &&
         (wanted.c_lflag & kLocalBits) == (actual.c_lflag & kLocalBits) &&
         (wanted.c_oflag & OPOST) == (actual.c_oflag & OPOST) && cfgetispeed(&actual) == B115200 &&
         cfgetospeed(&actual) == B115200;
}

int PollOnce(int fd, short events, int timeoutMs, short& revents) {
  pollfd entry{fd, events, 0};
  const int ready = ::poll(&entry, 1, timeoutMs);
  revents = entry.revents;
  return ready;
}

}  // namespace

std::string SerialPortPath(std::string_view portName) {
  const int number = SerialPortNumber(portName);
  if (number == 0) return {};
  const char* folder = std::getenv("VLM_COM_DIR");
  if (folder != nullptr && *folder != '\0') {
    std::string path = folder;
    if (path.back() != '/') path += '/';
    return path + "COM" + std::to_string(number);
  }
  return "/dev/ttyS" + std::to_string(number - 1);
}

void SerialPort::Close() {
  if (!fd_) return;
  // TIOCEXCL outlives our descriptor while the device stays open elsewhere; clear it so the port
  // can be opened again. The flock goes with the descriptor.
  if (exclusiveSet_) ::ioctl(fd_.Get(), TIOCNXCL);
  exclusiveSet_ = false;
  fd_.Reset();
}

SerialResult SerialPort::Open(std::string_view portName) {
  Close();
  const std::string path = SerialPortPath(portName);
  if (path.empty()) return Failure(SerialStatus::InvalidName, EINVAL);

  // O_NONBLOCK: opening a line without carrier must not wait for one, and reads and writes wait in
  // poll, where a deadline can end them. The descriptor is ours alone, so the flag affects no one.
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
  if (!fd) return Failure(OpenStatusFromErrno(errno), errno);
  // The lock first: setting TIOCEXCL and then losing the lock would leave the holder's flag to undo.
  if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) return Failure(OpenStatusFromErrno(errno), errno);
  bool exclusive = false;
  if (::ioctl(fd.Get(), TIOCEXCL) == 0) {
    exclusive = true;
  } else if (errno != ENOTTY) {
    // ENOTTY: not a terminal device; ApplyLineSettings reports that. Anything else is a failure.
    return Failure(OpenStatusFromErrno(errno), errno);
  }
  fd_ = std::move(fd);
  exclusiveSet_ = exclusive;
  return {};
}

SerialResult SerialPort::ApplyLineSettings() {
  if (!fd_) return Failure(SerialStatus::NotOpen, EBADF);
  termios settings{};
  if (::tcgetattr(fd_.Get(), &settings) != 0) return Failure(SerialStatus::CannotReadSettings, errno);

  const cc_t minBytes = settings.c_cc[VMIN];
  const cc_t interval = settings.c_cc[VTIME];
  ::cfmakeraw(&settings);
  // cfmakeraw also sets VMIN and VTIME; those belong to ApplyTimeouts.
  settings.c_cc[VMIN] = minBytes;
  settings.c_cc[VTIME] = interval;
  if (::cfsetispeed(&settings, B115200) != 0 || ::cfsetospeed(&settings, B115200) != 0) {
    return Failure(SerialStatus::CannotWriteSettings, errno);
  }
  settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
  // CREAD: without the receiver no reply could arrive; a port always receives where these
  // settings come from.
  settings.c_cflag |= CS8 | CREAD;
  settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK);
  if (::tcsetattr(fd_.Get(), TCSANOW, &settings) != 0) return Failure(SerialStatus::CannotWriteSettings, errno);

  termios actual{};
  if (::tcgetattr(fd_.Get(), &actual) != 0) return Failure(SerialStatus::CannotWriteSettings, errno);
  if (!LineSettingsTookEffect(settings, actual)) return Failure(SerialStatus::CannotWriteSettings, EINVAL);
  return {};
}

SerialResult SerialPort::DiscardInput() {
  if (!fd_) return Failure(SerialStatus::NotOpen, EBADF);
  if (::tcflush(fd_.Get(), TCIFLUSH) != 0) return Failure(SerialStatus::WriteFailed, errno);
  return {};
}

SerialResult SerialPort::ApplyTimeouts() {
  if (!fd_) return Failure(SerialStatus::NotOpen, EBADF);
  termios settings{};
  if (::tcgetattr(fd_.Get(), &settings) != 0) return Failure(SerialStatus::CannotSetTimeouts, errno);
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  if (::tcsetattr(fd_.Get(), TCSANOW, &settings) != 0) return Failure(SerialStatus::CannotSetTimeouts, errno);
  termios actual{};
  if (::tcgetattr(fd_.Get(), &actual) != 0) return Failure(SerialStatus::CannotSetTimeouts, errno);
  if (actual.c_cc[VMIN] != 1 || actual.c_cc[VTIME] != 0) return Failure(SerialStatus::CannotSetTimeouts, EINVAL);
  return {};
}

SerialResult SerialPort::WriteAll(const void* data, std::size_t size) {
  if (!fd_) return Failure(SerialStatus::NotOpen, EBADF);
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::size_t written = 0;
  while (written < size) {
    const ssize_t n = ::write(fd_.Get(), bytes + written, size - written);
    if (n > 0) {
      written += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return Failure(SerialStatus::WriteFailed, errno);
    // The output queue is full: wait until the line drains.
    short revents = 0;
    const int ready = PollOnce(fd_.Get(), POLLOUT, -1, revents);
    if (ready < 0 && errno != EINTR) return Failure(SerialStatus::WriteFailed, errno);
    if ((revents & POLLNVAL) != 0) return Failure(SerialStatus::WriteFailed, EBADF);
    // POLLERR or POLLHUP: the next write reports the error itself.
  }
  return {};
}

SerialRead SerialPort::ReadAvailableByte() {
  SerialRead result;
  for (;;) {
    const ssize_t n = ::read(fd_.Get(), &result.byte, 1);
    if (n == 1) {
      result.status = SerialReadStatus::Byte;
      return result;
    }
    if (n == 0) {
      result.status = SerialReadStatus::EndOfFile;
      return result;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN) {
      result.status = SerialReadStatus::TimedOut;  // nothing there after all; the caller polls again
      return result;
    }
    return ReadFailure(errno);
  }
}

SerialRead SerialPort::ReadByte() {
  if (!fd_) return ReadFailure(EBADF);
  for (;;) {
    short revents = 0;
    const int ready = PollOnce(fd_.Get(), POLLIN, -1, revents);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return ReadFailure(errno);
    }
    if ((revents & POLLNVAL) != 0) return ReadFailure(EBADF);
    // POLLIN, POLLHUP or POLLERR: the read tells which.
    const SerialRead result = ReadAvailableByte();
    if (result.status != SerialReadStatus::TimedOut) return result;
  }
}

SerialRead SerialPort::ReadByte(Clock::time_point deadline) {
  if (!fd_) return ReadFailure(EBADF);
  for (;;) {
    const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    // A byte that is already there is taken even when the deadline has passed.
    const int timeoutMs = remaining.count() <= 0 ? 0
                          : remaining.count() > 0x7fffffff ? 0x7fffffff
                                                           : static_cast<int>(remaining.count());
    short revents = 0;
    const int ready = PollOnce(fd_.Get(), POLLIN, timeoutMs, revents);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return ReadFailure(errno);
    }
    if (ready > 0) {
      if ((revents & POLLNVAL) != 0) return ReadFailure(EBADF);
      const SerialRead result = ReadAvailableByte();
      if (result.status != SerialReadStatus::TimedOut) return result;
    }
    if (Clock::now() >= deadline) {
      SerialRead timedOut;
      timedOut.status = SerialReadStatus::TimedOut;
      return timedOut;
    }
  }
}

}  // namespace Platform
