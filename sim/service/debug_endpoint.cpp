/*
 * Serves two IPC functions on one server. SetDbgMode records the calling session as a weak
 * pointer, and RunDbgCmd runs its line through DebugCommands only for a recorded session. The weak
 * pointers keep the list from extending a session's life, and ClientDisconnected prunes entries.
 */
#include "sim/service/debug_endpoint.h"

#include <algorithm>
#include <string>
#include <tuple>

#include "ipc/call_deserializer.h"
#include "ipc/server/server_session.h"

namespace Sim {

DebugEndpoint::DebugEndpoint(RuntimeModel& model) : commands_(model), server_(this) {
  server_.RegisterFunction(IPC::MakeDeserializer("SetDbgMode", [this]() {
    std::shared_ptr<IPC::ServerSession> session = IPC::ServerSession::Current();
    // With no current session nothing is recorded, yet the reply is still 0.
    if (session) {
      std::lock_guard<std::mutex> lock(lock_);
      // A repeated SetDbgMode from the same session adds no second entry.
      if (!InDebugMode(session)) debugLinks_.push_back(session);
    }
    return int64_t{0};
  }));
  server_.RegisterFunction(IPC::MakeDeserializer("RunDbgCmd", [this](std::string line) {
    std::shared_ptr<IPC::ServerSession> session = IPC::ServerSession::Current();
    bool debugMode = false;
    {
      std::lock_guard<std::mutex> lock(lock_);
      debugMode = session && InDebugMode(session);
    }
    if (!debugMode) {
      return std::tuple<std::string, int64_t>{"Debug mode is off: send SetDbgMode first",
                                              DebugCommands::kNotInDebugMode};
    }
    // Runs outside lock_, so a slow command does not hold up other sessions' checks.
    const DebugCommands::Reply reply = commands_.Run(line);
    return std::tuple<std::string, int64_t>{reply.text, reply.status};
  }));
}

DebugEndpoint::~DebugEndpoint() { Stop(); }

bool DebugEndpoint::Start(const IPC::ServerOptions& options) { return server_.Listen(kEndpointName, options); }

void DebugEndpoint::Stop() { server_.Stop(); }

// The caller must hold lock_.
bool DebugEndpoint::InDebugMode(const std::shared_ptr<IPC::ServerSession>& session) {
  return std::any_of(debugLinks_.begin(), debugLinks_.end(), [&](const std::weak_ptr<IPC::ServerSession>& link) {
    // Comparing owners in both directions matches the same control block without locking the weak
    // pointer.
    return !link.owner_before(session) && !session.owner_before(link);
  });
}

void DebugEndpoint::ClientDisconnected(uint32_t) {
  std::lock_guard<std::mutex> lock(lock_);
  // The process id is not used; every expired or disconnected entry is swept.
  std::erase_if(debugLinks_, [](const std::weak_ptr<IPC::ServerSession>& link) {
    std::shared_ptr<IPC::ServerSession> session = link.lock();
    return !session || !session->IsConnected();
  });
}

}  // namespace Sim
