#include "ipc/client.h"

#include "ipc/call_error.h"
#include "ipc/connection_result.h"
#include "ipc/handshake.h"
#include "ipc/outgoing_call.h"
#include "ipc/ring_transport.h"

namespace IPC {

Client::Client(ClientListener* listener) : listener_(listener) {}

Client::~Client() {
  std::shared_ptr<RingTransport> old = TakeTransport();
  if (old) old->Shutdown();
}

std::shared_ptr<RingTransport> Client::TakeTransport() {
  std::lock_guard<std::mutex> lock(transportLock_);
  return std::move(transport_);
}

int32_t Client::Connect(const ConnectParams& params) {
  std::lock_guard<std::mutex> connectLock(connectLock_);
  // Shut the old link down outside the transport lock: its notification may call into us. A call
  // still in flight on it keeps it alive and returns 1.
  std::shared_ptr<RingTransport> old = TakeTransport();
  if (old) old->Shutdown();
  old.reset();

  std::lock_guard<std::mutex> lock(transportLock_);
  transport_ = std::make_shared<RingTransport>(this);
  int32_t result = ConnectTransport(params, *transport_);
  peerPid_ = transport_->PeerProcessId();
  creator_ = transport_->Creator();
  // Set first, then look: the link-closed notice clears the flag, and it runs only after the
  // transport was marked disconnected. Looking first and setting after could set the flag after
  // the notice had cleared it, leaving a dead link marked connected for good.
  connected_.store(result == kConnected, std::memory_order_release);
  if (result == kConnected) {
    LinkUpForTest();
    if (!transport_->Connected() || transport_->IsDisconnected()) connected_.store(false, std::memory_order_release);
  }
  return result;
}

bool Client::Disconnect() {
  std::lock_guard<std::mutex> lock(transportLock_);
  // Exchange first: the transport's notification clears the flag too, possibly before
  // Disconnect() below returns.
  bool was = connected_.exchange(false, std::memory_order_acq_rel);
  if (transport_) transport_->Disconnect();
  return was;
}

bool Client::IsConnected() const {
  // The flag is clear while a connect is under way (it holds the transport lock), so only a
  // live-looking link takes the lock.
  if (!connected_.load(std::memory_order_acquire)) return false;
  std::lock_guard<std::mutex> lock(transportLock_);
  return transport_ && !transport_->IsDisconnected();
}

uint32_t Client::PeerProcessId() const {
  std::lock_guard<std::mutex> lock(transportLock_);
  return peerPid_;
}

bool Client::Creator() const {
  std::lock_guard<std::mutex> lock(transportLock_);
  return creator_;
}

uint64_t Client::UnsolicitedReplies() const {
  std::lock_guard<std::mutex> lock(transportLock_);
  return transport_ ? transport_->UnsolicitedReplies() : 0;
}

uint8_t Client::BeginCall(int32_t channel, OutgoingCall& call) {
  std::shared_ptr<RingTransport> transport;
  {
    std::lock_guard<std::mutex> lock(transportLock_);
    transport = transport_;
  }
  if (!transport) return kCallNotInitialized;
  return call.Begin(std::move(transport), channel);
}

uint8_t Client::IncomingCall(int32_t, MessageBuffer& request, MessageBuffer& reply) {
  return DispatchCall(request, reply);
}

void Client::Disconnected() {
  connected_.store(false, std::memory_order_release);
  if (listener_ != nullptr) listener_->LinkClosed(this);
}

}  // namespace IPC
