#pragma once

#include <cstdint>
#include <string>

namespace Knobshell {

// The link to the runtime service's debug-command endpoint: text commands in, text replies out.
class ServerCommandChannel {
 public:
  virtual ~ServerCommandChannel() = default;

  // Connects and switches the service into debug mode. 0 on success; otherwise non-zero, after
  // printing why ("Unable to connect to service: <result name>").
  virtual int32_t ConnectService() = 0;
  virtual bool IsConnected() = 0;
  // Closes the link; returns whether it was connected.
  virtual bool Disconnect() = 0;
  // Sends one command text (possibly empty). `status` 0 means the service ran it and `reply` is
  // its answer; otherwise it is the transport's or the call layer's code (5: no live link).
  virtual void RunDbgCmd(const std::string& command, int32_t& status, std::string& reply) = 0;
};

}  // namespace Knobshell
