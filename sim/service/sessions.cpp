/*
 * Keeps the connected clients in a vector that is searched linearly by client id, process id or
 * live session id, and each lookup returns a pointer into the vector or null when nothing matches.
 * Add and Remove can move elements, so pointers and references from earlier lookups go stale after
 * either call. StartSession replaces any session the client holds with a fresh one whose id comes
 * from a counter shared by the whole table.
 */
#include "sim/service/sessions.h"

#include <algorithm>

namespace Sim {

ClientRecord* SessionTable::Find(ClientId id) {
  auto it = std::find_if(clients_.begin(), clients_.end(), [id](const ClientRecord& c) { return c.id == id; });
  return it == clients_.end() ? nullptr : &*it;
}

ClientRecord* SessionTable::FindByPid(uint64_t pid) {
  auto it = std::find_if(clients_.begin(), clients_.end(), [pid](const ClientRecord& c) { return c.pid == pid; });
  return it == clients_.end() ? nullptr : &*it;
}

ClientRecord* SessionTable::FindBySession(int64_t sessionId) {
  auto it = std::find_if(clients_.begin(), clients_.end(), [sessionId](const ClientRecord& c) {
    // Clients without a live session are skipped, so the id of a session that has ended matches
    // nothing.
    return c.session && c.session->id == sessionId;
  });
  return it == clients_.end() ? nullptr : &*it;
}

ClientRecord& SessionTable::Add(ClientId id, uint64_t pid) {
  ClientRecord& record = clients_.emplace_back();
  record.id = id;
  record.pid = pid;
  return record;
}

std::optional<ClientRecord> SessionTable::Remove(ClientId id) {
  auto it = std::find_if(clients_.begin(), clients_.end(), [id](const ClientRecord& c) { return c.id == id; });
  if (it == clients_.end()) return std::nullopt;
  // The record is moved out before the erase, so the caller gets the client together with its
  // session.
  ClientRecord removed = std::move(*it);
  clients_.erase(it);
  return removed;
}

SessionRecord& SessionTable::StartSession(ClientRecord& client) {
  client.session = SessionRecord{};
  // Ids start at 1 and rise with each call, whichever client asks: the first session is 1 and the
  // next is 2.
  client.session->id = nextSessionId_++;
  client.hadSession = true;
  return *client.session;
}

size_t SessionTable::EventOutputClients() const {
  return static_cast<size_t>(
      std::count_if(clients_.begin(), clients_.end(), [](const ClientRecord& c) { return c.eventOutput; }));
}

}  // namespace Sim
