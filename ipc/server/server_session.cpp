/*
 * Connects one client's RingTransport to its Server. The transport reports incoming calls and the
 * link's end to the session, which hands them to `Server::DispatchCall` and
 * `Server::SessionEnded`. A thread-local pointer records whose call is running.
 */
#include "ipc/server/server_session.h"

#include <utility>

#include "ipc/call_error.h"
#include "ipc/outgoing_call.h"
#include "ipc/ring_transport.h"
#include "ipc/server/server.h"

namespace IPC {

ServerSession::ServerSession(Server& server)
    : server_(server), transport_(std::make_shared<RingTransport>(this)) {}

ServerSession::~ServerSession() {
  if (transport_) transport_->Shutdown();
}

bool ServerSession::IsConnected() const { return transport_->Connected() && !transport_->IsDisconnected(); }

void ServerSession::Disconnect() { transport_->Disconnect(); }

uint8_t ServerSession::BeginCall(int32_t channel, OutgoingCall& call) { return call.Begin(transport_, channel); }

namespace {
thread_local ServerSession* currentSession = nullptr;
}

std::shared_ptr<ServerSession> ServerSession::Current() {
  // Locking the weak reference gives null when no `shared_ptr` owns the session any more.
  return currentSession != nullptr ? currentSession->weak_from_this().lock() : nullptr;
}

uint8_t ServerSession::IncomingCall(int32_t, MessageBuffer& request, MessageBuffer& reply) {
  // The previous session is saved and restored, so a nested call on this thread gives the outer
  // session back after its dispatch.
  ServerSession* outer = std::exchange(currentSession, this);
  uint8_t code = server_.DispatchCall(request, reply);
  currentSession = outer;
  return code;
}

void ServerSession::Disconnected() { server_.SessionEnded(this); }

}  // namespace IPC
