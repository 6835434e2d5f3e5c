/*
 * Connects to the endpoint "HUB_IPC", takes "toClient" calls in OnMessage and sends requests
 * through a "toHub" call proxy. Incoming messages are appended under lock_, and arrived_ wakes a
 * waiting Request. Request pairs answers with calls by count: the nth Request waits for the nth
 * "RESPONSE" ever received, tracked by responsesSeen_.
 */
#include "tests/support/hub_client.h"

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/writer.h>

#include <chrono>
#include <tuple>

#include "ipc/call_deserializer.h"
#include "ipc/call_proxy.h"
#include "ipc/connect_params.h"

namespace TestSupport {

HubClient::~HubClient() {
  if (client_) client_->Disconnect();
  client_.reset();  // the last reference: joins the client's threads
}

bool HubClient::Connect() {
  client_ = std::make_shared<IPC::Client>(this);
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
  if (!reader->parse(text.data(), text.data() + text.size(), &message, &errors)) {
    // Text that is not JSON is still kept, as a string value prefixed with "unparsable: ", so a
    // test sees it in Messages().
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
  request["sequenceId"] = "0";
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  IPC::CallProxy toHub(client_, "toHub");
  int64_t first = -1, second = -1;
  // A nonzero Invoke result returns null JSON without waiting; otherwise both returned integers
  // are expected to be zero.
  if (toHub.Invoke(1, std::tie(first, second), Json::writeString(writer, request)) != 0) return {};
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 0);
  std::unique_lock<std::mutex> lock(lock_);
  // Example: after two answered requests responsesSeen_ is 2, so this call waits for the third
  // RESPONSE in messages_, passing over the two earlier ones still stored there.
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
  // On time-out found stays null and the count does not advance, so the next Request waits for
  // that same response.
  if (!found.isNull()) responsesSeen_ = wanted;
  return found;
}

std::vector<Json::Value> HubClient::Messages() const {
  std::lock_guard<std::mutex> lock(lock_);
  return messages_;
}

}  // namespace TestSupport
