#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sim/protocol/payload_codec.h"
#include "sim/service/event_sink.h"
#include "sim/service/home_framework.h"
#include "sim/service/property_store.h"
#include "sim/service/sessions.h"

namespace Sim {

// What a runtime call answers: 0, or a negative runtime result with the reason.
struct CallResult {
  int64_t code = 0;
  std::string text;
  bool Ok() const { return code == 0; }
};

// Who makes a call: the client library's link and its process.
struct Caller {
  ClientId client = 0;
  uint64_t pid = 0;
};

struct ModelOptions {
  bool skipHealthAndSafety = false;
  // The headset's display adapter, as vlm_Create reports it.
  uint32_t luidLow = 0;
  int32_t luidHigh = 0;
  // Time from plugging the cable in until the display is attached and ready.
  double displayReadyDelay = 0.3;
  // Whether the compositor's per-vsync records (VSync, compositor frames, ATW stats, latency,
  // lost frames) are published.
  bool compositorEvents = true;
  double refreshRate = 90.0;
  // Properties whose setting fails, whoever asks.
  std::vector<std::string> refusedProperties;
  // A hostile runtime: the framework names this process id as the one on top, and session
  // records carry it widened with its sign, in place of the caller's.
  std::optional<int32_t> hostilePid;
  // A broken runtime: sessions end without a SessionDestroyed record.
  bool silentSessionEnd = false;
};

// The simulated runtime's state and behaviour: clients, sessions, properties, the display, the
// home framework and the compositor. Every endpoint calls in here; every realtime event starts
// here, caused by a client's call, a framework request, the cable or the compositor clock. Events
// go out only while at least one client has realtime event output switched on; the per-frame
// events (FrameSubmitted, SessionStatusReturned, RenderDescriptionQueried, SwapChainCommitted,
// LayerRenderPose, SubmittedLayers) only for the process named by "FrequentTelEventPid".
//
// Thread-safe: one lock guards all state and is held while records are published, so the stream
// shows them in the order they happened. The sink must not call back in.
class RuntimeModel {
 public:
  using Clock = std::function<double()>;
  static constexpr float kDefaultIad = 0.064f;

  RuntimeModel(EventSink& sink, const ModelOptions& options, Clock clock);

  // Client libraries.
  CallResult Connect(const Caller& caller, int32_t product, int32_t major, int32_t minor, uint32_t flags);
  CallResult ReportClientInfo(const Caller& caller, uint32_t compilerVersion, uint32_t buildNumber, bool underDebugger);
  CallResult SetEventOutput(const Caller& caller, bool enable);
  CallResult IdentifyClient(const Caller& caller, std::string_view name, std::string_view version,
                            std::string_view pluginName, std::string_view pluginVersion);
  CallResult ReportError(const Caller& caller, int64_t code, std::string_view text);
  // The client's link ended (vlm_Shutdown, or its process went away): its session ends too.
  void ClientGone(ClientId client);

  // Sessions and frames.
  struct Luid {
    uint32_t low = 0;
    int32_t high = 0;
  };
  CallResult CreateSession(const Caller& caller, int64_t& sessionId, Luid& luid);
  CallResult DestroySession(const Caller& caller, int64_t sessionId);
  CallResult GetSessionStatus(const Caller& caller, int64_t sessionId, int64_t& statusBits);
  CallResult ClearShouldRecenter(const Caller& caller, int64_t sessionId, bool recentered);
  CallResult GetRenderDesc(const Caller& caller, int64_t sessionId, int64_t eye, float& offsetX);
  CallResult SubmitFrame(const Caller& caller, int64_t sessionId, int64_t frameIndex,
                         std::span<const Protocol::LayerSummary> layers, std::optional<float> poseValue,
                         double sensorSampleTime);
  CallResult CommitSwapChain(const Caller& caller, int64_t sessionId);

  // Properties; a session id other than 0 is an application's access, which is reported.
  CallResult GetProperty(const Caller& caller, int64_t sessionId, std::string_view name, Protocol::PropertyKind kind,
                         PropertyValue& value, bool& found);
  CallResult SetProperty(const Caller& caller, int64_t sessionId, std::string_view name, const PropertyValue& value);
  PropertyStore& Properties() { return properties_; }

  // The home framework's requests.
  HomeFramework::Outcome RequestLocation(std::string_view location);
  HomeFramework::Outcome PromptResponse(int64_t response);
  void SetProximity(bool wearing);
  HomeFramework::Outcome RequestRecenter(uint64_t pid);
  std::string Location() const;
  uint64_t TopRenderPid() const;
  // Told the new location after every change (the framework's own update messages).
  void SetLocationListener(std::function<void(const std::string&)> listener);

  // The headset's cable: unplugging is immediate; plugging in makes the display ready after the
  // configured delay (see Tick). False when the cable already was in that state.
  bool SetHdmi(bool plugged);
  // "ready", "connecting" or "unplugged".
  std::string DisplayState() const;

  // Frame synthesis mode: "off", "Sim45", "Clock45" or "auto".
  std::string FsxMode() const;
  bool SetFsxMode(std::string_view mode);

  // The compositor clock, once per vsync: finishes a pending display connection, publishes the
  // compositor's records and the focused application's lost frame.
  void OnVsync(uint64_t frameIndex, double vsyncTime);

 private:
  void Emit(const VLM::Telemetry::TelemetryEvent& record);
  void EmitFrequent(uint64_t pid, const VLM::Telemetry::TelemetryEvent& record);
  CallResult Fail(uint64_t pid, int64_t code, std::string text);
  // The caller's client record, or a failure when it has not connected.
  ClientRecord* Connected(const Caller& caller, CallResult& failure);
  // The caller's live session with this id, or a failure.
  ClientRecord* SessionOf(const Caller& caller, int64_t sessionId, CallResult& failure);
  int64_t StatusBits(const ClientRecord& client) const;
  bool DisplayReady() const { return cableIn_ && displayReady_; }
  void EndSession(ClientRecord& client);
  // Publishes AppCompositorFocus when the focused application changed; tells the listener about a
  // new location.
  void AfterFrameworkChange();
  double Now() const { return clock_(); }

  EventSink& sink_;
  const ModelOptions options_;
  const Clock clock_;
  PropertyStore properties_;

  mutable std::mutex lock_;
  SessionTable sessions_;              // guarded by lock_
  HomeFramework home_;                 // guarded by lock_
  uint64_t publishedFocus_ = 0;        // guarded by lock_
  std::string publishedLocation_;      // guarded by lock_
  std::function<void(const std::string&)> locationListener_;  // guarded by lock_
  bool cableIn_ = true;                // guarded by lock_
  bool displayReady_ = true;           // guarded by lock_
  double displayReadyAt_ = 0;          // guarded by lock_
  std::string fsxMode_ = "auto";       // guarded by lock_
};

}  // namespace Sim
