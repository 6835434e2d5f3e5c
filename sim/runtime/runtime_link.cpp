#include "sim/runtime/runtime_link.h"

#include "ipc/connect_params.h"
#include "ipc/connection_result.h"

namespace SimRuntime {

RuntimeLink& RuntimeLink::Instance() {
  static RuntimeLink link;
  return link;
}

std::shared_ptr<IPC::Client> RuntimeLink::CurrentClient() const {
  std::lock_guard<std::mutex> lock(lock_);
  return client_;
}

bool RuntimeLink::IsConnected() const {
  std::shared_ptr<IPC::Client> client = CurrentClient();
  return client && client->IsConnected();
}

int64_t RuntimeLink::Connect(std::string& error) {
  std::lock_guard<std::mutex> lock(lock_);
  if (client_ && client_->IsConnected()) return 0;
  auto client = std::make_shared<IPC::Client>(this);
  IPC::ConnectParams params;
  params.endpointName = std::string(Sim::Protocol::kRuntimeEndpoint);
  const int32_t result = client->Connect(params);
  if (result != IPC::kConnected || !client->IsConnected()) {
    error = "Cannot connect to the runtime service (endpoint " + params.endpointName + ": " +
            std::string(IPC::ConnectionResultText(result)) + "). Is vlm-service running?";
    return vlmError_ServiceConnection;
  }
  // A replaced client (its link had ended) is destroyed on return, on this thread, not on one of its own.
  std::swap(client_, client);
  return 0;
}

void RuntimeLink::Disconnect() {
  std::shared_ptr<IPC::Client> client;
  {
    std::lock_guard<std::mutex> lock(lock_);
    client.swap(client_);
  }
  if (!client) return;
  client->Disconnect();
  // The last reference: destroying the client shuts its transport down and joins its threads,
  // so none of them runs in this library after vlm_Shutdown returns.
  client.reset();
}

void RuntimeLink::LinkClosed(IPC::Client*) {
  // Nothing to do: the client's own flag now reads not connected, and every call says so.
}

}  // namespace SimRuntime
