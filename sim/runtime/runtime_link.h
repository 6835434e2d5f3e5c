#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <tuple>

#include "ipc/call_error.h"
#include "ipc/call_proxy.h"
#include "ipc/client.h"
#include "ipc/client_listener.h"
#include "libvlm/include/VLM_CAPI.h"
#include "sim/protocol/runtime_calls.h"

namespace SimRuntime {

// The library's one link to vlm-service (endpoint "VLM_RUNTIME"), for the whole process:
// made by vlm_Initialize, dropped by vlm_Shutdown. Every runtime call goes through Call, which
// answers the reply's result and text, or a connection failure when there is no live link.
//
//   int64_t id = 0, low = 0, high = 0;  std::string text;
//   int64_t rc = RuntimeLink::Instance().Call(Protocol::kCreateSession, text, std::tie(id, low, high));
//
// Thread-safe: calls may come from any thread of the application.
class RuntimeLink : public IPC::ClientListener {
 public:
  static RuntimeLink& Instance();

  // Connects unless a live link exists; 0, or vlmError_ServiceConnection with `error` set.
  int64_t Connect(std::string& error);
  // Ends the link and waits until the IPC library's threads for it are gone.
  void Disconnect();
  bool IsConnected() const;

  template <typename... Results, typename... Args>
  int64_t Call(std::string_view name, std::string& text, std::tuple<Results&...> results, const Args&... args) {
    std::shared_ptr<IPC::Client> client = CurrentClient();
    if (!client || !client->IsConnected()) {
      text = "Not connected to the runtime service: call vlm_Initialize first";
      return vlmError_ServiceConnection;
    }
    IPC::CallProxy proxy(client, name);
    int64_t result = 0;
    const uint8_t rc = proxy.Invoke(Sim::Protocol::kRuntimeChannel,
                                    std::tuple_cat(std::tie(result, text), results), args...);
    if (rc != IPC::kCallSuccess) {
      text = "The runtime service did not answer " + std::string(name) + " (IPC error " + std::to_string(rc) +
             "): is vlm-service still running?";
      return vlmError_ServiceConnection;
    }
    return result;
  }

  void LinkClosed(IPC::Client* client) override;

 private:
  std::shared_ptr<IPC::Client> CurrentClient() const;

  mutable std::mutex lock_;
  std::shared_ptr<IPC::Client> client_;  // guarded by lock_
};

}  // namespace SimRuntime
