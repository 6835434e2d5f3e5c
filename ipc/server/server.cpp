/*
 * Accepts clients on a named endpoint, runs each handshake on its own thread, and keeps a
 * ServerSession for each connected client. A single accept thread waits on the endpoint, the stop
 * event and the reap event. Handshake threads add sessions under mutex_. SessionEnded moves a
 * finished session to ended_ and signals reap_, so the session is released later on the accept
 * thread (or in Stop) by ReapEnded, which also joins finished handshake threads. Stop sets
 * stopping_ so that late handshakes are refused, then shuts down every remaining session.
 */
#include "ipc/server/server.h"

#include <algorithm>

#include "ipc/ring_transport.h"
#include "ipc/server/server_handshake.h"

namespace IPC {

Server::Server(ServerListener* listener) : listener_(listener) {}

Server::~Server() { Stop(); }

bool Server::Listen(std::string_view endpointName, const ServerOptions& options) {
  // A joinable accept thread means Listen already succeeded, so a second call fails until Stop.
  if (acceptThread_.joinable()) return false;
  if (!Platform::Event::Create(stop_) || !Platform::Event::Create(reap_)) return false;
  if (!Platform::EndpointSocket::Listen(endpointName, endpoint_)) return false;
  options_ = options;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = false;
  }
  acceptThread_ = std::thread([this] { AcceptLoop(); });
  return true;
}

void Server::Stop() {
  if (!acceptThread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  // stopping_ is set first, so a handshake that completes from here on is refused. stop_ then ends
  // the accept loop and the handshakes, which wait on its descriptor.
  stop_.Set();
  acceptThread_.join();
  // Joins every handshake thread, so none can add a session after the swap below.
  ReapEnded(true);
  std::vector<std::shared_ptr<ServerSession>> sessions;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    sessions.swap(sessions_);
  }
  // Each shutdown reports the disconnect through SessionEnded, which finds nothing left to move.
  for (auto& session : sessions) session->transport_->Shutdown();
  sessions.clear();
  // Releases sessions that reached ended_ between the first reap and the swap.
  ReapEnded(true);
  endpoint_ = Platform::EndpointSocket();
}

std::vector<std::shared_ptr<ServerSession>> Server::Sessions() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sessions_;
}

std::shared_ptr<ServerSession> Server::FindSession(uint32_t processId) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& session : sessions_) {
    if (session->ProcessId() == processId) return session;
  }
  return nullptr;
}

void Server::AcceptLoop() {
  for (;;) {
    Platform::NativeHandle fds[3] = {endpoint_.Fd(), stop_.Fd(), reap_.Fd()};
    int ready = Platform::WaitAny(fds, -1);
    // Index 0 is the endpoint, 1 the stop event and 2 the reap event; a stop or a failed wait ends
    // the thread.
    if (ready == 1 || ready < 0) return;
    if (ready == 2) {
      reap_.Consume();
      ReapEnded(false);
      continue;
    }
    Platform::EndpointSocket socket;
    while (endpoint_.Accept(socket)) {
      Handshake& h = handshakes_.emplace_back();
      // The thread keeps a pointer to its entry, so the entry must stay in place until ReapEnded
      // joins and erases it.
      h.thread = std::thread([this, s = std::move(socket), hp = &h]() mutable { RunHandshake(std::move(s), hp); });
      socket = Platform::EndpointSocket();
    }
    ReapEnded(false);
  }
}

void Server::RunHandshake(Platform::EndpointSocket socket, Handshake* self) {
  auto session = std::make_shared<ServerSession>(*this);
  uint32_t pid = 0;
  bool ok = RunServerHandshake(socket, options_, stop_.Fd(), *session->transport_, pid);
  socket = Platform::EndpointSocket();  // the endpoint serves the handshake only
  session->processId_ = pid;
  if (ok) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Checked under the same lock Stop uses, so a session is either in sessions_ before Stop's
    // swap or is never added.
    ok = !stopping_;
    if (ok) sessions_.push_back(session);
  }
  if (ok && listener_ != nullptr) listener_->ClientConnected(pid);
  // Waits are armed only after ClientConnected, so no call is dispatched before the listener knows
  // the client.
  if (ok && !session->transport_->Start()) {
    // The notification of the disconnect below reports the end of this client.
    session->transport_->Disconnect();
  }
  // MarkFailed gives no disconnect notification, so a client never reported as connected is never
  // reported as gone.
  if (!ok) session->transport_->MarkFailed();
  session.reset();
  // The session reference is dropped first, so reaping after done never finds this thread still
  // holding it.
  self->done.store(true, std::memory_order_release);
}

void Server::SessionEnded(ServerSession* session) {
  bool known = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = std::find_if(sessions_.begin(), sessions_.end(), [session](const auto& s) { return s.get() == session; });
    if (it != sessions_.end()) {
      ended_.push_back(std::move(*it));
      sessions_.erase(it);
      known = true;
    }
  }
  if (listener_ != nullptr) listener_->ClientDisconnected(session->ProcessId());
  // reap_ wakes the accept thread, which releases the session there rather than on the thread
  // running this notification.
  if (known) reap_.Set();
}

void Server::ReapEnded(bool joinAllHandshakes) {
  std::vector<std::shared_ptr<ServerSession>> ended;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ended.swap(ended_);
  }
  ended.clear();  // joins each session's notification thread, which has finished its work by now
  for (auto it = handshakes_.begin(); it != handshakes_.end();) {
    // Finished handshakes are joined, and with joinAllHandshakes running ones are waited for as
    // well.
    if (joinAllHandshakes || it->done.load(std::memory_order_acquire)) {
      it->thread.join();
      it = handshakes_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace IPC
