#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <map>
#include <memory>

#include "libvlm/include/VLM_CAPI.h"

// The objects behind the API's opaque handles. A handle is valid only while the registry knows it,
// so a stale or made-up pointer is refused instead of being followed.
struct vlmSessionData {
  int64_t serviceId = 0;  // the service's id of the session
  vlmTrackingOrigin origin = vlmTrackingOrigin_EyeLevel;
};

struct vlmTextureSwapChainData {
  vlmSession owner = nullptr;
  vlmTextureSwapChainDesc desc{};
  int32_t length = 3;
  int32_t currentIndex = 0;
  uint32_t firstTextureId = 0;  // the chain's textures are numbered firstTextureId + index
};

namespace SimRuntime {

// Thread-safe registry of the live sessions and swap chains of this process.
class Handles {
 public:
  static Handles& Instance();

  vlmSession AddSession(int64_t serviceId);
  // The service's id of a live session; nothing for an unknown handle.
  std::optional<int64_t> SessionId(vlmSession session) const;
  std::optional<vlmTrackingOrigin> Origin(vlmSession session) const;
  bool SetOrigin(vlmSession session, vlmTrackingOrigin origin);
  // Forgets the session and its swap chains; false for an unknown handle.
  bool RemoveSession(vlmSession session);
  // Forgets every session and chain (the link to the service ended with vlm_Shutdown).
  void Clear();

  vlmTextureSwapChain AddSwapChain(vlmSession owner, const vlmTextureSwapChainDesc& desc);
  // A copy of a live chain of `owner`; nothing for an unknown chain or another session's.
  std::optional<vlmTextureSwapChainData> SwapChain(vlmSession owner, vlmTextureSwapChain chain) const;
  // Moves the chain to its next texture; false for an unknown chain.
  bool AdvanceSwapChain(vlmSession owner, vlmTextureSwapChain chain);
  bool RemoveSwapChain(vlmSession owner, vlmTextureSwapChain chain);

 private:
  mutable std::mutex lock_;
  // Keyed by the handle the application holds; guarded by lock_.
  std::map<vlmSession, std::unique_ptr<vlmSessionData>> sessions_;
  std::map<vlmTextureSwapChain, std::unique_ptr<vlmTextureSwapChainData>> chains_;
  uint32_t nextTextureId_ = 1;                   // guarded by lock_
};

}  // namespace SimRuntime
