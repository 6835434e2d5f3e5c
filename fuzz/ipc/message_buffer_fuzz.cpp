// Decodes arbitrary bytes as a message: a schedule of value reads, then as an incoming call
// dispatched to functions of several signatures. Decoding must fail cleanly, never read past
// the message, never allocate more than the message holds.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>

#include "ipc/call_deserializer.h"
#include "ipc/function_key.h"
#include "ipc/message_buffer.h"
#include "ipc/protocol.h"

namespace {

IPC::Protocol& Functions() {
  static IPC::Protocol* protocol = [] {
    auto* p = new IPC::Protocol;
    p->RegisterFunction(IPC::MakeDeserializer("add", [](int64_t a, int64_t b) { return a + b; }));
    p->RegisterFunction(IPC::MakeDeserializer("toClient", [](std::string) {}));
    p->RegisterFunction(
        IPC::MakeDeserializer("RunDbgCmd", [](std::string c) { return std::tuple{c, int64_t{0}}; }));
    p->RegisterFunction(IPC::MakeDeserializer(
        "mixed", [](bool f, int64_t n, std::string s) { return std::tuple{!f, n + 1, s.size()}; }));
    p->RegisterFunction(IPC::MakeDeserializer("SetDbgMode", [] { return int64_t{0}; }));
    return p;
  }();
  return *protocol;
}

void ReadSchedule(uint8_t schedule, const uint8_t* data, int32_t size) {
  IPC::MessageBuffer in;
  in.StartRead(data, size);
  for (int i = 0; i < 64 && !in.Failed(); ++i) {
    switch ((schedule + i) % 5) {
      case 0: { bool b; in.ReadBool(b); break; }
      case 1: { uint8_t v; in.ReadByte(v); break; }
      case 2: { int64_t v; in.ReadInt64(v); break; }
      case 3: { std::string s; in.ReadString(s); break; }
      default: { IPC::FunctionKey k; if (in.ReadKey(k) && k.length > IPC::FunctionKey::kMaxDecodedLength) __builtin_trap(); }
    }
    if (in.Position() > in.Capacity()) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  const int32_t length = static_cast<int32_t>(size - 1);
  // An exact-size copy, so any read past the message is caught.
  std::unique_ptr<uint8_t[]> message(new uint8_t[size - 1]);
  if (length > 0) std::memcpy(message.get(), data + 1, size - 1);
  ReadSchedule(data[0], message.get(), length);

  IPC::MessageBuffer request;
  request.StartRead(message.get(), length);
  uint8_t kind = 0;
  if (request.ReadByte(kind)) {
    IPC::MessageBuffer reply;
    reply.StartWrite(0, false);
    reply.WriteByte(1);
    uint8_t code = Functions().DispatchCall(request, reply);
    if (code == 0 && !request.ConsumedExactly()) __builtin_trap();
  }
  return 0;
}
