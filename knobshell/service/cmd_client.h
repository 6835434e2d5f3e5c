#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "ipc/call_proxy.h"
#include "ipc/client.h"
#include "ipc/client_listener.h"
#include "knobshell/service/server_command_channel.h"

namespace Knobshell {
class ShellOutput;
}

namespace ServerCommands {

// Knobshell's link to the runtime service's debug-command endpoint over IPC: connects, switches
// the service into debug mode ("SetDbgMode") and sends text commands ("RunDbgCmd"), each waiting
// for its reply. One per run, used from the shell's main thread only; the IPC library's threads
// only deliver the link-closed notice, which prints a line. A closed link stays closed until the
// shell connects again before its next prompt.
class CmdClient final : public IPC::ClientListener, public Knobshell::ServerCommandChannel {
 public:
  // The endpoint name is the access code of the service's command server.
  static constexpr const char* kEndpointName = "VodariZede48213";
  // Status of a command that could not be sent because there is no live link.
  static constexpr int32_t kStatusNotConnected = 5;
  // Status of a command whose call or reply did not have the expected layout.
  static constexpr int32_t kStatusMarshallingFailed = 2;

  // `output` takes the messages; it is written from the IPC library's thread as well.
  explicit CmdClient(Knobshell::ShellOutput& output);
  ~CmdClient() override;
  CmdClient(const CmdClient&) = delete;
  CmdClient& operator=(const CmdClient&) = delete;

  // Connects to the endpoint; the IPC connection result (0 "Connected" ... 6).
  int32_t Connect();

  // Knobshell::ServerCommandChannel
  using Knobshell::ServerCommandChannel::ConnectService;
  int32_t ConnectService(std::chrono::milliseconds answerLimit) override;
  bool IsConnected() override;
  bool Disconnect() override;
  void RunDbgCmd(const std::string& command, int32_t& status, std::string& reply) override;

  // IPC::ClientListener: the service closed the link, the link broke, or Disconnect ended it.
  void LinkClosed(IPC::Client* client) override;

 private:
  Knobshell::ShellOutput& output_;
  std::shared_ptr<IPC::Client> client_;
  IPC::CallProxy runDbgCmd_;
  IPC::CallProxy setDbgMode_;
};

}  // namespace ServerCommands
