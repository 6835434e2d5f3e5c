/*
 * Splits incoming bytes into lines and answers each complete one through Answer, gathering every
 * reply of one Feed call into a single Output. The partial line and the over-long flag survive
 * between calls, so a command split across reads is joined. Later HDMI commands in one call
 * overwrite output.hdmi.
 */
#include "sim/service/breaker_box_protocol.h"

namespace Sim {
namespace {
constexpr size_t kLongLine = 300;
}  // namespace

BreakerBoxProtocol::Output BreakerBoxProtocol::Feed(std::string_view bytes) {
  Output output;
  for (char byte : bytes) {
    if (byte == '\0') continue;
    if (byte != '\n') {
      // The carriage return counts toward the 63 kept characters, so a command ending in "\r\n"
      // may hold at most 62 others before the line is refused.
      if (line_.size() < kMaxCommand) {
        line_.push_back(byte);
      } else {
        overlong_ = true;  // the rest of the line is dropped, not kept
      }
      continue;
    }
    if (!line_.empty() && line_.back() == '\r') line_.pop_back();
    if (overlong_) {
      // Echoes only the kept characters, always ends with "\n" and is never padded, whatever the
      // fault.
      if (fault_ != BreakerFault::Silent) output.bytes += line_ + "\nERR line too long\n";
    } else {
      Answer(line_, output);
    }
    line_.clear();
    overlong_ = false;
  }
  return output;
}

void BreakerBoxProtocol::Answer(const std::string& command, Output& output) const {
  if (fault_ == BreakerFault::Silent) return;
  std::string reply;
  if (command == "FWVER?") {
    reply = fault_ == BreakerFault::OtherFirmware ? kOtherFirmware : kFirmware;
  } else if (command == "HDMI=0" || command == "HDMI=1") {
    const bool plugIn = command == "HDMI=1";
    const bool silent = fault_ == BreakerFault::SwitchSilent || (plugIn && fault_ == BreakerFault::PlugInSilent);
    if (silent) return;
    const bool ignored = fault_ == BreakerFault::SwitchIgnored || (plugIn && fault_ == BreakerFault::PlugInIgnored);
    if (!ignored) output.hdmi = plugIn;
    reply = "OK";
  } else {
    reply = "ERR unknown command";
  }
  // Pads or cuts the reply to 300 characters: "OK" becomes "OK" followed by 298 dots.
  if (fault_ == BreakerFault::LongLine) reply.resize(kLongLine, '.');
  const std::string end = fault_ == BreakerFault::CarriageReturn ? "\r\n" : "\n";
  output.bytes += command + end;
  // With SingleLine the echo is sent but the reply is not.
  if (fault_ != BreakerFault::SingleLine) output.bytes += reply + end;
}

}  // namespace Sim
