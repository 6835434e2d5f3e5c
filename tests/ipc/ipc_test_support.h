#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ipc/client.h"
#include "ipc/client_listener.h"
#include "ipc/connect_params.h"
#include "platform/ipc/peer_watch.h"
#include "tests/support/peer_process.h"
#include "tests/support/wait_until.h"

namespace IpcTest {

using TestSupport::PeerProcess;

// The peer program built beside the tests (ipc_test_peer.cpp).
inline std::string PeerProgram() { return IPC_TEST_PEER_PATH; }

// The endpoint of the case that runs: one of its own, since Windows has one namespace of pipe names
// for every program that runs meanwhile and a case must never meet a peer an earlier one left.
inline std::string Endpoint() {
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  const std::string name = test == nullptr ? "" : std::string(test->test_suite_name()) + "." + test->name();
  return "IpcTest" + std::to_string(Platform::CurrentProcessId()) + "-" +
         std::to_string(std::hash<std::string>{}(name) % 1000000007u);
}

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
  p.endpointName = Endpoint();
  p.offerRings = offerRings;
  return p;
}

inline std::vector<std::string> PeerArgs(std::vector<std::string> options) {
  options.insert(options.begin(), Endpoint());
  return options;
}

}  // namespace IpcTest
