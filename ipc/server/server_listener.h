#pragma once

#include <cstdint>

namespace IPC {

// Told when clients come and go. Both run on library threads; ClientDisconnected exactly once
// per connected client.
class ServerListener {
 public:
  virtual ~ServerListener() = default;
  virtual void ClientConnected(uint32_t processId) { (void)processId; }
  virtual void ClientDisconnected(uint32_t processId) { (void)processId; }
};

}  // namespace IPC
