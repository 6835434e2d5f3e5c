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

// How the framework behaves beyond answering each request in turn.
struct HubBehaviour {
  bool pushLocationUpdates = false;  // every change of location also goes to every client
  size_t floodCount = 0;             // unrelated messages sent ahead of every response
  size_t floodBytes = 0;             // the size of each
  bool hung = false;                 // takes every request and neither acts on it nor answers
};

// The home framework's endpoint "HUB_IPC". A client's request comes as the call "toHub" (one
// string, replied with two zero integers at once); the framework's answer and its other messages
// go back later as calls "toClient" (one string) from a sender thread of its own, in the order
// they were made, as the framework would send them. The behaviour's switches add what a
// misbehaving framework does: unsolicited location updates, a flood ahead of every response, or
// no response at all.
class HubEndpoint {
 public:
  static constexpr const char* kEndpointName = "HUB_IPC";

  HubEndpoint(RuntimeModel& model, const HubBehaviour& behaviour);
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
  const HubBehaviour behaviour_;
  const std::string floodText_;  // one flood message, built once
  IPC::Server server_;
  std::mutex lock_;
  std::condition_variable queued_;
  std::deque<Outgoing> outgoing_;  // guarded by lock_
  bool stopping_ = false;          // guarded by lock_
  std::thread sender_;
};

}  // namespace Sim
