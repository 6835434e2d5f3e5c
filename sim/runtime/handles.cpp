/*
 * Keeps the live sessions and swap chains in two maps keyed by the address of the object each
 * entry owns, so a handle is its own data's address and any pointer missing from a map is refused.
 * Every method holds the one mutex for its whole body, and lookups return copies, so no caller
 * keeps a pointer into the maps after unlocking. Chain calls also check the owner, which keeps
 * each session to its own chains. Texture ids come from one counter that grows by each chain's
 * length.
 */
#include "sim/runtime/handles.h"

namespace SimRuntime {

Handles& Handles::Instance() {
  static Handles handles;
  return handles;
}

// The object is built before the lock is taken; its heap address stays fixed while the map owns
// it, which is what makes it usable as the handle.
vlmSession Handles::AddSession(int64_t serviceId) {
  auto session = std::make_unique<vlmSessionData>();
  session->serviceId = serviceId;
  vlmSession handle = session.get();
  std::lock_guard<std::mutex> lock(lock_);
  sessions_.emplace(handle, std::move(session));
  return handle;
}

std::optional<int64_t> Handles::SessionId(vlmSession session) const {
  std::lock_guard<std::mutex> lock(lock_);
  auto it = sessions_.find(session);
  if (it == sessions_.end()) return std::nullopt;
  return it->second->serviceId;
}

std::optional<vlmTrackingOrigin> Handles::Origin(vlmSession session) const {
  std::lock_guard<std::mutex> lock(lock_);
  auto it = sessions_.find(session);
  if (it == sessions_.end()) return std::nullopt;
  return it->second->origin;
}

bool Handles::SetOrigin(vlmSession session, vlmTrackingOrigin origin) {
  std::lock_guard<std::mutex> lock(lock_);
  auto it = sessions_.find(session);
  if (it == sessions_.end()) return false;
  it->second->origin = origin;
  return true;
}

bool Handles::RemoveSession(vlmSession session) {
  std::lock_guard<std::mutex> lock(lock_);
  if (sessions_.erase(session) == 0) return false;
  // Drops every chain whose owner is this session, so no chain handle outlives its session.
  std::erase_if(chains_, [session](const auto& entry) { return entry.second->owner == session; });
  return true;
}

void Handles::Clear() {
  std::lock_guard<std::mutex> lock(lock_);
  chains_.clear();
  sessions_.clear();
}

vlmTextureSwapChain Handles::AddSwapChain(vlmSession owner, const vlmTextureSwapChainDesc& desc) {
  std::lock_guard<std::mutex> lock(lock_);
  // An unknown owner gets nullptr and no texture ids are used up.
  if (sessions_.count(owner) == 0) return nullptr;
  auto chain = std::make_unique<vlmTextureSwapChainData>();
  chain->owner = owner;
  chain->desc = desc;
  // The length is the default 3, not taken from desc: with nextTextureId_ at 1 the chain's
  // textures are 1, 2 and 3, and the next chain starts at 4.
  chain->firstTextureId = nextTextureId_;
  nextTextureId_ += static_cast<uint32_t>(chain->length);
  vlmTextureSwapChain handle = chain.get();
  chains_.emplace(handle, std::move(chain));
  return handle;
}

std::optional<vlmTextureSwapChainData> Handles::SwapChain(vlmSession owner, vlmTextureSwapChain chain) const {
  std::lock_guard<std::mutex> lock(lock_);
  auto it = chains_.find(chain);
  if (it == chains_.end() || it->second->owner != owner) return std::nullopt;
  // A copy, so the caller may read it after the lock is released.
  return *it->second;
}

bool Handles::AdvanceSwapChain(vlmSession owner, vlmTextureSwapChain chain) {
  std::lock_guard<std::mutex> lock(lock_);
  auto it = chains_.find(chain);
  if (it == chains_.end() || it->second->owner != owner) return false;
  // Wraps around: with length 3 the index goes 0, 1, 2, 0.
  it->second->currentIndex = (it->second->currentIndex + 1) % it->second->length;
  return true;
}

bool Handles::RemoveSwapChain(vlmSession owner, vlmTextureSwapChain chain) {
  std::lock_guard<std::mutex> lock(lock_);
  auto it = chains_.find(chain);
  if (it == chains_.end() || it->second->owner != owner) return false;
  chains_.erase(it);
  return true;
}

}  // namespace SimRuntime
