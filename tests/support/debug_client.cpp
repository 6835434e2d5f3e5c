/*
 * Talks to the service's debug-command endpoint over IPC. Connect makes a client that reports to
 * this object, and SetDbgMode and Run each make one named call on it. A failed call's IPC code rc
 * comes back as 100 + rc where the reply's status would be; for example, rc 2 gives 102.
 */
#include "tests/support/debug_client.h"

#include <tuple>

#include "ipc/call_proxy.h"
#include "ipc/connect_params.h"

namespace TestSupport {

bool DebugClient::Connect(bool offerRings) {
  client_ = std::make_shared<IPC::Client>(this);
  IPC::ConnectParams params;
  params.endpointName = "VodariZede48213";
  params.offerRings = offerRings;
  return client_->Connect(params) == 0;
}

int64_t DebugClient::SetDbgMode() {
  IPC::CallProxy call(client_, "SetDbgMode");
  int64_t result = -1;
  const uint8_t rc = call.Invoke(0, std::tie(result));
  return rc == 0 ? result : 100 + rc;
}

std::string DebugClient::Run(const std::string& command, int64_t& status) {
  IPC::CallProxy call(client_, "RunDbgCmd");
  std::string reply;
  status = -1;
  const uint8_t rc = call.Invoke(0, std::tie(reply, status), command);
  if (rc != 0) status = 100 + rc;
  return reply;
}

}  // namespace TestSupport
