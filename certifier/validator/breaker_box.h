#pragma once

// The breaker box: a small serial device that unplugs and plugs the headset's HDMI cable for the
// display-lost test. Found by probing COM1 to COM10 for a box that answers "FWVER?" with
// "Version 1.0". One command per exchange: the command and a line feed; the device's first line is
// discarded and the reply is the second (NUL bytes ignored, a carriage return kept). Input still
// waiting from an earlier exchange is thrown away before each command.
//
// Its messages are the device routines' own: printed to standard output, not copied to the log.
// Main thread only.

#include <chrono>
#include <memory>

#include "platform/serial_port.h"

namespace TrcValidator {

inline constexpr int kBreakerReplyCapacity = 256;  // the reply and its terminator

class BreakerBox {
 public:
  // `exchangeLimit`: how long one command and its reply may take (SendCommand).
  BreakerBox(Platform::SerialPort port, std::chrono::milliseconds exchangeLimit)
      : port_(std::move(port)), exchangeLimit_(exchangeLimit) {}

  // True when the box answered with a non-empty reply.
  bool ConnectHdmi();
  bool DisconnectHdmi();

 private:
  bool Switch(const char* command);
  Platform::SerialPort port_;
  std::chrono::milliseconds exchangeLimit_;
};

// The first box on COM1..COM10 that answers with the expected firmware, or none.
std::unique_ptr<BreakerBox> FindBreakerBox(std::chrono::milliseconds exchangeLimit);

// Sets the port up and asks for the firmware version; true for the expected box.
bool ConfigurePort(Platform::SerialPort& port, std::chrono::milliseconds exchangeLimit);

// One exchange: writes `command` and a line feed, reads the reply line into `reply` (always
// terminated; a longer line is cut to 255 characters). The whole exchange waits at most
// `exchangeLimit` (the run's is CertifierTiming::breakerExchangeLimit), so a port with some other
// device on it cannot hang the run.
bool SendCommand(Platform::SerialPort& port, const char* command, char (&reply)[kBreakerReplyCapacity],
                 std::chrono::milliseconds exchangeLimit);

}  // namespace TrcValidator
