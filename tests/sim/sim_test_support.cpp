/*
 * Helpers for the simulated runtime's tests: a service run driven through the sim-runtime script,
 * an event recorder fed by its own consumer thread, and IPC clients for the debug-command and hub
 * endpoints. The recorder and the hub client follow the same pattern: a callback thread appends
 * under a mutex and notifies a condition variable, and the test-side waits rescan the whole list
 * in their predicate. Because of that rescan, events that arrived before a wait began still count.
 * RunTestClient starts the test client program in the installed runtime's environment and reads
 * its pid from the output.
 */
#include "tests/sim/sim_test_support.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <json/reader.h>
#include <json/writer.h>

#include "ipc/call_deserializer.h"
#include "ipc/call_proxy.h"
#include "ipc/connect_params.h"
#include "tests/support/subprocess.h"

namespace SimTest {

// VLM_SIM_INSTALLED is a build-time definition, and every path below is built from it.
std::string InstalledDir() { return VLM_SIM_INSTALLED; }

std::string InstalledLibrary() { return InstalledDir() + "/Velmor/Support/velmor-runtime/LibVLMRT64_1.so"; }

// Any adapters value other than "one", including the default "two", selects the two-adapter sysfs
// tree.
std::vector<std::pair<std::string, std::string>> RuntimeEnvironment(const std::string& adapters) {
  const std::string dir = InstalledDir();
  return {{"LIBVLM_DLL_DIR", dir + "/Velmor/Support/velmor-runtime/"},
          {"SSL_CERT_FILE", dir + "/signing/trust.pem"},
          {"VLM_REGISTRY_ROOT", dir + "/registry"},
          {"VLM_SYSFS_ROOT", dir + "/sysfs/" + (adapters == "one" ? "one-adapter" : "two-adapters")}};
}

ServiceRun::~ServiceRun() {
  if (started_) {
    // A test that never calls Stop still gets its unclean end reported as a failure here, with the
    // service log attached.
    EXPECT_TRUE(Stop()) << "vlm-service did not end cleanly:\n" << Log();
  }
}

bool ServiceRun::Start(const std::vector<std::string>& switches) {
  // The script gets the run folder, the installed tree and the service binary, and the 600000 ms
  // lifetime cap comes before the caller's switches.
  std::vector<std::string> arguments = {"start", run_.Path(), InstalledDir(), VLM_SIM_SERVICE,
                                        "--max-lifetime-ms=600000"};
  arguments.insert(arguments.end(), switches.begin(), switches.end());
  const TestSupport::ProcessResult result = TestSupport::RunProcess(VLM_SIM_SCRIPT, arguments);
  // started_ becomes true only on exit status 0, so after a failed start both Stop and the
  // destructor do nothing.
  started_ = result.exitStatus == 0;
  if (!started_) ADD_FAILURE() << "sim-runtime start failed: " << result.err;
  return started_;
}

bool ServiceRun::Stop() {
  if (!started_) return true;
  // Cleared before the stop is tried, so the destructor never attempts a second stop, even when
  // this one fails.
  started_ = false;
  const TestSupport::ProcessResult result = TestSupport::RunProcess(VLM_SIM_SCRIPT, {"stop", run_.Path()});
  const std::string log = Log();
  // A sanitizer's report in the service's log fails the test that drove it there.
  const bool sanitizerReport = log.find("Sanitizer") != std::string::npos || log.find("runtime error:") != std::string::npos;
  // All three conditions must hold: the script exits with 0, the log contains the service's stop
  // line, and the log has no sanitizer text.
  return result.exitStatus == 0 && log.find("vlm-service: stopped") != std::string::npos && !sanitizerReport;
}

std::string ServiceRun::Log() const {
  // If the log file cannot be opened, nothing is read and an empty string is returned.
  std::ifstream in(run_.Path() + "/vlm-service.log");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

EventRecorder::EventRecorder() = default;

EventRecorder::~EventRecorder() {
  {
    // The flag is set under the lock, and the consumer checks it only between passes. The join
    // therefore waits for the current WaitForEvents and Dispatch to finish, and the client is
    // reset only after its last user has ended.
    std::lock_guard<std::mutex> lock(lock_);
    stopping_ = true;
  }
  if (consumer_.joinable()) consumer_.join();
  client_.reset();
}

bool EventRecorder::Connect(uint16_t port) {
  VLM::Telemetry::StreamSettings settings;
  settings.consumerWait = VLM::Telemetry::kKnobshellConsumerWait;
  settings.port = port;
  // The client is created before the consumer thread starts, because the thread calls it without
  // holding the lock.
  client_ = std::make_unique<VLM::Telemetry::EventStreamClient>(settings);
  if (!client_->Connect()) return false;
  // Each pass blocks in WaitForEvents, copies the dispatched batch into events_ under the lock,
  // and then wakes every waiter; the notify happens on each pass, even one that added nothing.
  consumer_ = std::thread([this] {
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(lock_);
        if (stopping_) return;
      }
      client_->WaitForEvents();
      client_->Dispatch([this](const TelemetryEvent* const* events, int32_t count) {
        std::lock_guard<std::mutex> lock(lock_);
        for (int32_t i = 0; i < count; ++i) events_.push_back(*events[i]);
      });
      arrived_.notify_all();
    }
  });
  return true;
}

std::vector<TelemetryEvent> EventRecorder::Events() const {
  std::lock_guard<std::mutex> lock(lock_);
  return events_;
}

std::optional<TelemetryEvent> EventRecorder::WaitFor(const std::function<bool(const TelemetryEvent&)>& match,
                                                     std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(lock_);
  std::optional<TelemetryEvent> found;
  // The predicate is checked before the first wait and rescans all events on every wake, so it
  // returns the earliest recorded match, including one recorded before this call; on time-out,
  // found stays empty.
  arrived_.wait_for(lock, timeout, [&] {
    for (const TelemetryEvent& event : events_) {
      if (match(event)) {
        found = event;
        return true;
      }
    }
    return false;
  });
  return found;
}

std::optional<TelemetryEvent> EventRecorder::WaitFor(EventType type, uint64_t pid, std::chrono::milliseconds timeout) {
  return WaitFor([type, pid](const TelemetryEvent& e) { return IsEvent(e, type, pid); }, timeout);
}

bool EventRecorder::WaitForCount(EventType type, uint64_t pid, size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(lock_);
  // Counts matches among all events recorded so far, not just new ones; call Clear first to count
  // from a fresh start.
  return arrived_.wait_for(lock, timeout, [&] {
    size_t seen = 0;
    for (const TelemetryEvent& event : events_) seen += IsEvent(event, type, pid) ? 1 : 0;
    return seen >= count;
  });
}

size_t EventRecorder::Count(const std::function<bool(const TelemetryEvent&)>& match) const {
  std::lock_guard<std::mutex> lock(lock_);
  size_t count = 0;
  for (const TelemetryEvent& event : events_) count += match(event) ? 1 : 0;
  return count;
}

size_t EventRecorder::Count(EventType type, uint64_t pid) const {
  return Count([type, pid](const TelemetryEvent& e) { return IsEvent(e, type, pid); });
}

// A fixed 500 ms sleep that checks nothing about the stream.
void EventRecorder::Settle() const { std::this_thread::sleep_for(std::chrono::milliseconds(500)); }

void EventRecorder::Clear() {
  std::lock_guard<std::mutex> lock(lock_);
  events_.clear();
}

bool IsEvent(const TelemetryEvent& event, EventType type, uint64_t pid) {
  // A pid of 0 skips the process check; otherwise ProcessIdOf the event must equal pid.
  return event.Is(type) && (pid == 0 || VLM::Telemetry::ProcessIdOf(event) == pid);
}

bool DebugClient::Connect(bool offerRings) {
  // This object is passed in as the client's listener.
  client_ = std::make_shared<IPC::Client>(this);
  IPC::ConnectParams params;
  params.endpointName = "VodariZede48213";
  params.offerRings = offerRings;
  // Connect reports success as 0.
  return client_->Connect(params) == 0;
}

int64_t DebugClient::SetDbgMode() {
  IPC::CallProxy call(client_, "SetDbgMode");
  int64_t result = -1;
  const uint8_t rc = call.Invoke(0, std::tie(result));
  // A failed call returns 100 plus the IPC code, for example 103 for code 3, which keeps it apart
  // from the command's own small results.
  return rc == 0 ? result : 100 + rc;
}

std::string DebugClient::Run(const std::string& command, int64_t& status) {
  IPC::CallProxy call(client_, "RunDbgCmd");
  std::string reply;
  status = -1;
  const uint8_t rc = call.Invoke(0, std::tie(reply, status), command);
  // status stays -1 unless the reply fills it, and an IPC failure overwrites it with 100 + rc.
  if (rc != 0) status = 100 + rc;
  return reply;
}

HubClient::~HubClient() {
  if (client_) client_->Disconnect();
  client_.reset();  // the last reference: joins the client's threads
}

bool HubClient::Connect() {
  client_ = std::make_shared<IPC::Client>(this);
  // Incoming "toClient" calls are routed to OnMessage; this is registered before Connect so that
  // no early message is missed.
  client_->RegisterFunction(IPC::MakeMemberDeserializer("toClient", this, &HubClient::OnMessage));
  IPC::ConnectParams params;
  params.endpointName = "HUB_IPC";
  return client_->Connect(params) == 0;
}

void HubClient::OnMessage(std::string text) {
  Json::Value message;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  // Text that fails to parse is kept as a string value beginning "unparsable: ". It still counts
  // as a message, but never as a response, because Request only accepts objects.
  if (!reader->parse(text.data(), text.data() + text.size(), &message, &errors)) {
    message = Json::Value("unparsable: " + text);
  }
  {
    std::lock_guard<std::mutex> lock(lock_);
    messages_.push_back(message);
  }
  arrived_.notify_all();
}

Json::Value HubClient::Request(const std::string& name, const Json::Value& data) {
  Json::Value request(Json::objectValue);
  request["requestData"] = data;
  request["requestName"] = name;
  // Every request carries sequence id "0", so Request pairs responses with requests by their order
  // of arrival, not by id.
  request["sequenceId"] = "0";
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  IPC::CallProxy toHub(client_, "toHub");
  int64_t first = -1, second = -1;
  // A non-zero IPC result returns null JSON at once, without waiting.
  if (toHub.Invoke(1, std::tie(first, second), Json::writeString(writer, request)) != 0) return {};
  // Non-zero outputs fail the test, but the wait for a response still goes on.
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 0);
  std::unique_lock<std::mutex> lock(lock_);
  // RESPONSE messages are counted from the start of messages_, so the n-th request waits for the
  // n-th response; after two answered requests, wanted is 3.
  const size_t wanted = responsesSeen_ + 1;
  Json::Value found;
  arrived_.wait_for(lock, std::chrono::seconds(5), [&] {
    size_t responses = 0;
    for (const Json::Value& message : messages_) {
      if (message.isObject() && message["messageType"] == "RESPONSE" && ++responses == wanted) {
        found = message;
        return true;
      }
    }
    return false;
  });
  // The counter advances only when a response was found, so after a time-out the next request
  // waits for the same response number again.
  if (!found.isNull()) responsesSeen_ = wanted;
  return found;
}

std::vector<Json::Value> HubClient::Messages() const {
  std::lock_guard<std::mutex> lock(lock_);
  return messages_;
}

// pid comes from the last output line starting with "pid=" and stays 0 if there is no such line.
ClientRun RunTestClient(const std::vector<std::string>& steps, int timeoutMs) {
  TestSupport::ProcessOptions options;
  options.timeoutMs = timeoutMs;
  for (const auto& [name, value] : RuntimeEnvironment()) options.environment[name] = value;
  const TestSupport::ProcessResult result = TestSupport::RunProcess(SIM_TEST_CLIENT, steps, options);
  ClientRun run;
  run.exitStatus = result.exitStatus;
  run.out = result.out;
  run.err = result.err;
  std::istringstream lines(result.out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("pid=", 0) == 0) run.pid = std::stoull(line.substr(4));
  }
  return run;
}

}  // namespace SimTest
