/*
 * Keeps the registered deserializers in a hash map under one mutex. DispatchCall decodes the key,
 * looks the function up under the lock, and runs it after the lock is dropped, using the
 * shared_ptr copy that FindFunction returns.
 */
#include "ipc/protocol.h"

namespace IPC {

// Starts with eight buckets; a maximum load factor of 1 rehashes once entries outnumber buckets.
Protocol::Protocol() : functions_(8) { functions_.max_load_factor(1.0f); }

Protocol::~Protocol() = default;

void Protocol::RegisterFunction(std::shared_ptr<BaseCallDeserializer> deserializer) {
  if (!deserializer) return;
  std::lock_guard<std::mutex> lock(lock_);
  functions_[deserializer->Key()] = std::move(deserializer);
}

bool Protocol::UnregisterFunction(std::string_view name) {
  std::lock_guard<std::mutex> lock(lock_);
  return functions_.erase(FunctionKey(name)) > 0;
}

std::shared_ptr<BaseCallDeserializer> Protocol::FindFunction(const FunctionKey& key) const {
  std::lock_guard<std::mutex> lock(lock_);
  auto it = functions_.find(key);
  return it == functions_.end() ? nullptr : it->second;
}

uint8_t Protocol::DispatchCall(MessageBuffer& request, MessageBuffer& reply) {
  FunctionKey key;
  if (!request.ReadKey(key)) {
    // Latches the failure so every later operation on the request fails too.
    request.MarkFailed();
    return kCallSignatureMismatch;
  }
  std::shared_ptr<BaseCallDeserializer> function = FindFunction(key);
  if (!function) return kCallNotRegistered;
  return function->Call(request, reply);
}

}  // namespace IPC
