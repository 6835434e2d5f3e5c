#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <tuple>

#include "ipc/call_error.h"
#include "ipc/call_target.h"
#include "ipc/function_key.h"
#include "ipc/outgoing_call.h"
#include "ipc/value_codec.h"

namespace IPC {

// A named remote function bound to a target (a Client or a server's client session), e.g.
//   CallProxy toHub;  toHub.Bind(client, "toHub");
//   int64_t a, b;  uint8_t rc = toHub.Invoke(1, std::tie(a, b), json);
// The reply must hold exactly the results asked for (else kCallSignatureMismatch). A proxy whose
// target is gone or was never bound returns kCallNotInitialized. Configure (Bind, SetTimeout) before calls run on other threads.
class CallProxy {
 public:
  CallProxy() = default;
  CallProxy(std::weak_ptr<CallTarget> target, std::string_view name) { Bind(std::move(target), name); }

  void Bind(std::weak_ptr<CallTarget> target, std::string_view name) {
    target_ = std::move(target);
    key_ = FunctionKey(name);
  }
  void Reset() {
    target_.reset();
    key_ = FunctionKey();
  }
  const FunctionKey& Key() const { return key_; }
  // Every later Invoke gives up after `timeoutMs` (< 0: waits as long as the link lasts) with 7,
  // ending the link; see OutgoingCall::SetTimeout.
  void SetTimeout(int32_t timeoutMs) { timeoutMs_ = timeoutMs; }

  template <typename... Results, typename... Args>
  uint8_t Invoke(int32_t channel, std::tuple<Results&...> results, const Args&... args) const {
    std::shared_ptr<CallTarget> target = target_.lock();
    if (!target) return kCallNotInitialized;
    OutgoingCall call;
    call.SetTimeout(timeoutMs_);
    uint8_t rc = target->BeginCall(channel, call);
    if (rc != kCallSuccess) return rc;
    MessageBuffer& message = call.Message();
    if (!message.WriteKey(key_) || !EncodeValues(message, args...)) message.MarkFailed();
    rc = call.End();
    if (rc != kCallSuccess) return rc;
    std::apply([&message](auto&... r) { (DecodeValue(message, r) && ...); }, results);
    return call.Finish();
  }

 private:
  std::weak_ptr<CallTarget> target_;
  FunctionKey key_;
  int32_t timeoutMs_ = -1;
};

}  // namespace IPC
