#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/unique_fd.h"

namespace Platform {

enum class SerialStatus {
  Ok,
  InvalidName,          // not one of "COM1" … "COM10"
  NotFound,             // no device at the port's path
  Busy,                 // another open of the port holds it exclusively
  AccessDenied,
  OpenFailed,           // any other reason the device could not be opened
  NotOpen,              // the call needs an open port
  CannotReadSettings,   // the line settings cannot be read (not a terminal device, for example)
  CannotWriteSettings,  // the line settings were refused, or not all of them took effect
  CannotSetTimeouts,
  WriteFailed,
};

struct SerialResult {
  SerialStatus status = SerialStatus::Ok;
  int systemError = 0;  // errno behind a failure, else 0
  bool Ok() const { return status == SerialStatus::Ok; }
};

enum class SerialReadStatus { Byte, TimedOut, EndOfFile, Error };

struct SerialRead {
  SerialReadStatus status = SerialReadStatus::Error;
  uint8_t byte = 0;     // set only with Byte
  int systemError = 0;  // errno with Error
};

// The n of a port name "COM1" … "COM10" (no leading zero); 0 for any other name.
int SerialPortNumber(std::string_view portName);

// The device path of "COM1" … "COM10". Windows: "\\.\COMn". Linux: $VLM_COM_DIR/COMn when VLM_COM_DIR is set and not empty,
// else /dev/ttyS<n-1>. Empty for any other name.
std::string SerialPortPath(std::string_view portName);

// An open serial port, exclusively ours (TIOCEXCL and an flock; on Windows an open without sharing)
// until it is closed or destroyed. Failures carry errno on Linux, a Win32 code on Windows.
// One thread at a time.
//   SerialPort port;
//   if (port.Open("COM3").Ok() && port.ApplyLineSettings().Ok() && port.ApplyTimeouts().Ok()) …
class SerialPort {
 public:
  using Clock = std::chrono::steady_clock;

  SerialPort() = default;
  ~SerialPort();
  SerialPort(SerialPort&& other) noexcept;
  SerialPort& operator=(SerialPort&& other) noexcept;
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Opens "COMn" for reading and writing; closes what was open before. A port held by another open
  // fails with Busy.
  SerialResult Open(std::string_view portName);
  void Close();
  bool IsOpen() const { return fd_.Valid(); }

  // Raw line (no echo, no canonical lines, no CR/LF translation), 115200 baud, 8 data bits, no
  // parity, one stop bit, XON/XOFF off in both directions; modem control (CLOCAL, HUPCL, CRTSCTS)
  // stays as the port had it. Fails with CannotReadSettings or CannotWriteSettings.
  SerialResult ApplyLineSettings();

  // A one-byte read waits until a byte arrives (VMIN 1, VTIME 0). Fails with CannotSetTimeouts.
  SerialResult ApplyTimeouts();

  // Throws away whatever has arrived and not been read yet (a late reply to an earlier command).
  SerialResult DiscardInput();

  // Writes every byte of the buffer, however many system calls that takes.
  SerialResult WriteAll(const void* data, std::size_t size);

  // Reads one byte, waiting as long as it takes.
  SerialRead ReadByte();

  // Reads one byte unless `deadline` passes first (TimedOut). Pass one deadline to every read of an
  // exchange to bound the whole exchange.
  SerialRead ReadByte(Clock::time_point deadline);

 private:
  SerialRead ReadAvailableByte();

  UniqueFd fd_;
  bool exclusiveSet_ = false;  // we set TIOCEXCL and must clear it, so others can open the port later
};

}  // namespace Platform
