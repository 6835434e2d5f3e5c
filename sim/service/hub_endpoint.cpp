/*
 * Serves the framework's requests on an IPC server of its own. Each request is handled at once
 * against the runtime model. Its response, any flood messages and pushed location updates are
 * queued in outgoing_. One sender thread sends them in order as toClient calls, to the requesting
 * session or to every session, with lock_ released. Start runs the sender before listening; Stop
 * detaches the location listener, ends the links, then joins the sender.
 */
#include "sim/service/hub_endpoint.h"

#include <tuple>

#include "ipc/call_deserializer.h"
#include "ipc/call_proxy.h"
#include "ipc/server/server_session.h"
#include "sim/service/hub_messages.h"
#include "sim/service/runtime_model.h"

namespace Sim {
namespace {

// The framework's messages travel on channel 0; its clients call on channel 1.
constexpr int32_t kToClientChannel = 0;

void SendTo(const std::shared_ptr<IPC::ServerSession>& session, const std::string& text) {
  IPC::CallProxy toClient(session, "toClient");
  int64_t first = 0, second = 0;
  // Only the text matters; the two integers the call returns are read into locals and ignored.
  toClient.Invoke(kToClientChannel, std::tie(first, second), text);  // a client gone meanwhile: dropped
}

// An unrelated framework message of about `bytes` bytes.
std::string FloodMessage(size_t bytes) {
  const std::string head = R"({"messageType":"EVENT","payloadType":"NOISE","payload":{"text":")";
  const std::string tail = R"("}})";
  // Pads with 'x' up to `bytes`; a size below head plus tail gets no padding, so the message is
  // then longer than asked.
  return head + std::string(bytes > head.size() + tail.size() ? bytes - head.size() - tail.size() : 0, 'x') + tail;
}

}  // namespace

HubEndpoint::HubEndpoint(RuntimeModel& model, const HubBehaviour& behaviour)
    : model_(model),
      behaviour_(behaviour),
      floodText_(behaviour.floodCount > 0 ? FloodMessage(behaviour.floodBytes) : std::string()) {
  server_.RegisterFunction(IPC::MakeMemberDeserializer("toHub", this, &HubEndpoint::OnRequest));
}

HubEndpoint::~HubEndpoint() { Stop(); }

bool HubEndpoint::Start(const IPC::ServerOptions& options) {
  if (sender_.joinable()) return false;
  {
    std::lock_guard<std::mutex> lock(lock_);
    stopping_ = false;
  }
  // The sender runs before Listen, so responses are drained as soon as requests arrive; a failed
  // Listen goes through Stop to join it.
  sender_ = std::thread([this] { SenderLoop(); });
  if (behaviour_.pushLocationUpdates) {
    model_.SetLocationListener([this](const std::string& location) { Enqueue({true, {}, LocationUpdateMessage(location)}); });
  }
  if (!server_.Listen(kEndpointName, options)) {
    Stop();
    return false;
  }
  return true;
}

void HubEndpoint::Stop() {
  if (behaviour_.pushLocationUpdates) model_.SetLocationListener(nullptr);
  {
    std::lock_guard<std::mutex> lock(lock_);
    stopping_ = true;
  }
  queued_.notify_all();
  // Ending the links first releases a send that waits for a client's reply.
  server_.Stop();
  if (sender_.joinable()) sender_.join();
}

void HubEndpoint::OnRequest(std::string text) {
  // A hung framework neither handles nor answers the request.
  if (behaviour_.hung) return;
  // The answer is queued after every update the request caused, so those arrive first.
  std::string response = HandleHubRequest(model_, text);
  // Current() is the calling session; only a weak reference is kept, so a client that disconnects
  // before its turn is skipped.
  for (size_t i = 0; i < behaviour_.floodCount; ++i) Enqueue({false, IPC::ServerSession::Current(), floodText_});
  Enqueue({false, IPC::ServerSession::Current(), std::move(response)});
}

void HubEndpoint::Enqueue(Outgoing message) {
  {
    std::lock_guard<std::mutex> lock(lock_);
    // After Stop nothing more is queued, so a late location update or response is simply
    // discarded.
    if (stopping_) return;
    outgoing_.push_back(std::move(message));
  }
  queued_.notify_one();
}

void HubEndpoint::SenderLoop() {
  std::unique_lock<std::mutex> lock(lock_);
  for (;;) {
    queued_.wait(lock, [this] { return stopping_ || !outgoing_.empty(); });
    if (stopping_) return;
    Outgoing message = std::move(outgoing_.front());
    outgoing_.pop_front();
    // Unlocked during the send, since a send may wait for a client's reply and Enqueue must not
    // block behind it.
    lock.unlock();
    if (message.everyClient) {
      for (const auto& session : server_.Sessions()) SendTo(session, message.text);
    } else if (std::shared_ptr<IPC::ServerSession> session = message.to.lock()) {
      SendTo(session, message.text);
    }
    lock.lock();
  }
}

}  // namespace Sim
