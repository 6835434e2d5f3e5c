#pragma once

// A client of the simulated service's debug-command endpoint, as Knobshell's server commands
// reach it.

#include <cstdint>
#include <memory>
#include <string>

#include "ipc/client.h"
#include "ipc/client_listener.h"

namespace TestSupport {

class DebugClient : public IPC::ClientListener {
 public:
  // `offerRings` false makes the service create the rings.
  bool Connect(bool offerRings = true);
  int64_t SetDbgMode();
  // The reply text; `status` gets the command's status (or 100 + the IPC error when the call failed).
  std::string Run(const std::string& command, int64_t& status);
  void LinkClosed(IPC::Client*) override {}

 private:
  std::shared_ptr<IPC::Client> client_;
};

}  // namespace TestSupport
