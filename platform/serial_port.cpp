// What the two systems' serial ports share: the port names and the port's ownership.

#include "platform/serial_port.h"

#include <utility>

namespace Platform {

namespace {
// The port numbers SerialPortNumber accepts, inclusive.
constexpr int kFirstPort = 1;
constexpr int kLastPort = 10;
}  // namespace

int SerialPortNumber(std::string_view portName) {
  if (!portName.starts_with("COM")) return 0;
  portName.remove_prefix(3);
  // At most two digits and no leading zero, so "COM05" and "COM007" give 0.
  if (portName.empty() || portName.size() > 2 || portName.front() == '0') return 0;
  int number = 0;
  for (const char c : portName) {
    if (c < '0' || c > '9') return 0;
    number = number * 10 + (c - '0');
  }
  // "COM11" passes the digit loop and fails here.
  return number >= kFirstPort && number <= kLastPort ? number : 0;
}

SerialPort::~SerialPort() { Close(); }

SerialPort::SerialPort(SerialPort&& other) noexcept
    : fd_(std::move(other.fd_)), exclusiveSet_(std::exchange(other.exclusiveSet_, false)) {}

SerialPort& SerialPort::operator=(SerialPort&& other) noexcept {
  if (this != &other) {
    // Whatever this object held is closed before it takes over the other's port.
    Close();
    fd_ = std::move(other.fd_);
    exclusiveSet_ = std::exchange(other.exclusiveSet_, false);
  }
  return *this;
}

}  // namespace Platform
