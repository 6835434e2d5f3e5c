#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace Knobshell {

// How long the service is waited for to answer a call (a command, the switch into debug mode); past
// it the call gives up and the link ends.
inline constexpr std::chrono::milliseconds kServiceAnswerLimit{10000};

// The link to the runtime service's debug-command endpoint: text commands in, text replies out.
class ServerCommandChannel {
 public:
  virtual ~ServerCommandChannel() = default;

  // Connects and switches the service into debug mode. 0 on success; otherwise non-zero, after
  // printing why ("Unable to connect to service: <result name>"). The switch's answer is waited
  // for at most `answerLimit`: a service that takes the link but does not answer in time loses
  // the link again, and the result is still 0 (IsConnected tells).
  virtual int32_t ConnectService(std::chrono::milliseconds answerLimit) = 0;
  int32_t ConnectService() { return ConnectService(kServiceAnswerLimit); }
  virtual bool IsConnected() = 0;
  // Closes the link; returns whether it was connected.
  virtual bool Disconnect() = 0;
  // Sends one command text (possibly empty). `status` 0 means the service ran it and `reply` is
  // its answer; otherwise it is the transport's or the call layer's code (5: no live link).
  virtual void RunDbgCmd(const std::string& command, int32_t& status, std::string& reply) = 0;
};

}  // namespace Knobshell
