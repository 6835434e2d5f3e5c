#pragma once

// A home framework for Certifier's tests: serves "toHub" on the endpoint "HUB_IPC" and answers each
// request with "toClient" messages the test controls, including ones a sound framework never sends.

#include <atomic>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ipc/server/server.h"

namespace CertifierTest {

class HubTestServer {
 public:
  HubTestServer();
  ~HubTestServer();

  bool Start();

  // The answers of a sound framework.
  void SetTopPid(long long pid) { topPid_ = pid; }
  void SetLocation(const std::string& location);
  // Whether requests are answered with a "RESPONSE" message at all.
  void SetResponding(bool responding) { responding_ = responding; }
  // Delay before the response goes out (the request's reply returns first).
  void SetResponseDelayMs(int ms) { responseDelayMs_ = ms; }
  // Raw messages sent ahead of the next response, in order, once each.
  void QueueMessage(const std::string& text);

  // The request texts received so far.
  std::vector<std::string> Requests() const;
  // Sends to every connected client; returns how many have handled it by the time it returns.
  size_t SendRaw(const std::string& text);

 private:
  void OnRequest(std::string text);

  IPC::Server server_;
  std::atomic<long long> topPid_{0};
  std::atomic<bool> responding_{true};
  std::atomic<int> responseDelayMs_{0};
  mutable std::mutex mutex_;
  std::string location_ = "APP";
  std::deque<std::string> queued_;
  std::vector<std::string> requests_;
  std::vector<std::thread> responders_;  // joined on destruction
};

}  // namespace CertifierTest
