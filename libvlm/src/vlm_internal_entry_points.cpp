// Internal entry points: one slot per internal runtime function a program may use, each starting
// as a stub that answers -3002, bound by name through vlm_Lookup after vlm_Initialize.

#include <array>
#include <cstddef>

#include "libvlm/src/vlm_capishim.h"

namespace {

vlmResult UnboundEnableRealtimeEventOutput(vlmBool) { return vlmError_LibSymbols; }
vlmResult UnboundRealtimeEventMarker(const char*) { return vlmError_LibSymbols; }
vlmResult UnboundOpaque(vlmSession, void*) { return vlmError_LibSymbols; }

}  // namespace

vlmi_EnableRealtimeEventOutputFn vlmi_EnableRealtimeEventOutput = &UnboundEnableRealtimeEventOutput;
vlmi_RealtimeEventMarkerFn vlmi_RealtimeEventMarker = &UnboundRealtimeEventMarker;

namespace VLM::Loader {
namespace {

// The internal entry points the programs bind but never call share one opaque shape; their slots
// come from this pool.
constexpr std::size_t kOpaqueCount = 39;
vlmi_OpaqueFn g_opaqueSlots[kOpaqueCount];
std::size_t g_opaqueSlotsUsed = 0;

void** NextOpaqueSlot() {
  vlmi_OpaqueFn& slot = g_opaqueSlots[g_opaqueSlotsUsed++];
  slot = &UnboundOpaque;
  return reinterpret_cast<void**>(&slot);
}

template <typename Fn>
void** TypedSlot(Fn* slot) {
  return reinterpret_cast<void**>(slot);
}

struct Registration {
  const char* name;
  void** slot;
};

// Every internal entry point of this program, in registration order (initialised in order at
// start-up, which hands the opaque slots out one by one).
const Registration kRegistrations[] = {
    {"vlmi_GetDisplaySystemStatus", NextOpaqueSlot()},
    {"vlmi_CalcLensToEyePosition", NextOpaqueSlot()},
    {"vlmi_GetCameraPose", NextOpaqueSlot()},
    {"vlmi_RecenterActiveTrackingOrigin", NextOpaqueSlot()},
    {"vlmi_RecenterConfigProfileOrigin", NextOpaqueSlot()},
    {"vlmi_GetNoseToPupilInMeters", NextOpaqueSlot()},
    {"vlmi_GetLensSurfaceToMidplateInMeters", NextOpaqueSlot()},
    {"vlmi_GetServiceStatus", NextOpaqueSlot()},
    {"vlmi_GetDefaultLensEyeConfig", NextOpaqueSlot()},
    {"vlmi_UpdateHeadLensGeometry", NextOpaqueSlot()},
    {"vlmi_GetInputRawHidData", NextOpaqueSlot()},
    {"vlmi_GetBoundaryConfig", NextOpaqueSlot()},
    {"vlmi_SendBulwarkTelemetry", NextOpaqueSlot()},
    {"vlmi_SendOverlaysTelemetry", NextOpaqueSlot()},
    {"vlmi_SendTrackingJumpTelemetry", NextOpaqueSlot()},
    {"vlmi_SubmitCaptureBuffer", NextOpaqueSlot()},
    {"vlmi_DestroyCaptureBuffer", NextOpaqueSlot()},
    {"vlmi_WaitForCaptureBuffers", NextOpaqueSlot()},
    {"vlmi_ShowNotification", NextOpaqueSlot()},
    {"vlmi_IdentifyClient", NextOpaqueSlot()},
    {"vlmi_ReportGenericMetrics", NextOpaqueSlot()},
    {"vlmi_SetClientFlags", NextOpaqueSlot()},
    {"vlmi_GetExtraTrackingInfo", NextOpaqueSlot()},
    {"vlmi_GenerateCPPException", NextOpaqueSlot()},
    {"vlmi_EnableRealtimeEventOutput", TypedSlot(&vlmi_EnableRealtimeEventOutput)},
    {"vlmi_RealtimeEventMarker", TypedSlot(&vlmi_RealtimeEventMarker)},
    {"vlmi_EnableHighPowerState", NextOpaqueSlot()},
    {"vlmi_CompositorSetPreemptOffset", NextOpaqueSlot()},
    {"vlmi_SetFocus", NextOpaqueSlot()},
    {"vlmi_GetFocus", NextOpaqueSlot()},
    {"vlmi_ResetBackOfHeadTracking", NextOpaqueSlot()},
    {"vlmi_ResetMulticameraTracking", NextOpaqueSlot()},
    {"vlmi_GetFaceState", NextOpaqueSlot()},
    {"vlmi_GetFaceStateActionUnit", NextOpaqueSlot()},
    {"vlmi_SetVirtualInput", NextOpaqueSlot()},
    {"vlmi_SendHmdEvent", NextOpaqueSlot()},
    {"vlmi_SetVirtualPose", NextOpaqueSlot()},
    {"vlmi_GetProfileCenteredFromWorld", NextOpaqueSlot()},
    {"vlmi_LoadTestBoundaryWithPoints", NextOpaqueSlot()},
#if defined(VLM_LOADER_FLAVOUR_KNOBSHELL)
    {"vlmi_AttachVirtualInput", NextOpaqueSlot()},
    {"vlmi_CreateCaptureBufferD3D11", NextOpaqueSlot()},
#else
    {"vlmi_EndVirtualInput", NextOpaqueSlot()},
    {"vlmi_SendInputDeviceEvent", NextOpaqueSlot()},
#endif
};
constexpr std::size_t kEntryPointCount = std::size(kRegistrations);
static_assert(kEntryPointCount == 41, "each program registers 41 internal entry points");

std::array<InternalEntryPoint, kEntryPointCount> g_nodes;
constinit const InternalEntryPoint* g_head = nullptr;

// Each node goes onto the front of the list, so the list runs in the reverse order.
[[maybe_unused]] const bool g_registered = [] {
  for (std::size_t i = 0; i < kEntryPointCount; ++i) {
    g_nodes[i] = InternalEntryPoint{kRegistrations[i].slot, kRegistrations[i].name, g_head, *kRegistrations[i].slot};
    g_head = &g_nodes[i];
  }
  return true;
}();

}  // namespace

const InternalEntryPoint* InternalEntryPoints() { return g_head; }

void ResetInternalEntryPoints() {
  for (const InternalEntryPoint* node = g_head; node != nullptr; node = node->next) *node->slot = node->stub;
}

}  // namespace VLM::Loader

int32_t BindInternalEntryPoints() {
  for (const VLM::Loader::InternalEntryPoint* node = VLM::Loader::InternalEntryPoints(); node != nullptr;
       node = node->next) {
    const vlmResult result = vlm_Lookup(node->name, node->slot);
    if (result >= 0 || result == vlmError_LibSymbols) continue;  // unknown to the runtime: the stub stays
    return result;
  }
  return 0;
}
