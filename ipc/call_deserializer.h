#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "ipc/call_error.h"
#include "ipc/function_key.h"
#include "ipc/message_buffer.h"
#include "ipc/value_codec.h"

namespace IPC {

// A registered function as the call protocol sees it: decodes the arguments from the request,
// runs the function, encodes the results into the reply (when the reply has data: calls without
// reply get one without). Returns a call error code.
class BaseCallDeserializer {
 public:
  explicit BaseCallDeserializer(std::string_view name) : key_(name) {}
  virtual ~BaseCallDeserializer() = default;
  virtual uint8_t Call(MessageBuffer& request, MessageBuffer& reply) = 0;
  const FunctionKey& Key() const { return key_; }

 private:
  FunctionKey key_;
};

namespace Detail {

template <typename R>
bool EncodeResults(MessageBuffer& reply, const R& results) {
  if constexpr (requires { std::tuple_size<R>::value; }) {
    return std::apply([&reply](const auto&... v) { return EncodeValues(reply, v...); }, results);
  } else {
    return EncodeValue(reply, results);
  }
}

}  // namespace Detail

// Forwards to any callable R(Args...). The request must hold exactly the arguments (else kCallSignatureMismatch).
// Results: a value, a std::tuple of values, or nothing: a function returning nothing replies two
// 64-bit zeros, which callers decode and ignore.
template <typename R, typename... Args>
class FunctionDeserializer : public BaseCallDeserializer {
 public:
  FunctionDeserializer(std::string_view name, std::function<R(Args...)> function)
      : BaseCallDeserializer(name), function_(std::move(function)) {}

  uint8_t Call(MessageBuffer& request, MessageBuffer& reply) override {
    std::tuple<std::decay_t<Args>...> args;
    if (!DecodeTuple(request, args) || !request.ConsumedExactly()) return kCallSignatureMismatch;
    bool ok = true;
    if constexpr (std::is_void_v<R>) {
      std::apply(function_, std::move(args));
      if (reply.HasData()) ok = reply.WriteInt64(0) && reply.WriteInt64(0);
    } else {
      R results = std::apply(function_, std::move(args));
      if (reply.HasData()) ok = Detail::EncodeResults(reply, results);
    }
    return ok ? kCallSuccess : kCallSignatureMismatch;
  }

 private:
  std::function<R(Args...)> function_;
};

// The deserializer for a member function of an object that outlives its registration, e.g.
//   client->RegisterFunction(MakeMemberDeserializer("toClient", this, &HubRemoteControl::OnMessage));
template <typename Object, typename R, typename... Args>
std::shared_ptr<BaseCallDeserializer> MakeMemberDeserializer(std::string_view name, Object* object,
                                                             R (Object::*member)(Args...)) {
  return std::make_shared<FunctionDeserializer<R, Args...>>(
      name, std::function<R(Args...)>([object, member](Args... args) -> R {
        return (object->*member)(std::forward<Args>(args)...);
      }));
}

// The deserializer for a lambda or other callable, e.g.
//   MakeDeserializer("RunDbgCmd", [](std::string cmd) { return std::tuple{reply, int64_t{0}}; })
template <typename Callable>
std::shared_ptr<BaseCallDeserializer> MakeDeserializer(std::string_view name, Callable callable) {
  std::function function(std::move(callable));
  return [&]<typename R, typename... Args>(std::function<R(Args...)>& f) {
    return std::shared_ptr<BaseCallDeserializer>(std::make_shared<FunctionDeserializer<R, Args...>>(name, std::move(f)));
  }(function);
}

}  // namespace IPC
