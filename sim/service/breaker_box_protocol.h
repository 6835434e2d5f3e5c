#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "sim/service/service_options.h"

namespace Sim {

// The breaker box's side of its serial protocol. Commands are lines ending in a line feed (a
// carriage return before it and NUL bytes anywhere are ignored; lines of more than 63 characters
// are refused without being kept). Each answer is two lines: the command echoed, which readers
// discard, then the reply:
//   "FWVER?"  -> "Version 1.0"
//   "HDMI=0"  -> "OK" (the HDMI connection is switched off)
//   "HDMI=1"  -> "OK" (switched on)
//   anything else -> "ERR unknown command"; an over-long line -> "ERR line too long"
// A fault changes that: another firmware version, no answer at all (and no switching), the echo
// line only, lines ending in "\r\n", a reply line of 300 characters, or HDMI commands (both, or
// "HDMI=1" alone) left unanswered or answered "OK" without switching.
class BreakerBoxProtocol {
 public:
  static constexpr size_t kMaxCommand = 63;
  static constexpr std::string_view kFirmware = "Version 1.0";
  static constexpr std::string_view kOtherFirmware = "Version 0.9";

  struct Output {
    std::string bytes;         // to send back
    std::optional<bool> hdmi;  // the HDMI connection to switch to, when a command asked
  };

  explicit BreakerBoxProtocol(BreakerFault fault) : fault_(fault) {}

  // Takes bytes as they arrive (any split) and returns what the box answers to the lines they end.
  // When one call ends several HDMI commands, the last one counts.
  Output Feed(std::string_view bytes);

 private:
  void Answer(const std::string& command, Output& output) const;

  BreakerFault fault_;
  std::string line_;
  bool overlong_ = false;
};

}  // namespace Sim
