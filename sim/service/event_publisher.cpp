/*
 * Runs the event stream server. Start binds a loopback listener and starts an accept thread, which
 * wraps each accepted connection in an EventSubscriber and adds it to subscribers_ under lock_.
 * Publish offers each record to every live subscriber under the same lock, so no subscriber is
 * added or reaped during a broadcast. Between waits the accept thread also reaps subscribers whose
 * sender has ended.
 */
#include "sim/service/event_publisher.h"

#include <algorithm>
#include <thread>

namespace Sim {
namespace {
// Bounds each wait, so Stop is seen and ended subscribers are reaped within about 200 ms even when
// no one connects.
constexpr int32_t kAcceptWaitMs = 200;
}  // namespace

EventPublisher::EventPublisher(const EventSubscriber::Options& subscriberOptions)
    : subscriberOptions_(subscriberOptions) {}

EventPublisher::~EventPublisher() { Stop(); }

bool EventPublisher::Start(uint16_t port) {
  // A second Start while running is refused; assigning over a joinable std::thread would call
  // std::terminate.
  if (acceptThread_.joinable()) return false;
  if (listener_.Listen(Platform::kIpv4Loopback, port) != Platform::NetError::kNone) return false;
  // Cleared before the thread starts, so a Start after Stop runs the loop again.
  stopping_.store(false, std::memory_order_release);
  acceptThread_ = std::thread([this] { AcceptLoop(); });
  return true;
}

void EventPublisher::Stop() {
  if (!acceptThread_.joinable()) return;
  stopping_.store(true, std::memory_order_release);
  // Joined before Close, so the accept thread never waits on or accepts from a closed listener.
  acceptThread_.join();
  listener_.Close();
  std::vector<std::unique_ptr<EventSubscriber>> subscribers;
  {
    std::lock_guard<std::mutex> lock(lock_);
    // Swapped out under the lock, so the destructors that join sender threads run without holding
    // lock_.
    subscribers.swap(subscribers_);
  }
  subscribers.clear();  // each destructor shuts its socket down and joins its sender
}

void EventPublisher::Publish(const VLM::Telemetry::TelemetryEvent& record) {
  std::lock_guard<std::mutex> lock(lock_);
  for (const auto& subscriber : subscribers_) {
    if (subscriber->Alive()) subscriber->Offer(record);
  }
}

size_t EventPublisher::SubscriberCount() const {
  std::lock_guard<std::mutex> lock(lock_);
  return static_cast<size_t>(std::count_if(subscribers_.begin(), subscribers_.end(),
                                           [](const auto& s) { return s->Alive(); }));
}

void EventPublisher::ReapEnded() {
  std::vector<std::unique_ptr<EventSubscriber>> ended;
  {
    std::lock_guard<std::mutex> lock(lock_);
    auto split = std::stable_partition(subscribers_.begin(), subscribers_.end(),
                                       [](const auto& s) { return s->Alive(); });
    std::move(split, subscribers_.end(), std::back_inserter(ended));
    subscribers_.erase(split, subscribers_.end());
  }
  ended.clear();  // joined outside the lock, so publishing goes on meanwhile
}

void EventPublisher::AcceptLoop() {
  while (!stopping_.load(std::memory_order_acquire)) {
    const Platform::PollStatus status = listener_.WaitAcceptable(kAcceptWaitMs);
    ReapEnded();
    if (status != Platform::PollStatus::kReady) continue;
    Platform::TcpSocket peer;
    if (listener_.Accept(peer) != Platform::NetError::kNone) continue;
    if (subscriberOptions_.joinDelay.count() > 0) std::this_thread::sleep_for(subscriberOptions_.joinDelay);
    auto subscriber = std::make_unique<EventSubscriber>(std::move(peer), subscriberOptions_);
    std::lock_guard<std::mutex> lock(lock_);
    subscribers_.push_back(std::move(subscriber));
  }
}

}  // namespace Sim
