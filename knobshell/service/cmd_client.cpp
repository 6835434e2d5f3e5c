#include "knobshell/service/cmd_client.h"

#include <algorithm>
#include <limits>
#include <string_view>
#include <tuple>

#include "ipc/call_error.h"
#include "ipc/connect_params.h"
#include "ipc/connection_result.h"
#include "knobshell/shell/shell_output.h"

namespace ServerCommands {

namespace {

// The command server answers on any channel; commands go one at a time on the first.
constexpr int32_t kCommandChannel = 0;

// A service that does not answer a call within this ends the call and the link; the next
// command connects again.
int32_t TimeoutMs(std::chrono::milliseconds limit) {
  return static_cast<int32_t>(std::min<std::chrono::milliseconds::rep>(
      limit.count(), std::numeric_limits<int32_t>::max()));
}

}  // namespace

CmdClient::CmdClient(Knobshell::ShellOutput& output)
    : output_(output), client_(std::make_shared<IPC::Client>(this)) {
  runDbgCmd_.Bind(client_, "RunDbgCmd");
  setDbgMode_.Bind(client_, "SetDbgMode");
  runDbgCmd_.SetTimeout(TimeoutMs(Knobshell::kServiceAnswerLimit));
}

// Destroying the client shuts its link down and waits for a link-closed notice in progress, so
// nothing calls back into this object afterwards.
CmdClient::~CmdClient() {
  runDbgCmd_.Reset();
  setDbgMode_.Reset();
  client_.reset();
}

int32_t CmdClient::Connect() {
  IPC::ConnectParams params;
  params.endpointName = kEndpointName;
  return client_->Connect(params);
}

int32_t CmdClient::ConnectService(std::chrono::milliseconds answerLimit) {
  const int32_t result = Connect();
  if (result != IPC::kConnected) {
    const std::string_view name = IPC::ConnectionResultText(result);
    output_.Print("Unable to connect to service: %.*s\n", static_cast<int>(name.size()),
                  name.data());
    return 1;
  }
  int64_t mode = 0;
  setDbgMode_.SetTimeout(TimeoutMs(answerLimit));  // main thread only, like every call
  setDbgMode_.Invoke(kCommandChannel, std::tie(mode));  // the service's answer changes nothing
  return 0;
}

bool CmdClient::IsConnected() { return client_->IsConnected(); }

bool CmdClient::Disconnect() { return client_->Disconnect(); }

void CmdClient::RunDbgCmd(const std::string& command, int32_t& status, std::string& reply) {
  reply.clear();
  if (!client_->IsConnected()) {
    status = kStatusNotConnected;
    return;
  }
  std::string answer;
  int64_t answerStatus = 0;
  const uint8_t result = runDbgCmd_.Invoke(kCommandChannel, std::tie(answer, answerStatus), command);
  if (result != IPC::kCallSuccess) {
    status = result;
    return;
  }
  // The status is a 32-bit value carried as 64 bits; one that does not fit is no status this
  // shell knows, and must not pass for 0 by being cut to its low half.
  if (answerStatus < std::numeric_limits<int32_t>::min() ||
      answerStatus > std::numeric_limits<int32_t>::max()) {
    status = kStatusMarshallingFailed;
    return;
  }
  status = static_cast<int32_t>(answerStatus);
  reply = std::move(answer);
}

void CmdClient::LinkClosed(IPC::Client*) {
  output_.Print("ServerCommands::CmdClient: IPC link closed\n");
}

}  // namespace ServerCommands
