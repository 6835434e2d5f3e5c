#include "certifier/hub/hub_remote_control.h"

#include <chrono>
#include <string>
#include <string_view>
#include <thread>

#include "certifier/console/output.h"
#include "ipc/call_deserializer.h"
#include "ipc/call_error.h"
#include "ipc/connect_params.h"
#include "platform/json_text.h"
#include "platform/safe_text.h"

namespace TrcValidator {
namespace {

constexpr int32_t kHubChannel = 1;

// `{"<key>":` as the start of a one-member object's text.
std::string ObjectStart(const std::string& key) {
  std::string text = "{";
  Platform::AppendJsonString(text, key);
  text += ':';
  return text;
}

}  // namespace

HubRemoteControl::HubRemoteControl(Options options) : options_(options) { Connect(); }

HubRemoteControl::~HubRemoteControl() {
  std::shared_ptr<IPC::Client> client;
  {
    std::lock_guard<std::mutex> lock(sendLock_);
    toHub_.Reset();
    currentClient_.store(nullptr, std::memory_order_release);
    client = std::move(client_);
  }
  if (client) client->Disconnect();
}

void HubRemoteControl::Connect() {
  auto client = std::make_shared<IPC::Client>(this);
  toHub_.Reset();
  toHub_.Bind(client, "toHub");
  // A framework that never answers the call is given as long as one that never sends its response.
  toHub_.SetTimeout(static_cast<int32_t>(options_.responseTimeoutMs));
  client->RegisterFunction(IPC::MakeMemberDeserializer("toClient", this, &HubRemoteControl::OnMessage));
  IPC::ConnectParams params;
  params.endpointName = "HUB_IPC";
  connected_.store(false, std::memory_order_release);
  currentClient_.store(client.get(), std::memory_order_release);
  {
    // A new link owes no answers.
    std::lock_guard<std::mutex> lock(responseLock_);
    requestsSent_ = responsesReceived_ = 0;
  }
  const int32_t result = client->Connect(params);
  if (client_) client_->Disconnect();
  client_ = std::move(client);
  if (verbose) WriteLine(Console::Out, "INFO: Connecting client (Response: " + std::to_string(result) + ")");
  // A link that closed again during the connect has already told us; do not cover that up.
  if (result == 0 && client_->IsConnected()) connected_.store(true, std::memory_order_release);
}

bool HubRemoteControl::SendMessage(const std::string& json) {
  std::lock_guard<std::mutex> lock(sendLock_);
  if (!connected_.load(std::memory_order_acquire)) {
    if (verbose) WriteLine(Console::Out, "INFO: Client is not currently connected, reconnecting");
    std::this_thread::sleep_for(std::chrono::milliseconds(options_.reconnectDelayMs));
    Connect();
  }
  if (verbose) WriteLine(Console::Out, "INFO: Sending message to HUB: " + json);

  uint64_t ownNumber = 0;
  {
    // Numbered before the call: its response may come before the call returns.
    std::lock_guard<std::mutex> lock(responseLock_);
    ownNumber = ++requestsSent_;
    linkDropped_ = false;
  }
  int64_t first = 0, second = 0;
  const uint8_t rc = toHub_.Invoke(kHubChannel, std::tie(first, second), json);
  if (rc == IPC::kCallTimedOut) {
    // The call ended the link; the next request connects again (without waiting for the notice).
    connected_.store(false, std::memory_order_release);
    WriteLine(Console::Err, "ERROR: Response from HUB was not received before timeout (" +
                                std::to_string(options_.responseTimeoutMs / 1000) + " seconds)");
    return false;
  }
  if (rc != 0) {
    {
      // Not delivered, so never answered.
      std::lock_guard<std::mutex> lock(responseLock_);
      if (requestsSent_ == ownNumber) --requestsSent_;
    }
    WriteLine(Console::Err, std::string("ERROR: Message from HUB returned an error: ") +
                                "ERROR: Failed to send message: " + CallErrorReason(rc));
    return false;
  }

  std::unique_lock<std::mutex> responseLock(responseLock_);
  const bool signalled =
      responseChanged_.wait_for(responseLock, std::chrono::milliseconds(options_.responseTimeoutMs),
                                [this, ownNumber] { return linkDropped_ || responsesReceived_ >= ownNumber; });
  if (!signalled) {
    responseLock.unlock();
    // A response that never comes would leave every later answer counted for the request before
    // it: end the link, so the next request connects again with fresh counts.
    connected_.store(false, std::memory_order_release);
    WriteLine(Console::Err, "ERROR: Response from HUB was not received before timeout (" +
                                std::to_string(options_.responseTimeoutMs / 1000) + " seconds)");
    return false;
  }
  return true;
}

std::string HubRemoteControl::CallErrorReason(uint8_t code) {
  const std::string_view text = IPC::CallErrorText(code);
  return text.empty() ? std::string("Unknown error") : std::string(text);
}

std::string HubRemoteControl::RequestText(const std::string& requestName, const std::string& requestData) {
  // The members in ascending key order, as the writer wrote an object's.
  std::string text = "{\"requestData\":" + requestData + ",\"requestName\":";
  Platform::AppendJsonString(text, requestName);
  text += ",\"sequenceId\":\"0\"}";
  return text;
}

std::string HubRemoteControl::RequestData(const std::string& key, const std::string& value) {
  std::string text = ObjectStart(key);
  Platform::AppendJsonString(text, value);
  return text + '}';
}

std::string HubRemoteControl::RequestData(const std::string& key, uint64_t value) {
  std::string text = ObjectStart(key);
  Platform::AppendJsonInteger(text, value);
  return text + '}';
}

std::string HubRemoteControl::RequestData(const std::string& key, bool value) {
  return ObjectStart(key) + (value ? "true}" : "false}");
}

bool HubRemoteControl::SendRequest(const std::string& requestName, const std::string& requestData) {
  return SendMessage(RequestText(requestName, requestData));
}

bool HubRemoteControl::RequestLocation(const std::string& location) {
  return SendRequest("/life_cycle/request_location", RequestData("location", location));
}

bool HubRemoteControl::RequestAppShouldRecenter(uint64_t pid) {
  return SendRequest("/life_cycle/request_app_should_recenter", RequestData("pid", pid));
}

bool HubRemoteControl::PromptResponse() {
  return SendRequest("/life_cycle/prompt_response", RequestData("response", uint64_t{1}));
}

bool HubRemoteControl::SetProximitySensor(bool wearing) {
  return SendRequest("/life_cycle/proximity_sensor", RequestData("wearing_hmd", wearing));
}

bool HubRemoteControl::GetActualLocation(std::string& location) {
  if (!SendRequest("/life_cycle/get_actual_location", kNoRequestData)) {
    location.clear();
    return false;
  }
  return messages_.TakeLocation(location);
}

bool HubRemoteControl::GetTopAppRenderPid(uint64_t& pid) {
  if (!SendRequest("/life_cycle/get_top_app_render_pid", kNoRequestData)) {
    pid = 0;
    return false;
  }
  return messages_.TakePid(pid);
}

void HubRemoteControl::ClearMessages() {
  messages_.Clear();
  const uint64_t dropped = messages_.TakePushedOutCount();
  if (verbose && dropped > 0) {
    WriteLine(Console::Out, "INFO: " + std::to_string(dropped) + " messages from HUB were dropped unread");
  }
}

void HubRemoteControl::OnMessage(std::string text) {
  const HubMessageStore::Parsed parsed = messages_.Append(text);
  if (parsed == HubMessageStore::Parsed::Malformed) {
    WriteLine(Console::Err, "ERROR: Unable to parse message received from HUB");
    return;
  }
  if (parsed == HubMessageStore::Parsed::Response) {
    if (verbose) WriteLine(Console::Out, "INFO: Response from HUB: " + Platform::TerminalSafeText(text));
    ResponseArrived();
  }
}

void HubRemoteControl::LinkClosed(IPC::Client* client) {
  if (client != currentClient_.load(std::memory_order_acquire)) return;  // a replaced client
  connected_.store(false, std::memory_order_release);
  LinkDropped();  // a sender waiting for a response returns at once
}

void HubRemoteControl::ResponseArrived() {
  {
    std::lock_guard<std::mutex> lock(responseLock_);
    if (responsesReceived_ < requestsSent_) ++responsesReceived_;  // else nobody asked: dropped
  }
  responseChanged_.notify_all();
}

void HubRemoteControl::LinkDropped() {
  {
    std::lock_guard<std::mutex> lock(responseLock_);
    linkDropped_ = true;
    responsesReceived_ = requestsSent_;  // the old link's answers will never come
  }
  responseChanged_.notify_all();
}

}  // namespace TrcValidator
