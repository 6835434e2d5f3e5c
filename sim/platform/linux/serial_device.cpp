/*
 * Gives a simulated serial device its Linux end. Open makes a raw pseudo-terminal and a symlink
 * "<folder>/COMn" to its slave path. Read and WriteAll pass through to the terminal's master side.
 * Close removes the link and then drops the terminal. While nothing is open, Read returns -1 and
 * WriteAll returns false.
 */
#include "sim/platform/serial_device.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "sim/platform/linux/pseudo_terminal.h"

namespace Platform {

struct SerialDevice::Line {
  PseudoTerminal terminal;
  std::string linkPath;
};

SerialDevice::SerialDevice() = default;
SerialDevice::~SerialDevice() { Close(); }

bool SerialDevice::NeedsFolder() { return true; }

bool SerialDevice::Open(int port, const std::string& folder, std::string& error) {
  namespace fs = std::filesystem;
  // Reopening first drops any earlier line and its link; a failure below leaves the device closed.
  Close();
  auto line = std::make_unique<Line>();
  if (!line->terminal.Open()) {
    error = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
    return false;
  }
  const fs::path link = fs::path(folder) / ("COM" + std::to_string(port));
  std::error_code code;
  // A leftover link is replaced, but anything else at that path is refused and left alone.
  if (fs::is_symlink(fs::symlink_status(link, code))) {
    fs::remove(link, code);
  } else if (fs::exists(fs::symlink_status(link, code))) {
    error = link.string() + " exists and is not a link";
    return false;
  }
  fs::create_symlink(line->terminal.SlavePath(), link, code);
  if (code) {
    error = "cannot link " + link.string() + ": " + code.message();
    return false;
  }
  line->linkPath = link.string();
  line_ = std::move(line);
  return true;
}

void SerialDevice::Close() {
  if (!line_) return;
  std::error_code ignored;
  std::filesystem::remove(line_->linkPath, ignored);
  line_.reset();
}

int64_t SerialDevice::Read(void* buffer, size_t size, int timeoutMs) {
  return line_ ? line_->terminal.Read(buffer, size, timeoutMs) : -1;
}

bool SerialDevice::WriteAll(const void* data, size_t size, int timeoutMs) {
  return line_ && line_->terminal.WriteAll(data, size, timeoutMs);
}

}  // namespace Platform
