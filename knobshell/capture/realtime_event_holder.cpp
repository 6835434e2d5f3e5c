#include "knobshell/capture/realtime_event_holder.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "knobshell/capture/event_listener.h"
#include "knobshell/runtime/realtime_event_output.h"

namespace Knobshell {

namespace {

// How long the final delivery waits for bytes still on their way from the socket to the ring.
constexpr std::chrono::milliseconds kFinalDrainLimit{500};

}  // namespace

RealtimeEventHolder::~RealtimeEventHolder() { StopStream(); }

void RealtimeEventHolder::AddListener(EventListener* listener) {
  std::lock_guard<std::mutex> lock(listenersLock_);
  listeners_.push_back(listener);
}

void RealtimeEventHolder::RemoveListener(EventListener* listener) {
  std::lock_guard<std::mutex> lock(listenersLock_);
  auto found = std::find(listeners_.begin(), listeners_.end(), listener);
  if (found != listeners_.end()) {
    listeners_.erase(found);
  }
}

void RealtimeEventHolder::Broadcast(const VLM::Telemetry::TelemetryEvent* const* events,
                                    int32_t count) {
  std::lock_guard<std::mutex> lock(listenersLock_);
  for (EventListener* listener : listeners_) {
    listener->OnEvents(events, count);
  }
}

RealtimeEventHolder::StreamStart RealtimeEventHolder::StartStream(
    RealtimeEventOutput& output, const VLM::Telemetry::StreamSettings& settings) {
  if (consumer_.joinable()) {
    return StreamStart::AlreadyRunning;
  }
  eventsLost_.store(0, std::memory_order_release);
  if (output.Enable(true) < 0) {
    return StreamStart::OutputRefused;
  }
  auto stream = std::make_unique<VLM::Telemetry::EventStreamClient>(settings);
  if (!stream->Connect()) {
    output.Enable(false);  // nobody would read what the service publishes
    return StreamStart::StreamUnreachable;
  }
  try {
    consumer_ = std::thread(&RealtimeEventHolder::ConsumerMain, this, std::move(stream), &output);
  } catch (const std::system_error&) {
    output.Enable(false);
    return StreamStart::StreamUnreachable;
  }
  return StreamStart::Started;
}

void RealtimeEventHolder::StopStream() {
  if (!consumer_.joinable()) {
    return;
  }
  stop_.store(true, std::memory_order_release);
  consumer_.join();
}

void RealtimeEventHolder::ConsumerMain(std::unique_ptr<VLM::Telemetry::EventStreamClient> stream,
                                       RealtimeEventOutput* output) {
  const auto broadcast = [this](const VLM::Telemetry::TelemetryEvent* const* events,
                                int32_t count) { Broadcast(events, count); };
  while (!stop_.load(std::memory_order_acquire)) {
    stream->WaitForEvents();
    stream->Dispatch(broadcast);
  }
  // Every event received before the stop still reaches the listeners: the ordering window would
  // otherwise keep the last fraction of a second back and drop it with the stream.
  stream->DispatchReceived(broadcast, kFinalDrainLimit);
  eventsLost_.store(stream->Counters().dropped, std::memory_order_release);
  stream.reset();  // disconnects and joins the receive thread
  output->Enable(false);
  stop_.store(false, std::memory_order_release);
}

}  // namespace Knobshell
