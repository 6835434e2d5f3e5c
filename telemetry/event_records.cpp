/*
 * Builds the records that the views in event_payloads.h read. Each builder starts from an all-zero
 * record that carries its type and time, then writes each field at the offset constant the
 * matching view declares, so writer and reader share one layout. Texts are cut to fit their field
 * and always end in a NUL. Flags become single 0/1 bytes. Layer lists are clipped to what the
 * payload holds. Bytes that no field covers stay zero.
 */
#include "telemetry/event_records.h"

#include <algorithm>
#include <cstring>

#include "telemetry/event_payloads.h"

namespace VLM::Telemetry::Records {
namespace {

TelemetryEvent Blank(EventType type, double time) {
  // Value-initialisation zeroes every payload byte, so a byte a builder leaves unset reads as 0: a
  // false flag, an empty text or a zero number.
  TelemetryEvent record{};
  record.type = static_cast<int32_t>(type);
  record.time = time;
  return record;
}

// Copies `text` into [offset, offset + capacity) of the payload, cut so a NUL always follows.
void PutText(TelemetryEvent& record, size_t offset, size_t capacity, std::string_view text) {
  // Clipping to the payload end keeps the copy inside the record; a field starting at the
  // payload's last byte gets capacity 1 and holds only the NUL.
  capacity = std::min(capacity, TelemetryEvent::kPayloadSize - offset);
  // A field with no width has no room even for the NUL, so nothing is written.
  if (capacity == 0) return;
  // One byte is kept for the terminator: with capacity 20, a 25-character text keeps its first 19
  // characters and the NUL lands at offset + 19.
  const size_t length = std::min(text.size(), capacity - 1);
  std::memcpy(record.payload + offset, text.data(), length);
  record.payload[offset + length] = 0;
}

void PutFlag(TelemetryEvent& record, size_t offset, bool value) {
  // A flag is one byte of 1 or 0, and readers count any non-zero byte as true.
  WritePayload(record, offset, static_cast<uint8_t>(value ? 1 : 0));
}

}  // namespace

TelemetryEvent ProcessEvent(EventType type, uint64_t pid, double time) {
  TelemetryEvent record = Blank(type, time);
  // ProcessEvent declares the process id at 0 for every instantiation, so the AppConnect
  // instance's constant holds for whatever type is passed in.
  WritePayload(record, VLM::Telemetry::ProcessEvent<EventType::AppConnect>::kProcessIdAt, pid);
  return record;
}

TelemetryEvent RuntimeError(uint64_t pid, int32_t code, bool skipReport, std::string_view text, double time) {
  using View = RuntimeErrorEvent;
  TelemetryEvent record = Blank(View::kType, time);
  WritePayload(record, View::kProcessIdAt, pid);
  WritePayload(record, View::kResultCodeAt, code);
  PutFlag(record, View::kSkipReportAt, skipReport);
  // The message gets all the payload from its offset to the end, and PutText shortens it by one
  // byte to fit the NUL.
  PutText(record, View::kMessageAt, TelemetryEvent::kPayloadSize - View::kMessageAt, text);
  return record;
}

TelemetryEvent ClientConnectInfo(uint64_t pid, uint32_t compilerVersion, bool underDebugger, int32_t product,
                                 int32_t major, int32_t minor, double time) {
  using View = ClientConnectInfoEvent;
  TelemetryEvent record = Blank(View::kType, time);
  WritePayload(record, View::kProcessIdAt, pid);
  WritePayload(record, View::kCompilerVersionAt, compilerVersion);
  // The debugger state takes the single byte at 12, between the compiler version at 8 and the
  // requested product at 16.
  PutFlag(record, View::kRunningUnderDebuggerAt, underDebugger);
  WritePayload(record, View::kRequestedProductAt, product);
  WritePayload(record, View::kRequestedMajorAt, major);
  WritePayload(record, View::kRequestedMinorAt, minor);
  return record;
}

TelemetryEvent EngineIdentification(uint64_t pid, std::string_view name, std::string_view version,
                                    std::string_view pluginName, std::string_view pluginVersion, double time) {
  using View = EngineIdentificationEvent;
  TelemetryEvent record = Blank(View::kType, time);
  WritePayload(record, View::kProcessIdAt, pid);
  // Each of the four texts has its own 20-byte field, so each keeps at most 19 characters and a
  // long name cannot spill into the next field.
  PutText(record, View::kEngineNameAt, View::kTextCapacity, name);
  PutText(record, View::kEngineVersionAt, View::kTextCapacity, version);
  PutText(record, View::kEnginePluginNameAt, View::kTextCapacity, pluginName);
  PutText(record, View::kEnginePluginVersionAt, View::kTextCapacity, pluginVersion);
  return record;
}

TelemetryEvent DisplayConnectionStatus(int32_t status, double time) {
  using View = DisplayConnectionStatusEvent;
  TelemetryEvent record = Blank(View::kType, time);
  WritePayload(record, View::kStatusAt, status);
  return record;
}

TelemetryEvent SessionStatusReturned(uint64_t pid, int64_t statusBits, double time) {
  using View = SessionStatusReturnedEvent;
  TelemetryEvent record = Blank(View::kType, time);
  WritePayload(record, View::kProcessIdAt, pid);
  // The status bits in the order of the flags: visible, present, mounted, display lost, quit, recenter.
  const size_t flags[] = {View::kIsVisibleAt,   View::kHmdPresentAt, View::kHmdMountedAt,
                          View::kDisplayLostAt, View::kShouldQuitAt, View::kShouldRecenterAt};
  // Bit n of statusBits sets the n-th flag. For example, 0b000101 marks the session visible and
  // the headset mounted and leaves the other four flags 0. Bits above 5 are ignored.
  for (size_t bit = 0; bit < std::size(flags); ++bit) PutFlag(record, flags[bit], ((statusBits >> bit) & 1) != 0);
  return record;
}

TelemetryEvent RenderDescriptionQueried(uint64_t pid, int32_t eye, float x, float y, float z, double time) {
  using View = RenderDescriptionQueriedEvent;
  TelemetryEvent record = Blank(View::kType, time);
  WritePayload(record, View::kProcessIdAt, pid);
  // The eye index is stored as given, with no range check; only the reader notes that 0 and 1 are
  // the expected values.
  WritePayload(record, View::kEyeAt, eye);
  WritePayload(record, View::kEyeOffsetXAt, x);
  WritePayload(record, View::kEyeOffsetYAt, y);
  WritePayload(record, View::kEyeOffsetZAt, z);
  return record;
}

TelemetryEvent LayerRenderPose(uint64_t pid, float value, double time) {
  using View = LayerRenderPoseEvent;
  TelemetryEvent record = Blank(View::kType, time);
  WritePayload(record, View::kProcessIdAt, pid);
  // Bytes 8 to 11 stay zero from Blank, and the pose float starts at 12, where
  // LayerRenderPoseEvent reads it.
  WritePayload(record, View::kPoseValueAt, value);
  return record;
}

TelemetryEvent SubmittedLayers(uint64_t pid, std::span<const LayerEntry> layers, double time) {
  using View = SubmittedLayersEvent;
  TelemetryEvent record = Blank(View::kType, time);
  WritePayload(record, View::kProcessIdAt, pid);
  // As many layers as the record holds; the count says how many it holds, never more.
  const size_t stored = std::min<size_t>(layers.size(), static_cast<size_t>(View::kMaxLayers));
  // Writing the clipped count instead of layers.size() makes LayerCount and StoredLayerCount agree
  // for records built here; a span longer than kMaxLayers stores and reports exactly kMaxLayers.
  WritePayload(record, View::kLayerCountAt, static_cast<int32_t>(stored));
  for (size_t i = 0; i < stored; ++i) {
    // Layer i takes bytes kLayersAt + 2i (type) and kLayersAt + 2i + 1 (flags), the layout
    // LayerFlags reads; layer 2 fills bytes 16 and 17.
    record.payload[View::kLayersAt + 2 * i] = layers[i].type;
    record.payload[View::kLayersAt + 2 * i + 1] = layers[i].flags;
  }
  return record;
}

TelemetryEvent PropertyAccess(uint64_t pid, std::string_view name, double time) {
  using View = PropertyAccessEvent;
  TelemetryEvent record = Blank(View::kType, time);
  WritePayload(record, View::kProcessIdAt, pid);
  // The name gets all the payload from byte 8 to the end, less one byte for its NUL.
  PutText(record, View::kPropertyNameAt, TelemetryEvent::kPayloadSize - View::kPropertyNameAt, name);
  return record;
}

TelemetryEvent EndFrameAppTiming(const AppTiming& timing, double time) {
  using View = EndFrameAppTimingEvent;
  TelemetryEvent record = Blank(View::kType, time);
  // WritePayload takes its width from the argument's type, so each AppTiming member must have the
  // type its getter reads (a uint32_t frame index, doubles, an int32_t render count) for the
  // fields to read back.
  WritePayload(record, View::kAppFrameIndexAt, timing.frameIndex);
  WritePayload(record, View::kAppRenderIMUTimeAt, timing.renderImuTime);
  WritePayload(record, View::kAppVisibleMidpointTimeAt, timing.visibleMidpointTime);
  WritePayload(record, View::kAppGpuRenderDurationAt, timing.gpuRenderDuration);
  WritePayload(record, View::kAppBeginRenderingTimeAt, timing.beginRenderingTime);
  WritePayload(record, View::kAppEndRenderingTimeAt, timing.endRenderingTime);
  WritePayload(record, View::kQueueAheadSecondsAt, timing.queueAheadSeconds);
  WritePayload(record, View::kRenderCountAt, timing.renderCount);
  return record;
}

TelemetryEvent VSync(double vsyncTime, uint32_t frameIndex, double timewarpGpuEndTime, double time) {
  using View = VSyncEvent;
  TelemetryEvent record = Blank(View::kType, time);
  WritePayload(record, View::kVSyncTimeAt, vsyncTime);
  // The frame index is a uint32_t at 8, so bytes 12 to 15 stay zero before the GPU end time at 16.
  WritePayload(record, View::kFrameIndexAt, frameIndex);
  WritePayload(record, View::kTimewarpGPUEndTimeAt, timewarpGpuEndTime);
  return record;
}

TelemetryEvent AppCompositorFocus(uint64_t pid, double time) {
  // This payload is the process id alone, so the shared builder covers it.
  return ProcessEvent(EventType::AppCompositorFocus, pid, time);
}

TelemetryEvent BeginCompositorFrame(uint64_t compositorFrameIndex, bool atw, double time) {
  using View = BeginCompositorFrameEvent;
  TelemetryEvent record = Blank(View::kType, time);
  WritePayload(record, View::kCompositorFrameIndexAt, compositorFrameIndex);
  // The ATW flag is the single byte right after the 8-byte compositor frame index.
  PutFlag(record, View::kAtwAt, atw);
  return record;
}

TelemetryEvent EndCompositorFrame(double vsyncTime, double twGpuEndTime, double distortionGpuDuration, double time) {
  using View = EndCompositorFrameEvent;
  TelemetryEvent record = Blank(View::kType, time);
  WritePayload(record, View::kVSyncTimeAt, vsyncTime);
  WritePayload(record, View::kTwGpuEndTimeAt, twGpuEndTime);
  WritePayload(record, View::kDistortionGpuDurationAt, distortionGpuDuration);
  return record;
}

TelemetryEvent LostFrame(bool compositor, uint64_t pid, double time) {
  using View = LostFrameEvent;
  TelemetryEvent record = Blank(View::kType, time);
  // The flag at byte 0 says which side lost the frame: true for the compositor, false for the
  // application. Bytes 1 to 7 stay zero, and the process id follows at 8.
  PutFlag(record, View::kCompositorAt, compositor);
  WritePayload(record, View::kProcessIdAt, pid);
  return record;
}

TelemetryEvent AtwFrameStats(const AtwStats& stats, double time) {
  using View = AtwFrameStatsEvent;
  TelemetryEvent record = Blank(View::kType, time);
  WritePayload(record, View::kDesiredVSyncSecAt, stats.desiredVSync);
  WritePayload(record, View::kDesiredCpuCompositionBeginSecAt, stats.desiredCpuCompositionBegin);
  WritePayload(record, View::kActualCpuCompositionBeginSecAt, stats.actualCpuCompositionBegin);
  WritePayload(record, View::kActualCpuCompositionEndSecAt, stats.actualCpuCompositionEnd);
  WritePayload(record, View::kActualCpuPresentStartSecAt, stats.actualCpuPresentStart);
  WritePayload(record, View::kActualCpuPresentEndSecAt, stats.actualCpuPresentEnd);
  // Bytes 48 to 63 are never written and stay zero; the GPU end time goes at 64, where
  // AtwFrameStatsEvent reads it.
  WritePayload(record, View::kActualGpuEndTimeSecAt, stats.actualGpuEnd);
  return record;
}

TelemetryEvent LatencyTiming(const Latency& latency, double time) {
  using View = LatencyTimingEvent;
  TelemetryEvent record = Blank(View::kType, time);
  // Nine doubles laid end to end from byte 0 fill bytes 0 to 71, in the order of
  // LatencyTimingEvent's getters.
  WritePayload(record, View::kLatencyRenderCpuBeginAt, latency.renderCpuBegin);
  WritePayload(record, View::kLatencyRenderCpuEndAt, latency.renderCpuEnd);
  WritePayload(record, View::kLatencyRenderIMUAt, latency.renderImu);
  WritePayload(record, View::kLatencyTimewarpCpuAt, latency.timewarpCpu);
  WritePayload(record, View::kLatencyTimewarpLatchedAt, latency.timewarpLatched);
  WritePayload(record, View::kLatencyTimewarpGpuEndAt, latency.timewarpGpuEnd);
  WritePayload(record, View::kLatencyPostPresentAt, latency.postPresent);
  WritePayload(record, View::kErrorRenderAt, latency.errorRender);
  WritePayload(record, View::kErrorTimewarpAt, latency.errorTimewarp);
  return record;
}

}  // namespace VLM::Telemetry::Records
