#pragma once

// A runtime model for the fuzz targets: publishing goes nowhere, one tool watches the stream and
// one application has a session, so requests reach every part of the model.

#include "libvlm/include/VLM_CAPI.h"
#include "sim/service/runtime_model.h"

namespace SimFuzz {

class NullSink : public Sim::EventSink {
 public:
  void Publish(const VLM::Telemetry::TelemetryEvent&) override {}
};

inline constexpr Sim::Caller kTool{1, 10};
inline constexpr Sim::Caller kApp{2, 20};

struct FuzzModel {
  FuzzModel() {
    model.Connect(kTool, 1, 1, 13, vlmInit_Invisible);
    model.SetEventOutput(kTool, true);
    model.SetProperty(kTool, 0, "FrequentTelEventPid", Sim::PropertyValue::Int(kApp.pid));
    model.Connect(kApp, 1, 1, 13, 0);
    Sim::RuntimeModel::Luid luid;
    model.CreateSession(kApp, session, luid);
  }
  NullSink sink;
  double now = 100.0;
  Sim::RuntimeModel model{sink, Sim::ModelOptions{}, [this] { return now += 0.001; }};
  int64_t session = 0;
};

}  // namespace SimFuzz
