#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ipc/client.h"
#include "ipc/client_listener.h"
#include "ipc/connect_params.h"
#include "tests/ipc/peer_process.h"
#include "tests/support/wait_until.h"

namespace IpcTest {

// Every integration case runs in a network namespace of its own, so one fixed name serves.
inline const char* const kEndpoint = "IpcTestEndpoint";

// Counts link-closed notifications.
class CountingListener : public IPC::ClientListener {
 public:
  void LinkClosed(IPC::Client*) override { closed.fetch_add(1); }
  // Waits up to `ms` for at least `count` notifications; returns how many arrived.
  int WaitFor(int count, int ms = 5000) const {
    TestSupport::WaitUntil([&] { return closed.load() >= count; }, std::chrono::milliseconds(ms),
                           std::chrono::milliseconds(5));
    return closed.load();
  }
  std::atomic<int> closed{0};
};

inline IPC::ConnectParams Params(bool offerRings = true) {
  IPC::ConnectParams p;
  p.endpointName = kEndpoint;
  p.offerRings = offerRings;
  return p;
}

inline std::vector<std::string> PeerArgs(std::vector<std::string> options) {
  options.insert(options.begin(), kEndpoint);
  return options;
}

}  // namespace IpcTest
