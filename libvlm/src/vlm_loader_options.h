#pragma once

// Build options of the runtime loader. The same sources are compiled once per program; the
// program's flavour is chosen by one compile definition.

#include <cstdint>

namespace VLM::Loader {

struct ClientInfo {
  uint32_t compilerVersion;
  uint32_t productVersion;
  uint32_t majorVersion;
  uint32_t minorVersion;
  uint32_t patchVersion;
  uint32_t buildNumber;
};

// Whether the four tracking-caps exports (vlm_GetEnabledCaps, vlm_SetEnabledCaps,
// vlm_GetTrackingCaps, vlm_ConfigureTracking) are bound and forwarded; a preprocessor value because
// a Knobshell build does not define those forwarders at all.
#if defined(VLM_LOADER_FLAVOUR_KNOBSHELL)
#define VLM_LOADER_BINDS_TRACKING_CAPS 0
#else
#define VLM_LOADER_BINDS_TRACKING_CAPS 1
#endif

#if defined(VLM_LOADER_FLAVOUR_CERTIFIER)
// Certifier runs from a developer's checkout, so it also looks beside the source tree, and it
// must be able to examine applications against unsigned development runtimes.
inline constexpr bool kSourceTreeLookup = true;
inline constexpr bool kEnforceSignature = false;
inline constexpr bool kBindsTrackingCapsExports = VLM_LOADER_BINDS_TRACKING_CAPS;
inline constexpr uint32_t kInitFlagsTopByte = 0x03;
inline constexpr ClientInfo kClientInfo{190024210, 1, 1, 13, 0, 0};
#elif defined(VLM_LOADER_FLAVOUR_KNOBSHELL)
// Knobshell changes runtime debug settings and refuses a runtime whose signature fails.
inline constexpr bool kSourceTreeLookup = false;
inline constexpr bool kEnforceSignature = true;
inline constexpr bool kBindsTrackingCapsExports = VLM_LOADER_BINDS_TRACKING_CAPS;
inline constexpr uint32_t kInitFlagsTopByte = 0x00;
inline constexpr ClientInfo kClientInfo{190024215, 1, 1, 13, 0, 361842};
#elif defined(VLM_LOADER_FLAVOUR_APPLICATION)
// An ordinary VR application (the sample application under test).
inline constexpr bool kSourceTreeLookup = false;
inline constexpr bool kEnforceSignature = false;
inline constexpr bool kBindsTrackingCapsExports = VLM_LOADER_BINDS_TRACKING_CAPS;
inline constexpr uint32_t kInitFlagsTopByte = 0x00;
inline constexpr ClientInfo kClientInfo{190024210, 1, 1, 13, 0, 0};
#else
#error "define one of VLM_LOADER_FLAVOUR_CERTIFIER, VLM_LOADER_FLAVOUR_KNOBSHELL, VLM_LOADER_FLAVOUR_APPLICATION"
#endif

}  // namespace VLM::Loader
