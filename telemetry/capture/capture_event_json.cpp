#include "telemetry/capture/capture_event_json.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

#include "telemetry/event_payloads.h"

namespace VLM::Telemetry {

namespace {

// Each builder below names an event's members once, for two sinks: JsonMembers fills a
// Json::Value, TextMembers writes the text JsonCpp's stream writer would write for that value.
// Unsigned fields are written as unsigned integers, the rest of the numbers as reals.
class JsonMembers {
 public:
  explicit JsonMembers(Json::Value& object) : object_(object) {}
  void Real(const char* key, double value) { object_[key] = value; }
  void Unsigned(const char* key, uint64_t value) { object_[key] = Json::Value(Json::UInt64(value)); }
  void Signed(const char* key, int32_t value) { object_[key] = Json::Value(Json::Int(value)); }
  void Bool(const char* key, bool value) { object_[key] = value; }
  void Text(const char* key, const char* value) { object_[key] = value; }

 private:
  Json::Value& object_;
};

template <typename Sink>
void VSync(const TelemetryEvent& event, Sink& o) {
  const VSyncEvent e(event);
  o.Text("Name", "VSync");
  o.Real("Time", e.Time());
  o.Real("VSyncTime", e.VSyncTime());
  o.Unsigned("FrameIndex", e.FrameIndex());
  o.Real("TimewarpGPUEndTime", e.TimewarpGPUEndTime());
}

// The application events carry their time under their own name.
template <typename View, typename Sink>
void ProcessEvent(const char* name, const TelemetryEvent& event, Sink& o) {
  const View e(event);
  o.Real(name, e.Time());
  o.Unsigned("ProcessID", e.ProcessId());
}

template <typename Sink>
void AppCompositorFocus(const TelemetryEvent& event, Sink& o) {
  ProcessEvent<AppCompositorFocusEvent, Sink>("AppCompositorFocus", event, o);
}

template <typename Sink>
void AppConnect(const TelemetryEvent& event, Sink& o) {
  ProcessEvent<AppConnectEvent, Sink>("AppConnect", event, o);
}

template <typename Sink>
void AppDisconnect(const TelemetryEvent& event, Sink& o) {
  ProcessEvent<AppDisconnectEvent, Sink>("AppDisconnect", event, o);
}

template <typename Sink>
void LatencyTiming(const TelemetryEvent& event, Sink& o) {
  const LatencyTimingEvent e(event);
  o.Real("LatencyTiming", e.Time());
  o.Real("LatencyRenderCpuBegin", e.LatencyRenderCpuBegin());
  o.Real("LatencyRenderCpuEnd", e.LatencyRenderCpuEnd());
  o.Real("LatencyRenderIMU", e.LatencyRenderIMU());
  o.Real("LatencyTimewarpCpu", e.LatencyTimewarpCpu());
  o.Real("LatencyTimewarpLatched", e.LatencyTimewarpLatched());
  o.Real("LatencyTimewarpGpuEnd", e.LatencyTimewarpGpuEnd());
  o.Real("LatencyPostPresent", e.LatencyPostPresent());
  o.Real("ErrorRender", e.ErrorRender());
  o.Real("ErrorTimewarp", e.ErrorTimewarp());
}

template <typename Sink>
void EndFrameAppTiming(const TelemetryEvent& event, Sink& o) {
  const EndFrameAppTimingEvent e(event);
  o.Real("EndFrameAppTiming", e.Time());
  o.Unsigned("AppFrameIndex", e.AppFrameIndex());
  o.Real("AppRenderIMUTime", e.AppRenderIMUTime());
  o.Real("AppVisibleMidpointTime", e.AppVisibleMidpointTime());
  o.Real("AppGpuRenderDuration", e.AppGpuRenderDuration());
  o.Real("AppBeginRenderingTime", e.AppBeginRenderingTime());
  o.Real("AppEndRenderingTime", e.AppEndRenderingTime());
  o.Real("QueueAheadSeconds", e.QueueAheadSeconds());
  o.Signed("RenderCount", e.RenderCount());
}

template <typename Sink>
void BeginCompositorFrame(const TelemetryEvent& event, Sink& o) {
  const BeginCompositorFrameEvent e(event);
  o.Text("Name", "BeginCompositorFrame");
  o.Real("Time", e.Time());
  o.Bool("Atw", e.Atw());
  o.Unsigned("CompositorFrameIndex", e.CompositorFrameIndex());
}

template <typename Sink>
void EndCompositorFrame(const TelemetryEvent& event, Sink& o) {
  const EndCompositorFrameEvent e(event);
  o.Text("Name", "EndCompositorFrame");
  o.Real("Time", e.Time());
  o.Real("VSyncTime", e.VSyncTime());
  o.Real("TwGpuEndTime", e.TwGpuEndTime());
  o.Real("DistortionGpuDuration", e.DistortionGpuDuration());
}

template <typename Sink>
void LostFrame(const TelemetryEvent& event, Sink& o) {
  const LostFrameEvent e(event);
  o.Real("LostFrame", e.Time());
  o.Bool("Compositor", e.Compositor());
  o.Unsigned("ProcessId", e.ProcessId());
}

template <typename Sink>
void AtwFrameStats(const TelemetryEvent& event, Sink& o) {
  const AtwFrameStatsEvent e(event);
  o.Text("Name", "AtwFrameStats");
  o.Real("Time", e.Time());
  o.Real("DesiredVSyncSec", e.DesiredVSyncSec());
  o.Real("DesiredCpuCompositionBeginSec", e.DesiredCpuCompositionBeginSec());
  o.Real("ActualCpuCompositionBeginSec", e.ActualCpuCompositionBeginSec());
  o.Real("ActualCpuCompositionEndSec", e.ActualCpuCompositionEndSec());
  o.Real("ActualGpuEndTimeSec", e.ActualGpuEndTimeSec());
  o.Real("ActualCpuPresentStartSec", e.ActualCpuPresentStartSec());
  o.Real("ActualCpuPresentEndSec", e.ActualCpuPresentEndSec());
}

template <typename Sink>
void ClientConnectInfo(const TelemetryEvent& event, Sink& o) {
  const ClientConnectInfoEvent e(event);
  o.Real("ClientConnectInfo", e.Time());
  o.Unsigned("CompilerVersion", e.CompilerVersion());
  o.Bool("RunningUnderDebugger", e.RunningUnderDebugger());
}

// The text sink: collects the members, then writes them in ascending key order (the order in
// which JsonCpp keeps an object's members: byte-wise) as the stream writer lays them out.
class TextMembers {
 public:
  void Real(const char* key, double value) { Add(key, Kind::Real).real = value; }
  void Unsigned(const char* key, uint64_t value) { Add(key, Kind::Unsigned).whole = value; }
  void Signed(const char* key, int32_t value) { Add(key, Kind::Signed).whole = static_cast<uint64_t>(int64_t{value}); }
  void Bool(const char* key, bool value) { Add(key, Kind::Bool).whole = value ? 1 : 0; }
  void Text(const char* key, const char* value) { Add(key, Kind::Text).text = value; }

  void Write(int depth, std::string& out) {
    std::sort(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(count_),
              [](const Entry& a, const Entry& b) { return a.key < b.key; });
    const std::string_view tabs("\t\t\t\t\t\t\t\t");
    const std::string_view inner = tabs.substr(0, static_cast<size_t>(depth) + 1);
    out += '{';
    for (size_t i = 0; i < count_; ++i) {
      const Entry& entry = entries_[i];
      out += i == 0 ? "\n" : ",\n";
      out += inner;
      out += '"';
      out += entry.key;
      out += "\" : ";
      switch (entry.kind) {
        case Kind::Real:
          AppendJsonReal(out, entry.real);
          break;
        case Kind::Unsigned:
          AppendInteger(out, entry.whole);
          break;
        case Kind::Signed:
          AppendInteger(out, static_cast<int64_t>(entry.whole));
          break;
        case Kind::Bool:
          out += entry.whole != 0 ? "true" : "false";
          break;
        case Kind::Text:
          out += '"';
          out += entry.text;  // the event names: plain letters, nothing to escape
          out += '"';
          break;
      }
    }
    out += '\n';
    out += tabs.substr(0, static_cast<size_t>(depth));
    out += '}';
  }

 private:
  enum class Kind : uint8_t { Real, Unsigned, Signed, Bool, Text };
  struct Entry {
    std::string_view key;
    Kind kind = Kind::Real;
    double real = 0;
    uint64_t whole = 0;
    const char* text = nullptr;
  };

  Entry& Add(const char* key, Kind kind) {
    Entry& entry = entries_[count_++];  // the builders name at most kMaxMembers
    entry.key = key;
    entry.kind = kind;
    return entry;
  }

  template <typename Integer>
  static void AppendInteger(std::string& out, Integer value) {
    char digits[24];
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, end.ptr);
  }

  static constexpr size_t kMaxMembers = 12;
  std::array<Entry, kMaxMembers> entries_;
  size_t count_ = 0;
};

// The types a capture writes, each with the builder of its object.
template <typename Sink>
struct CapturedType {
  EventType type;
  void (*build)(const TelemetryEvent& event, Sink& members);
};

template <typename Sink>
constexpr CapturedType<Sink> kCapturedTypes[] = {
    {EventType::VSync, VSync<Sink>},
    {EventType::AppCompositorFocus, AppCompositorFocus<Sink>},
    {EventType::AppConnect, AppConnect<Sink>},
    {EventType::AppDisconnect, AppDisconnect<Sink>},
    {EventType::LatencyTiming, LatencyTiming<Sink>},
    {EventType::EndFrameAppTiming, EndFrameAppTiming<Sink>},
    {EventType::BeginCompositorFrame, BeginCompositorFrame<Sink>},
    {EventType::EndCompositorFrame, EndCompositorFrame<Sink>},
    {EventType::LostFrame, LostFrame<Sink>},
    {EventType::AtwFrameStats, AtwFrameStats<Sink>},
    {EventType::ClientConnectInfo, ClientConnectInfo<Sink>},
};

template <typename Sink>
bool Build(const TelemetryEvent& event, Sink& members) {
  for (const CapturedType<Sink>& captured : kCapturedTypes<Sink>) {
    if (event.Is(captured.type)) {
      captured.build(event, members);
      return true;
    }
  }
  return false;
}

}  // namespace

bool CaptureEventJson(const TelemetryEvent& event, Json::Value& object) {
  Json::Value built(Json::objectValue);
  JsonMembers members(built);
  if (!Build(event, members)) {
    return false;
  }
  object = std::move(built);
  return true;
}

bool AppendCaptureEventText(const TelemetryEvent& event, int depth,
                            std::string& out) {
  TextMembers members;
  if (!Build(event, members)) {
    return false;
  }
  members.Write(depth, out);
  return true;
}

void AppendJsonReal(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += std::isnan(value) ? "null" : value < 0 ? "-1e+9999" : "1e+9999";
    return;
  }
  // The general format with 17 significant digits is printf's "%.17g", as the writer uses.
  char digits[32];
  const std::to_chars_result end =
      std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 17);
  const std::string_view text(digits, static_cast<size_t>(end.ptr - digits));
  out += text;
  if (text.find_first_of(".e") == std::string_view::npos) {
    out += ".0";  // the writer keeps a real recognisable as one
  }
}

}  // namespace VLM::Telemetry
