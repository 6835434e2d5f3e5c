#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace Sim {

// A client library's link: assigned by the runtime endpoint for each IPC connection, never reused.
using ClientId = uint64_t;

// One application session (vlm_Create … vlm_Destroy).
struct SessionRecord {
  int64_t id = 0;
  bool shouldQuit = false;
  bool shouldRecenter = false;
  int32_t framesSubmitted = 0;
  double lastSubmitTime = 0;
  bool submittedThisVsync = false;  // a frame arrived since the compositor's last vsync
};

// One connected client library (vlm_Initialize … vlm_Shutdown or the end of its process).
struct ClientRecord {
  ClientId id = 0;
  uint64_t pid = 0;
  int32_t product = 0, major = 0, minor = 0;  // the SDK version it asked for
  uint32_t flags = 0;                         // its init flags
  bool eventOutput = false;                   // realtime event output switched on
  bool clientInfoPublished = false;
  bool hadSession = false;                    // for the health-and-safety screen: first session only
  std::optional<SessionRecord> session;       // at most one live session per client
};

// The clients and their sessions. Not thread-safe: the runtime model guards it.
class SessionTable {
 public:
  ClientRecord* Find(ClientId id);
  ClientRecord* FindByPid(uint64_t pid);
  // The client whose live session has this id.
  ClientRecord* FindBySession(int64_t sessionId);
  ClientRecord& Add(ClientId id, uint64_t pid);
  // Removes the client; returns it (with its session, if any) so the caller can report the end.
  std::optional<ClientRecord> Remove(ClientId id);

  // Starts a session for the client: its id is new to the whole table.
  SessionRecord& StartSession(ClientRecord& client);

  size_t EventOutputClients() const;
  std::vector<ClientRecord>& Clients() { return clients_; }

 private:
  std::vector<ClientRecord> clients_;
  int64_t nextSessionId_ = 1;
};

}  // namespace Sim
