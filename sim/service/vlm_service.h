#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sim/service/breaker_box.h"
#include "sim/service/compositor_clock.h"
#include "sim/service/debug_endpoint.h"
#include "sim/service/event_publisher.h"
#include "sim/service/hub_endpoint.h"
#include "sim/service/runtime_endpoint.h"
#include "sim/service/runtime_model.h"
#include "sim/service/service_options.h"

namespace Sim {

// The whole service: the event publisher, the runtime model, its endpoints, the compositor clock
// and the breaker boxes, built from the command line. Start brings everything up in order (the
// publisher first, so no endpoint can cause an event nobody could send); Stop takes it down in the
// reverse order.
class VlmService {
 public:
  explicit VlmService(const ServiceOptions& options);
  ~VlmService();
  VlmService(const VlmService&) = delete;
  VlmService& operator=(const VlmService&) = delete;

  // False with `error` set when a port, an endpoint or a device cannot be had.
  bool Start(std::string& error);
  void Stop();

 private:
  static ModelOptions MakeModelOptions(const ServiceOptions& options);

  ServiceOptions options_;
  EventPublisher publisher_;
  RuntimeModel model_;
  RuntimeEndpoint runtimeEndpoint_;
  DebugEndpoint debugEndpoint_;
  HubEndpoint hubEndpoint_;
  CompositorClock compositor_;
  std::vector<std::unique_ptr<BreakerBox>> breakerBoxes_;
};

}  // namespace Sim
