#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "ipc/call_deserializer.h"
#include "ipc/function_key.h"
#include "ipc/message_buffer.h"

namespace IPC {

// The table of functions a peer may call, keyed by name. Thread-safe: the lock is held only for
// the lookup, never while a function runs, and a running function keeps its deserializer alive
// even if it is replaced or removed meanwhile.
class Protocol {
 public:
  Protocol();
  virtual ~Protocol();

  // Registers under the deserializer's key (cut to 63 characters); replaces an earlier one.
  void RegisterFunction(std::shared_ptr<BaseCallDeserializer> deserializer);
  bool UnregisterFunction(std::string_view name);
  std::shared_ptr<BaseCallDeserializer> FindFunction(const FunctionKey& key) const;
  // Decodes the key from `request` and runs the function: kCallSignatureMismatch when the key does
  // not decode, kCallNotRegistered when no function has that name, else the function's code.
  uint8_t DispatchCall(MessageBuffer& request, MessageBuffer& reply);

 private:
  mutable std::mutex lock_;
  std::unordered_map<FunctionKey, std::shared_ptr<BaseCallDeserializer>, FunctionKeyHash> functions_;
};

}  // namespace IPC
