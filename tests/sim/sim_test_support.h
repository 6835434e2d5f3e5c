#pragma once

// Helpers for the simulated runtime's tests: a running vlm-service (started and stopped through
// scripts/sim-runtime, like the demo does), the environment that points the loader at the installed
// runtime, a recorder of the event stream, and a client of the debug-command endpoint.

#include <json/value.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ipc/client.h"
#include "tests/support/scratch.h"
#include "telemetry/event_stream_client.h"
#include "telemetry/telemetry_event.h"

namespace SimTest {

using VLM::Telemetry::EventType;
using VLM::Telemetry::TelemetryEvent;

using TempDir = TestSupport::TempDir;
using ScopedEnv = TestSupport::ScopedEnv;

// The installed runtime the build laid out, and the environment a program needs to use it.
std::string InstalledDir();
std::string InstalledLibrary();
// LIBVLM_DLL_DIR, SSL_CERT_FILE, VLM_REGISTRY_ROOT and VLM_SYSFS_ROOT of the installed runtime.
std::vector<std::pair<std::string, std::string>> RuntimeEnvironment(const std::string& adapters = "two");

// vlm-service, started with switches in a run folder of its own; stopped on destruction.
class ServiceRun {
 public:
  ServiceRun() = default;
  ~ServiceRun();
  ServiceRun(const ServiceRun&) = delete;
  ServiceRun& operator=(const ServiceRun&) = delete;

  bool Start(const std::vector<std::string>& switches = {});
  // True when the service ended cleanly on SIGTERM, with no sanitizer report in its log.
  bool Stop();
  const std::string& RunDir() const { return run_.Path(); }
  std::string Log() const;

 private:
  TempDir run_;
  bool started_ = false;
};

// Records every event of the stream on a consumer thread of its own.
class EventRecorder {
 public:
  EventRecorder();
  ~EventRecorder();
  EventRecorder(const EventRecorder&) = delete;
  EventRecorder& operator=(const EventRecorder&) = delete;

  bool Connect(uint16_t port = 31482);
  std::vector<TelemetryEvent> Events() const;
  // Waits until an event satisfies `match`; returns it.
  std::optional<TelemetryEvent> WaitFor(const std::function<bool(const TelemetryEvent&)>& match,
                                        std::chrono::milliseconds timeout = std::chrono::seconds(5));
  std::optional<TelemetryEvent> WaitFor(EventType type, uint64_t pid,
                                        std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // Waits until `count` events of `type` from `pid` have arrived.
  bool WaitForCount(EventType type, uint64_t pid, size_t count,
                    std::chrono::milliseconds timeout = std::chrono::seconds(5));
  size_t Count(const std::function<bool(const TelemetryEvent&)>& match) const;
  size_t Count(EventType type, uint64_t pid) const;
  // Lets the stream settle: everything caused before now has been delivered (the client holds
  // events for its ordering window before it releases them).
  void Settle() const;
  void Clear();

 private:
  std::unique_ptr<VLM::Telemetry::EventStreamClient> client_;
  std::thread consumer_;
  mutable std::mutex lock_;
  std::condition_variable arrived_;
  std::vector<TelemetryEvent> events_;  // guarded by lock_
  bool stopping_ = false;               // guarded by lock_
};

// True for an event of `type` whose payload starts with `pid` (0: any process).
bool IsEvent(const TelemetryEvent& event, EventType type, uint64_t pid);

// A client of the service's debug-command endpoint.
class DebugClient : public IPC::ClientListener {
 public:
  // `offerRings` false makes the service create the rings.
  bool Connect(bool offerRings = true);
  int64_t SetDbgMode();
  // The reply text; `status` gets the command's status (or 100 + the IPC error when the call failed).
  std::string Run(const std::string& command, int64_t& status);
  void LinkClosed(IPC::Client*) override {}

 private:
  std::shared_ptr<IPC::Client> client_;
};

// A client of the home framework's endpoint: sends "toHub" requests and keeps every "toClient"
// message, in order of arrival.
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

// Runs the test client program (tests/sim/test_client.cpp) with steps; returns its output.
struct ClientRun {
  int exitStatus = -1;
  uint64_t pid = 0;
  std::string out;
  std::string err;
};
ClientRun RunTestClient(const std::vector<std::string>& steps, int timeoutMs = 30000);

}  // namespace SimTest
