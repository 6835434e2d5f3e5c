#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "sim/platform/serial_device.h"
#include "sim/service/breaker_box_protocol.h"
#include "sim/service/service_options.h"

namespace Sim {

class RuntimeModel;

// A simulated breaker box on the device end of the serial port COMn (Platform::SerialDevice: on Linux
// a pseudo-terminal linked as "<folder>/COMn", the folder programs find in VLM_COM_DIR; on Windows
// the port itself, one end of a null-modem cable). Its thread answers the protocol and switches the
// simulated HDMI cable of the runtime model.
class BreakerBox {
 public:
  BreakerBox(RuntimeModel& model, const BreakerBoxOptions& options);
  ~BreakerBox();
  BreakerBox(const BreakerBox&) = delete;
  BreakerBox& operator=(const BreakerBox&) = delete;

  // Opens the device end (on Linux linked as COMn in `folder`, replacing an older link, never
  // another kind of file) and starts answering; false with `error` set otherwise.
  bool Start(const std::string& folder, std::string& error);
  // Stops answering and closes the device end (removing its link).
  void Stop();

 private:
  void Run();

  RuntimeModel& model_;
  const BreakerBoxOptions options_;
  Platform::SerialDevice device_;
  // Set by Stop, read by the device thread between reads; a lone flag.
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace Sim
