#pragma once

namespace IPC {

class Client;

// Told when a client's link ends: once per connection, on a thread of the IPC library.
class ClientListener {
 public:
  virtual ~ClientListener() = default;
  virtual void LinkClosed(Client* client) = 0;
};

}  // namespace IPC
