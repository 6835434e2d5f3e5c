/*
 * Builds the simulated service from its options and runs its parts. The constructor wires the
 * event publisher, a runtime model fed by it and the monotonic clock, three IPC endpoints on that
 * model, and a compositor clock at 90. Start listens on the event port, then on the runtime, debug
 * and hub endpoints, then creates the breaker boxes, and starts the compositor last. Start returns
 * false at the first failure, with error set, and leaves running whatever it had already started.
 * Stop, which the destructor also calls, takes everything down in the reverse order.
 */
#include "sim/service/vlm_service.h"

#include <chrono>
#include <cstdlib>

#include "platform/clock.h"
#include "platform/display_adapters.h"
#include "sim/platform/serial_device.h"
#include "sim/protocol/runtime_calls.h"

namespace Sim {
namespace {

// Copies the subscriber settings across and turns the join delay from a count of milliseconds into
// a duration.
EventSubscriber::Options SubscriberOptions(const ServiceOptions& options) {
  EventSubscriber::Options subscriber;
  subscriber.queueCapacity = options.subscriberQueue;
  subscriber.dropAfter = options.dropEventsAfter;
  subscriber.dropCount = options.dropEventsCount;
  subscriber.joinDelay = std::chrono::milliseconds(options.subscriberJoinDelayMs);
  return subscriber;
}

}  // namespace

ModelOptions VlmService::MakeModelOptions(const ServiceOptions& options) {
  ModelOptions model;
  model.skipHealthAndSafety = options.skipHealthAndSafety;
  model.compositorEvents = options.compositorEvents;
  model.displayReadyDelay = options.displayReadyDelay;
  model.refusedProperties = options.refusedProperties;
  model.hostilePid = options.hostilePid;
  model.silentSessionEnd = options.silentSessionEnd;
  // A LUID given in the options wins; otherwise the display adapters are searched.
  if (options.headsetLuid) {
    model.luidHigh = options.headsetLuid->first;
    model.luidLow = options.headsetLuid->second;
  } else {
    // The headset is on the last display adapter: the second of a machine with two, the only one
    // (shared with the monitor) of a machine with one.
    for (uint32_t index = 0;; ++index) {
      // The loop runs from index 0 until the first adapter that is not Ok, overwriting the LUID
      // each time, so the last adapter found wins. With no adapter at all, the model keeps the
      // LUID that ModelOptions starts with.
      const Platform::DisplayAdapter adapter = Platform::EnumDisplayAdapter(index);
      if (!adapter.Ok()) break;
      model.luidHigh = adapter.luid.highPart;
      model.luidLow = adapter.luid.lowPart;
    }
  }
  return model;
}

// Members are built in declaration order, so publisher_ exists before model_ is built from it, and
// model_ exists before the endpoints and the compositor that take it.
VlmService::VlmService(const ServiceOptions& options)
    : options_(options),
      publisher_(SubscriberOptions(options)),
      model_(publisher_, MakeModelOptions(options), &Platform::MonotonicSeconds),
      runtimeEndpoint_(model_),
      debugEndpoint_(model_),
      hubEndpoint_(model_, {.pushLocationUpdates = options.pushLocationUpdates,
                            .floodCount = options.floodCount,
                            .floodBytes = options.floodBytes,
                            .hung = options.hungFramework}),
      compositor_(model_, 90.0) {}

VlmService::~VlmService() { Stop(); }

bool VlmService::Start(std::string& error) {
  if (!publisher_.Start(options_.eventPort)) {
    error = "cannot listen on 127.0.0.1:" + std::to_string(options_.eventPort) + " (is another service running?)";
    return false;
  }
  const std::string runtimeName(Protocol::kRuntimeEndpoint);
  if (!runtimeEndpoint_.Start(options_.IpcOptionsFor(runtimeName))) {
    error = "cannot listen on the IPC endpoint " + runtimeName;
    return false;
  }
  if (!debugEndpoint_.Start(options_.IpcOptionsFor(DebugEndpoint::kEndpointName))) {
    error = std::string("cannot listen on the IPC endpoint ") + DebugEndpoint::kEndpointName;
    return false;
  }
  if (!hubEndpoint_.Start(options_.IpcOptionsFor(HubEndpoint::kEndpointName))) {
    error = std::string("cannot listen on the IPC endpoint ") + HubEndpoint::kEndpointName;
    return false;
  }
  // The COM folder is looked up only when breaker boxes are configured.
  if (!options_.breakerBoxes.empty()) {
    const char* fromEnvironment = std::getenv("VLM_COM_DIR");
    // --com-dir wins over VLM_COM_DIR. An empty result is an error only when the platform's serial
    // device needs a folder.
    const std::string folder = !options_.comDir.empty() ? options_.comDir : (fromEnvironment ? fromEnvironment : "");
    if (folder.empty() && Platform::SerialDevice::NeedsFolder()) {
      error = "breaker boxes need a folder for their COMn links: --com-dir or VLM_COM_DIR";
      return false;
    }
    for (const BreakerBoxOptions& boxOptions : options_.breakerBoxes) {
      auto box = std::make_unique<BreakerBox>(model_, boxOptions);
      // A box that fails to start is destroyed and leaves error as it set it. Boxes started before
      // it stay in breakerBoxes_ for Stop.
      if (!box->Start(folder, error)) return false;
      breakerBoxes_.push_back(std::move(box));
    }
  }
  // The compositor starts only after every endpoint and box is up.
  compositor_.Start();
  return true;
}

void VlmService::Stop() {
  // The boxes are stopped and destroyed before the compositor, the endpoints and the publisher
  // they rely on.
  for (auto& box : breakerBoxes_) box->Stop();
  breakerBoxes_.clear();
  compositor_.Stop();
  hubEndpoint_.Stop();
  debugEndpoint_.Stop();
  runtimeEndpoint_.Stop();
  publisher_.Stop();
}

}  // namespace Sim
