#include "sim/platform/serial_device.h"

#include <chrono>

#include "platform/serial_port.h"
#include "platform/system_error.h"

namespace Platform {

// The port as any program opens it: the device end is just the other end of the cable.
struct SerialDevice::Line {
  SerialPort port;
};

SerialDevice::SerialDevice() = default;
SerialDevice::~SerialDevice() { Close(); }

bool SerialDevice::NeedsFolder() { return false; }

bool SerialDevice::Open(int port, const std::string& /*folder*/, std::string& error) {
  Close();
  auto line = std::make_unique<Line>();
  const std::string name = "COM" + std::to_string(port);
  SerialResult result = line->port.Open(name);
  if (result.Ok()) result = line->port.ApplyLineSettings();
  if (!result.Ok()) {
    error = "cannot open " + name + ": " + SystemErrorText(static_cast<unsigned>(result.systemError));
    return false;
  }
  line_ = std::move(line);
  return true;
}

void SerialDevice::Close() { line_.reset(); }

int64_t SerialDevice::Read(void* buffer, size_t size, int timeoutMs) {
  if (!line_) return -1;
  if (size == 0) return 0;
  auto* bytes = static_cast<uint8_t*>(buffer);
  const auto now = SerialPort::Clock::now();
  SerialRead read = line_->port.ReadByte(now + std::chrono::milliseconds(timeoutMs));
  if (read.status == SerialReadStatus::TimedOut) return 0;
  if (read.status != SerialReadStatus::Byte) return -1;
  size_t count = 0;
  bytes[count++] = read.byte;
  // Then whatever else has come, without waiting.
  while (count < size) {
    read = line_->port.ReadByte(SerialPort::Clock::now());
    if (read.status != SerialReadStatus::Byte) break;
    bytes[count++] = read.byte;
  }
  return static_cast<int64_t>(count);
}

bool SerialDevice::WriteAll(const void* data, size_t size, int /*timeoutMs*/) {
  // The port's writes have no time-out: a line that stays full holds the device up, as a real
  // cable would.
  return line_ && line_->port.WriteAll(data, size).Ok();
}

}  // namespace Platform
