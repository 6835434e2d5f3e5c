/*
 * Builds fixed-layout telemetry records, one function per event type. Each starts from a zeroed
 * record with its type and time set, then writes fields at fixed payload offsets: scalars with
 * WritePayload, text with PutText and runs of doubles with PutDoubles. Process-scoped events start
 * from ProcessEvent, which puts the pid in bytes 0 to 7, so their own fields begin at offset 8 or
 * later. Any byte a function does not write stays zero.
 */
#include "sim/service/event_records.h"

#include <algorithm>
#include <cstring>

namespace Sim::Records {
namespace {

// Value-initialized so every payload byte not written later reads as zero; the enum is stored as
// its int32 value.
TelemetryEvent Blank(EventType type, double time) {
  TelemetryEvent record{};
  record.type = static_cast<int32_t>(type);
  record.time = time;
  return record;
}

// Copies `text` into [offset, offset + capacity) of the payload, cut so a NUL always follows.
void PutText(TelemetryEvent& record, size_t offset, size_t capacity, std::string_view text) {
  // Clamps the field to the payload's end for an offset inside it; an offset at the very end
  // leaves capacity 0 and nothing is written.
  capacity = std::min(capacity, TelemetryEvent::kPayloadSize - offset);
  if (capacity == 0) return;
  // One byte is kept for the terminator: with capacity 20, a 25-character text keeps its first 19
  // characters and a NUL lands at offset + 19.
  const size_t length = std::min(text.size(), capacity - 1);
  std::memcpy(record.payload + offset, text.data(), length);
  record.payload[offset + length] = 0;
}

// Writes the values back to back from offset 0, 8 bytes apart: three values fill bytes 0 to 23,
// nine fill 0 to 71.
void PutDoubles(TelemetryEvent& record, std::initializer_list<double> values) {
  size_t offset = 0;
  for (double value : values) {
    VLM::Telemetry::WritePayload(record, offset, value);
    offset += sizeof(double);
  }
}

}  // namespace

TelemetryEvent ProcessEvent(EventType type, uint64_t pid, double time) {
  TelemetryEvent record = Blank(type, time);
  VLM::Telemetry::WritePayload(record, 0, pid);
  return record;
}

TelemetryEvent RuntimeError(uint64_t pid, int32_t code, bool skipReport, std::string_view text, double time) {
  TelemetryEvent record = ProcessEvent(EventType::RuntimeError, pid, time);
  // The code sits at 12, leaving bytes 8 to 11 zero; the skip-report flag is a single byte at 20,
  // and the text takes the rest of the payload from 21.
  VLM::Telemetry::WritePayload(record, 12, code);
  VLM::Telemetry::WritePayload(record, 20, static_cast<uint8_t>(skipReport ? 1 : 0));
  PutText(record, 21, TelemetryEvent::kPayloadSize - 21, text);
  return record;
}

TelemetryEvent ClientConnectInfo(uint64_t pid, uint32_t compilerVersion, bool underDebugger, int32_t product,
                                 int32_t major, int32_t minor, double time) {
  TelemetryEvent record = ProcessEvent(EventType::ClientConnectInfo, pid, time);
  // The debugger flag is one byte at 12, so bytes 13 to 15 stay zero before the three int32 fields
  // at 16, 20 and 24.
  VLM::Telemetry::WritePayload(record, 8, compilerVersion);
  VLM::Telemetry::WritePayload(record, 12, static_cast<uint8_t>(underDebugger ? 1 : 0));
  VLM::Telemetry::WritePayload(record, 16, product);
  VLM::Telemetry::WritePayload(record, 20, major);
  VLM::Telemetry::WritePayload(record, 24, minor);
  return record;
}

TelemetryEvent EngineIdentification(uint64_t pid, std::string_view name, std::string_view version,
                                    std::string_view pluginName, std::string_view pluginVersion, double time) {
  TelemetryEvent record = ProcessEvent(EventType::EngineIdentification, pid, time);
  // Four 20-byte text fields back to back at 8, 28, 48 and 68, each holding at most 19 characters
  // and a NUL.
  PutText(record, 8, 20, name);
  PutText(record, 28, 20, version);
  PutText(record, 48, 20, pluginName);
  PutText(record, 68, 20, pluginVersion);
  return record;
}

TelemetryEvent DisplayConnectionStatus(int32_t status, double time) {
  TelemetryEvent record = Blank(EventType::DisplayConnectionStatus, time);
  VLM::Telemetry::WritePayload(record, 0, status);
  return record;
}

TelemetryEvent SessionStatusReturned(uint64_t pid, int64_t statusBits, double time) {
  TelemetryEvent record = ProcessEvent(EventType::SessionStatusReturned, pid, time);
  // Each of the low six bits becomes a byte of its own at 8 to 13: statusBits 0b100101 gives bytes
  // 1, 0, 1, 0, 0, 1. Higher bits are ignored.
  for (int flag = 0; flag < 6; ++flag) {
    VLM::Telemetry::WritePayload(record, 8 + flag, static_cast<uint8_t>((statusBits >> flag) & 1));
  }
  return record;
}

TelemetryEvent RenderDescriptionQueried(uint64_t pid, int32_t eye, float x, float y, float z, double time) {
  TelemetryEvent record = ProcessEvent(EventType::RenderDescriptionQueried, pid, time);
  VLM::Telemetry::WritePayload(record, 8, eye);
  VLM::Telemetry::WritePayload(record, 12, x);
  VLM::Telemetry::WritePayload(record, 16, y);
  VLM::Telemetry::WritePayload(record, 20, z);
  return record;
}

TelemetryEvent LayerRenderPose(uint64_t pid, float value, double time) {
  TelemetryEvent record = ProcessEvent(EventType::LayerRenderPose, pid, time);
  // The value sits at 12, leaving bytes 8 to 11 zero.
  VLM::Telemetry::WritePayload(record, 12, value);
  return record;
}

TelemetryEvent SubmittedLayers(uint64_t pid, std::span<const Protocol::LayerSummary> layers, double time) {
  TelemetryEvent record = ProcessEvent(EventType::SubmittedLayers, pid, time);
  // As many layers as the record holds; the count says how many it holds, never more.
  const size_t stored = std::min<size_t>(layers.size(), (TelemetryEvent::kPayloadSize - 12) / 2);
  VLM::Telemetry::WritePayload(record, 8, static_cast<int32_t>(stored));
  for (size_t i = 0; i < stored; ++i) {
    // Two bytes per layer after the four-byte count: the type goes at 12 + 2i and the flags at 13
    // + 2i, so layer 3 takes bytes 18 and 19.
    record.payload[12 + 2 * i] = layers[i].type;
    record.payload[13 + 2 * i] = layers[i].flags;
  }
  return record;
}

TelemetryEvent PropertyAccess(uint64_t pid, std::string_view name, double time) {
  TelemetryEvent record = ProcessEvent(EventType::PropertyAccess, pid, time);
  // The name may use the whole payload from 8 to the end, minus one byte for its NUL.
  PutText(record, 8, TelemetryEvent::kPayloadSize - 8, name);
  return record;
}

TelemetryEvent EndFrameAppTiming(const AppTiming& timing, double time) {
  TelemetryEvent record = Blank(EventType::EndFrameAppTiming, time);
  // Fields are laid out in 8-byte slots from 0 to 56, in this order.
  VLM::Telemetry::WritePayload(record, 0, timing.frameIndex);
  VLM::Telemetry::WritePayload(record, 8, timing.renderImuTime);
  VLM::Telemetry::WritePayload(record, 16, timing.visibleMidpointTime);
  VLM::Telemetry::WritePayload(record, 24, timing.gpuRenderDuration);
  VLM::Telemetry::WritePayload(record, 32, timing.beginRenderingTime);
  VLM::Telemetry::WritePayload(record, 40, timing.endRenderingTime);
  VLM::Telemetry::WritePayload(record, 48, timing.queueAheadSeconds);
  VLM::Telemetry::WritePayload(record, 56, timing.renderCount);
  return record;
}

TelemetryEvent VSync(double vsyncTime, uint32_t frameIndex, double timewarpGpuEndTime, double time) {
  TelemetryEvent record = Blank(EventType::VSync, time);
  VLM::Telemetry::WritePayload(record, 0, vsyncTime);
  // The frame index takes the slot at 8 and the timewarp GPU end time the slot at 16.
  VLM::Telemetry::WritePayload(record, 8, frameIndex);
  VLM::Telemetry::WritePayload(record, 16, timewarpGpuEndTime);
  return record;
}

TelemetryEvent AppCompositorFocus(uint64_t pid, double time) {
  return ProcessEvent(EventType::AppCompositorFocus, pid, time);
}

TelemetryEvent BeginCompositorFrame(uint64_t compositorFrameIndex, bool atw, double time) {
  TelemetryEvent record = Blank(EventType::BeginCompositorFrame, time);
  // The frame index fills bytes 0 to 7; the ATW flag is a single byte at 8.
  VLM::Telemetry::WritePayload(record, 0, compositorFrameIndex);
  VLM::Telemetry::WritePayload(record, 8, static_cast<uint8_t>(atw ? 1 : 0));
  return record;
}

TelemetryEvent EndCompositorFrame(double vsyncTime, double twGpuEndTime, double distortionGpuDuration, double time) {
  TelemetryEvent record = Blank(EventType::EndCompositorFrame, time);
  PutDoubles(record, {vsyncTime, twGpuEndTime, distortionGpuDuration});
  return record;
}

TelemetryEvent LostFrame(bool compositor, uint64_t pid, double time) {
  TelemetryEvent record = Blank(EventType::LostFrame, time);
  // Unlike ProcessEvent, the pid here comes second, at 8, after a one-byte compositor flag at 0.
  VLM::Telemetry::WritePayload(record, 0, static_cast<uint8_t>(compositor ? 1 : 0));
  VLM::Telemetry::WritePayload(record, 8, pid);
  return record;
}

TelemetryEvent AtwFrameStats(const AtwStats& stats, double time) {
  TelemetryEvent record = Blank(EventType::AtwFrameStats, time);
  // The six doubles fill bytes 0 to 47; actualGpuEnd then sits at 64, leaving 48 to 63 zero.
  PutDoubles(record, {stats.desiredVSync, stats.desiredCpuCompositionBegin, stats.actualCpuCompositionBegin,
                      stats.actualCpuCompositionEnd, stats.actualCpuPresentStart, stats.actualCpuPresentEnd});
  VLM::Telemetry::WritePayload(record, 64, stats.actualGpuEnd);
  return record;
}

TelemetryEvent LatencyTiming(const Latency& latency, double time) {
  TelemetryEvent record = Blank(EventType::LatencyTiming, time);
  // The nine doubles fill bytes 0 to 71 in this order.
  PutDoubles(record, {latency.renderCpuBegin, latency.renderCpuEnd, latency.renderImu, latency.timewarpCpu,
                      latency.timewarpLatched, latency.timewarpGpuEnd, latency.postPresent, latency.errorRender,
                      latency.errorTimewarp});
  return record;
}

}  // namespace Sim::Records
