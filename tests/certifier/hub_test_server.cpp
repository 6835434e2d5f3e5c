#include "tests/certifier/hub_test_server.h"

#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>

#include <chrono>
#include <thread>

#include "ipc/call_deserializer.h"
#include "ipc/call_proxy.h"
#include "ipc/server/server_session.h"

namespace CertifierTest {
namespace {

// True once the client has handled the message (its reply comes after its handler returned).
bool SendTo(const std::shared_ptr<IPC::ServerSession>& session, const std::string& text) {
  // With no session there is no one to call, so the message counts as not handled.
  if (!session) return false;
  IPC::CallProxy toClient(session, "toClient");
  int64_t a = 0, b = 0;
  // A zero return from Invoke is the sign that the client handled the message. The two int64 reply
  // values are read but not used.
  return toClient.Invoke(0, std::tie(a, b), text) == 0;
}

std::string Compact(const Json::Value& value) {
  Json::FastWriter writer;
  // Leaving out the ending line feed keeps each response a single compact line, such as
  // {"messageType":"RESPONSE"}.
  writer.omitEndingLineFeed();
  return writer.write(value);
}

}  // namespace

HubTestServer::HubTestServer() {
  server_.RegisterFunction(IPC::MakeMemberDeserializer("toHub", this, &HubTestServer::OnRequest));
}

HubTestServer::~HubTestServer() {
  // The threads are swapped out under the lock and joined outside it, so no join ever holds
  // mutex_.
  std::vector<std::thread> responders;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    responders.swap(responders_);
  }
  for (std::thread& responder : responders) responder.join();
  server_.Stop();
}

bool HubTestServer::Start() { return server_.Listen("HUB_IPC"); }

void HubTestServer::SetLocation(const std::string& location) {
  std::lock_guard<std::mutex> lock(mutex_);
  location_ = location;
}

void HubTestServer::QueueMessage(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  queued_.push_back(text);
}

std::vector<std::string> HubTestServer::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

size_t HubTestServer::SendRaw(const std::string& text) {
  size_t handled = 0;
  for (const auto& session : server_.Sessions()) handled += SendTo(session, text) ? 1 : 0;
  return handled;
}

void HubTestServer::OnRequest(std::string text) {
  // The queue is taken whole, so each queued message goes out once, ahead of this request's
  // response, and later requests find the queue empty.
  std::deque<std::string> queued;
  std::string location;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(text);
    queued.swap(queued_);
    location = location_;
  }
  Json::Value request;
  // Text that does not parse, or parses to something other than an object, gives an empty name.
  // That yields a plain RESPONSE with no payload.
  Json::Reader().parse(text, request);
  const std::string name = request.isObject() ? request["requestName"].asString() : "";

  Json::Value response(Json::objectValue);
  response["messageType"] = "RESPONSE";
  if (name == "/life_cycle/get_actual_location") {
    response["payloadType"] = "LIFE_CYCLE_LOCATION_UPDATE";
    response["payload"]["location"] = location;
  } else if (name == "/life_cycle/get_top_app_render_pid") {
    response["payloadType"] = "PLAIN_PID";
    // The top pid is read as the request is answered, so a SetTopPid made before the request takes
    // effect.
    response["payload"]["pid"] = Json::Int64(topPid_.load());
  }
  const std::string responseText = Compact(response);
  const bool responding = responding_.load();
  const int delay = responseDelayMs_.load();
  // Answer from another thread, after this call has returned, as a framework would.
  std::thread responder([session = IPC::ServerSession::Current(), queued, responseText, responding, delay] {
    for (const std::string& message : queued) SendTo(session, message);
    if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    if (responding) SendTo(session, responseText);
  });
  std::lock_guard<std::mutex> lock(mutex_);
  // The thread is stored so the destructor can join it.
  responders_.push_back(std::move(responder));
}

}  // namespace CertifierTest
