#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/unique_fd.h"

namespace Platform {

// The Linux side of SerialDevice (serial_device.h): a pseudo-terminal pair for a simulated serial
// device. The device reads and writes the master side; a program opens the slave side (its path, or a COMn link to it) as its serial port. The
// slave is kept open here too, so the master never reads an end of file while no program has
// the port open, and it starts raw (no echo, no line editing, no CR/LF translation), as a Windows
// port is.
class PseudoTerminal {
 public:
  PseudoTerminal() = default;
  PseudoTerminal(PseudoTerminal&&) = default;
  PseudoTerminal& operator=(PseudoTerminal&&) = default;

  // False with errno set when no pseudo-terminal can be had.
  bool Open();
  const std::string& SlavePath() const { return slavePath_; }

  // Waits up to `timeoutMs` for bytes from the program and reads what is there: the count (> 0),
  // 0 when the time passed, -1 on failure.
  int64_t Read(void* buffer, size_t size, int timeoutMs);
  // Writes every byte to the program; false on failure, or when the program's input stays full
  // for `timeoutMs` (what was not written is dropped).
  bool WriteAll(const void* data, size_t size, int timeoutMs = 1000);

 private:
  UniqueFd master_;
  UniqueFd slave_;
  std::string slavePath_;
};

}  // namespace Platform
