#include "platform/serial_port.h"

#include <algorithm>
#include <utility>

#include "platform/windows/win32.h"

namespace Platform {
namespace {


// The one place where a failed open becomes a port status. A port another program holds fails
// with "access denied": serial ports are never shared, so that is what Busy looks like here.
SerialStatus OpenStatusFrom(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return SerialStatus::NotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_BUSY:
      return SerialStatus::Busy;
    default:
      return SerialStatus::OpenFailed;
  }
}

SerialResult Failure(SerialStatus status, DWORD error) {
  return SerialResult{status, static_cast<int>(error == 0 ? ERROR_GEN_FAILURE : error)};
}

SerialRead ReadFailure(DWORD error) {
  SerialRead result;
  result.status = SerialReadStatus::Error;
  result.systemError = static_cast<int>(error == 0 ? ERROR_GEN_FAILURE : error);
  return result;
}

// "Read interval 1000 ms, totals 0": a read returns once a byte has come, however long that takes.
constexpr COMMTIMEOUTS kWaitForByte{1000, 0, 0, 0, 0};

// A read that returns what has come, waiting up to `waitMs` for the first byte when nothing has
// (the documented combination of MAXDWORD interval and multiplier); 0 does not wait at all.
COMMTIMEOUTS WaitAtMost(DWORD waitMs) {
  if (waitMs == 0) return COMMTIMEOUTS{MAXDWORD, 0, 0, 0, 0};
  return COMMTIMEOUTS{MAXDWORD, MAXDWORD, waitMs, 0, 0};
}

}  // namespace

std::string SerialPortPath(std::string_view portName) {
  const int number = SerialPortNumber(portName);
  if (number == 0) return {};
  // The device namespace: "COM10" has no DOS name of its own, and a file named COM3 in the working
  // folder is never taken for the port.
  return "\\\\.\\COM" + std::to_string(number);
}

void SerialPort::Close() {
  // A port opened without sharing is free again once its handle is closed.
  exclusiveSet_ = false;
  fd_.Reset();
}

SerialResult SerialPort::Open(std::string_view portName) {
  Close();
  const std::string path = SerialPortPath(portName);
  if (path.empty()) return Failure(SerialStatus::InvalidName, ERROR_INVALID_NAME);
  UniqueFd handle(Win32::FromHandle(CreateFileW(Win32::Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)));
  if (!handle) {
    const DWORD error = GetLastError();
    return Failure(OpenStatusFrom(error), error);
  }
  fd_ = std::move(handle);
  exclusiveSet_ = true;  // no sharing asked for: nobody else opens the port while we hold it
  return {};
}

SerialResult SerialPort::ApplyLineSettings() {
  if (!fd_) return Failure(SerialStatus::NotOpen, ERROR_INVALID_HANDLE);
  const HANDLE port = Win32::ToHandle(fd_.Get());
  DCB settings{};
  settings.DCBlength = sizeof settings;
  if (!GetCommState(port, &settings)) return Failure(SerialStatus::CannotReadSettings, GetLastError());
  // The modem-control lines (DTR, RTS, CTS/DSR flow control) stay as the port had them.
  settings.BaudRate = CBR_115200;
  settings.ByteSize = 8;
  settings.Parity = NOPARITY;
  settings.StopBits = ONESTOPBIT;
  settings.fBinary = TRUE;
  settings.fParity = FALSE;
  settings.fOutX = FALSE;
  settings.fInX = FALSE;
  settings.fErrorChar = FALSE;
  settings.fNull = FALSE;
  settings.fAbortOnError = FALSE;
  if (!SetCommState(port, &settings)) return Failure(SerialStatus::CannotWriteSettings, GetLastError());
  DCB actual{};
  actual.DCBlength = sizeof actual;
  if (!GetCommState(port, &actual)) return Failure(SerialStatus::CannotWriteSettings, GetLastError());
  if (actual.BaudRate != CBR_115200 || actual.ByteSize != 8 || actual.Parity != NOPARITY ||
      actual.StopBits != ONESTOPBIT || actual.fOutX || actual.fInX) {
    return Failure(SerialStatus::CannotWriteSettings, ERROR_INVALID_PARAMETER);
  }
  return {};
}

SerialResult SerialPort::ApplyTimeouts() {
  if (!fd_) return Failure(SerialStatus::NotOpen, ERROR_INVALID_HANDLE);
  const HANDLE port = Win32::ToHandle(fd_.Get());
  COMMTIMEOUTS timeouts = kWaitForByte;
  if (!SetCommTimeouts(port, &timeouts)) return Failure(SerialStatus::CannotSetTimeouts, GetLastError());
  COMMTIMEOUTS actual{};
  if (!GetCommTimeouts(port, &actual)) return Failure(SerialStatus::CannotSetTimeouts, GetLastError());
  if (actual.ReadIntervalTimeout != kWaitForByte.ReadIntervalTimeout ||
      actual.ReadTotalTimeoutConstant != 0 || actual.ReadTotalTimeoutMultiplier != 0) {
    return Failure(SerialStatus::CannotSetTimeouts, ERROR_INVALID_PARAMETER);
  }
  return {};
}

SerialResult SerialPort::DiscardInput() {
  if (!fd_) return Failure(SerialStatus::NotOpen, ERROR_INVALID_HANDLE);
  if (!PurgeComm(Win32::ToHandle(fd_.Get()), PURGE_RXCLEAR)) return Failure(SerialStatus::WriteFailed, GetLastError());
  return {};
}

SerialResult SerialPort::WriteAll(const void* data, std::size_t size) {
  if (!fd_) return Failure(SerialStatus::NotOpen, ERROR_INVALID_HANDLE);
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::size_t written = 0;
  while (written < size) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - written, 1u << 20));
    DWORD n = 0;
    if (!WriteFile(Win32::ToHandle(fd_.Get()), bytes + written, chunk, &n, nullptr)) {
      return Failure(SerialStatus::WriteFailed, GetLastError());
    }
    written += n;  // no write time-outs are set, so a write returns once its bytes are queued
  }
  return {};
}

SerialRead SerialPort::ReadAvailableByte() {
  SerialRead result;
  DWORD n = 0;
  if (!ReadFile(Win32::ToHandle(fd_.Get()), &result.byte, 1, &n, nullptr)) return ReadFailure(GetLastError());
  result.status = n == 1 ? SerialReadStatus::Byte : SerialReadStatus::TimedOut;
  return result;
}

SerialRead SerialPort::ReadByte() {
  if (!fd_) return ReadFailure(ERROR_INVALID_HANDLE);
  COMMTIMEOUTS timeouts = kWaitForByte;
  if (!SetCommTimeouts(Win32::ToHandle(fd_.Get()), &timeouts)) return ReadFailure(GetLastError());
  SerialRead result = ReadAvailableByte();
  // With these time-outs a read returns only with a byte; one without is the end of the line.
  if (result.status == SerialReadStatus::TimedOut) result.status = SerialReadStatus::EndOfFile;
  return result;
}

SerialRead SerialPort::ReadByte(Clock::time_point deadline) {
  if (!fd_) return ReadFailure(ERROR_INVALID_HANDLE);
  for (;;) {
    const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    // A byte that is already there is taken even when the deadline has passed.
    const DWORD waitMs = remaining.count() <= 0 ? 0
                         : remaining.count() >= MAXDWORD - 1 ? MAXDWORD - 1
                                                             : static_cast<DWORD>(remaining.count());
    COMMTIMEOUTS timeouts = WaitAtMost(waitMs);
    if (!SetCommTimeouts(Win32::ToHandle(fd_.Get()), &timeouts)) return ReadFailure(GetLastError());
    const SerialRead result = ReadAvailableByte();
    if (result.status != SerialReadStatus::TimedOut) return result;
    if (Clock::now() >= deadline) return result;
  }
}

}  // namespace Platform
