#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace Platform {

// The device end of a serial line, for a simulated serial device on the port COMn that programs
// open with Platform::SerialPort.
//   Linux: a pseudo-terminal whose other side is linked as "<folder>/COMn" (the folder programs
//   find in VLM_COM_DIR); the link goes when the device closes.
//   Windows: the port "\\.\COMn" itself, opened by name, one end of a null-modem cable whose other
//   end the programs open; `folder` is not used.
// One thread reads and writes at a time.
class SerialDevice {
 public:
  SerialDevice();
  ~SerialDevice();
  SerialDevice(const SerialDevice&) = delete;
  SerialDevice& operator=(const SerialDevice&) = delete;

  // Whether Open needs a folder on this system.
  static bool NeedsFolder();

  // Opens the device end for COM`port`; false with `error` set (a link in the way that is not a
  // link is never replaced).
  bool Open(int port, const std::string& folder, std::string& error);
  // Closes the device end (and removes its link).
  void Close();

  // Waits up to `timeoutMs` for bytes from the program and reads what is there: the count (> 0),
  // 0 when the time passed, -1 on failure.
  int64_t Read(void* buffer, size_t size, int timeoutMs);
  // Writes every byte to the program; false on failure, or when the line stays full for
  // `timeoutMs` (what was not written is dropped).
  bool WriteAll(const void* data, size_t size, int timeoutMs = 1000);

 private:
  struct Line;  // the system's side
  std::unique_ptr<Line> line_;
};

}  // namespace Platform
