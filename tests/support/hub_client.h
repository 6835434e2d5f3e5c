#pragma once

// A client of the simulated home framework's endpoint: sends "toHub" requests and keeps every
// "toClient" message, in order of arrival.

#include <json/value.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ipc/client.h"
#include "ipc/client_listener.h"

namespace TestSupport {

class HubClient : public IPC::ClientListener {
 public:
  HubClient() = default;
  // Ends the link first, so no message arrives while the rest is taken down.
  ~HubClient() override;
  HubClient(const HubClient&) = delete;
  HubClient& operator=(const HubClient&) = delete;

  bool Connect();
  // Sends a request (as compact JSON text) and waits for the next "RESPONSE" message; returns it
  // (null JSON on time-out or a failed call).
  Json::Value Request(const std::string& name, const Json::Value& data);
  std::vector<Json::Value> Messages() const;
  void LinkClosed(IPC::Client*) override {}

 private:
  void OnMessage(std::string text);

  std::shared_ptr<IPC::Client> client_;
  mutable std::mutex lock_;
  std::condition_variable arrived_;
  std::vector<Json::Value> messages_;  // guarded by lock_
  size_t responsesSeen_ = 0;           // guarded by lock_
};

}  // namespace TestSupport
