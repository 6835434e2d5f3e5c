#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "ipc/server/server.h"

namespace Sim {

class RuntimeModel;

// The home framework's endpoint "HUB_IPC". A client's request comes as the call "toHub" (one
// string, replied with two zero integers at once); the framework's answer and its other messages
// go back later as calls "toClient" (one string) from a sender thread of its own, in the order
// they were made, as the framework would send them. With `pushLocationUpdates` every change of
// location is also sent to every client as an unsolicited update. With a flood, every response
// comes after `floodCount` unrelated messages of `floodBytes` bytes each, as a misbehaving
// framework would send them.
class HubEndpoint {
 public:
  static constexpr const char* kEndpointName = "HUB_IPC";

  HubEndpoint(RuntimeModel& model, bool pushLocationUpdates, size_t floodCount = 0, size_t floodBytes = 0);
  ~HubEndpoint();
  HubEndpoint(const HubEndpoint&) = delete;
  HubEndpoint& operator=(const HubEndpoint&) = delete;

  bool Start(const IPC::ServerOptions& options);
  void Stop();

 private:
  struct Outgoing {
    bool everyClient = false;
    std::weak_ptr<IPC::ServerSession> to;  // when not to every client
    std::string text;
  };

  void OnRequest(std::string text);
  void Enqueue(Outgoing message);
  void SenderLoop();

  RuntimeModel& model_;
  const bool pushLocationUpdates_;
  const size_t floodCount_;
  const std::string floodText_;  // one flood message, built once
  IPC::Server server_;
  std::mutex lock_;
  std::condition_variable queued_;
  std::deque<Outgoing> outgoing_;  // guarded by lock_
  bool stopping_ = false;          // guarded by lock_
  std::thread sender_;
};

}  // namespace Sim
