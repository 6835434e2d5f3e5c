#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "sim/platform/pseudo_terminal.h"
#include "sim/service/breaker_box_protocol.h"
#include "sim/service/service_options.h"

namespace Sim {

class RuntimeModel;

// A simulated breaker box on a pseudo-terminal, reachable as the serial port COMn through the link
// "<folder>/COMn" (the folder programs find in VLM_COM_DIR). Its thread answers the protocol and
// switches the simulated HDMI cable of the runtime model.
class BreakerBox {
 public:
  BreakerBox(RuntimeModel& model, const BreakerBoxOptions& options);
  ~BreakerBox();
  BreakerBox(const BreakerBox&) = delete;
  BreakerBox& operator=(const BreakerBox&) = delete;

  // Opens the pseudo-terminal, links it as COMn in `folder` (replacing an older link, never another
  // kind of file) and starts answering; false with `error` set otherwise.
  bool Start(const std::string& folder, std::string& error);
  // Stops answering and removes the link.
  void Stop();

 private:
  void Run();

  RuntimeModel& model_;
  const BreakerBoxOptions options_;
  Platform::PseudoTerminal terminal_;
  std::string linkPath_;
  // Set by Stop, read by the device thread between reads; a lone flag.
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace Sim
