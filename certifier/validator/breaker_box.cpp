/*
 * Probes serial ports for the breaker box and carries out its command exchanges. FindBreakerBox
 * opens COM1 to COM10 in turn, and ConfigurePort applies the line and timeout settings and checks
 * the firmware reply. The first match keeps its port inside a BreakerBox, whose Switch sends the
 * HDMI commands through SendCommand, which bounds each exchange by one deadline.
 */
#include "certifier/validator/breaker_box.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace TrcValidator {
namespace {

// Compared byte for byte with the reply, so a reply that ends in a carriage return does not match.
constexpr const char* kExpectedFirmware = "Version 1.0";
constexpr int kPortCount = 10;
// Room for the command, its line feed and the terminator; a longer command fails before anything
// is written.
constexpr size_t kCommandCapacity = 64;

}  // namespace

bool SendCommand(Platform::SerialPort& port, const char* command, char (&reply)[kBreakerReplyCapacity],
                 std::chrono::milliseconds exchangeLimit) {
  std::memset(reply, 0, sizeof reply);
  // A reply that came after an earlier exchange gave up must not answer this command.
  port.DiscardInput();
  char line[kCommandCapacity];
  // snprintf returns the length it needed, so a value at or above the buffer size means the line
  // was cut.
  const int length = std::snprintf(line, sizeof line, "%s\n", command);
  if (length < 0 || static_cast<size_t>(length) >= sizeof line || !port.WriteAll(line, static_cast<size_t>(length)).Ok()) {
    std::printf("Failed to write to COM port\n");
    return false;
  }

  // One deadline for the whole reply, not one per byte: a device that trickles bytes still gives
  // up at the limit.
  const auto deadline = Platform::SerialPort::Clock::now() + exchangeLimit;
  bool lineSeen = false;
  size_t position = 0;
  for (;;) {
    const Platform::SerialRead read = port.ReadByte(deadline);
    if (read.status == Platform::SerialReadStatus::TimedOut) {
      // Whole seconds only: a 1500 ms limit prints as 1.
      std::printf("No reply from COM port within %d seconds\n", static_cast<int>(exchangeLimit.count() / 1000));
      return false;
    }
    if (read.status != Platform::SerialReadStatus::Byte) {
      std::printf("ReadFile failed\n");
      return false;
    }
    const char byte = static_cast<char>(read.byte);
    if (byte == '\0') continue;
    if (byte == '\n') {
      if (!lineSeen) {
        lineSeen = true;  // the first line is the device's echo of the command: discarded
        continue;
      }
      reply[position] = '\0';
      return true;
    }
    reply[position] = byte;
    // Before the first line feed every byte overwrites the last; after it the reply grows, and a
    // line longer than the buffer keeps its first 255 characters.
    if (lineSeen && position < sizeof reply - 1) ++position;
  }
}

bool ConfigurePort(Platform::SerialPort& port, std::chrono::milliseconds exchangeLimit) {
  const Platform::SerialResult settings = port.ApplyLineSettings();
  if (settings.status == Platform::SerialStatus::CannotReadSettings) {
    std::printf("Failed to get dcb from port\n");
    return false;
  }
  if (!settings.Ok()) {
    std::printf("Failed to get dcb settings on port\n");
    return false;
  }
  if (!port.ApplyTimeouts().Ok()) {
    std::printf("Failed to set timeout settings on port\n");
    return false;
  }
  char reply[kBreakerReplyCapacity];
  if (!SendCommand(port, "FWVER?", reply, exchangeLimit)) return false;
  return std::strcmp(reply, kExpectedFirmware) == 0;
}

std::unique_ptr<BreakerBox> FindBreakerBox(std::chrono::milliseconds exchangeLimit) {
  for (int n = 1; n <= kPortCount; ++n) {
    const std::string name = "COM" + std::to_string(n);
    Platform::SerialPort port;
    // A port that cannot be opened is skipped without a message.
    if (!port.Open(name).Ok()) continue;
    if (ConfigurePort(port, exchangeLimit)) return std::make_unique<BreakerBox>(std::move(port), exchangeLimit);
  }
  std::printf("Could not find breakerbox attached to %s\n", "any COM port");
  std::fflush(stdout);
  return nullptr;
}

bool BreakerBox::Switch(const char* command) {
  char reply[kBreakerReplyCapacity];
  if (!SendCommand(port_, command, reply, exchangeLimit_)) return false;
  // An empty second line counts as a failure even though the exchange itself completed.
  return reply[0] != '\0';
}

bool BreakerBox::ConnectHdmi() { return Switch("HDMI=1"); }

bool BreakerBox::DisconnectHdmi() { return Switch("HDMI=0"); }

}  // namespace TrcValidator
