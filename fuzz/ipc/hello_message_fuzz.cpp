// Decodes arbitrary bytes as a handshake reply (with status) and as a request, then checks them;
// whatever decodes must encode again to the same record.
#include <cstdint>
#include <cstring>
#include <memory>

#include "ipc/hello_message.h"

namespace {

bool Same(const IPC::HelloMessage& a, const IPC::HelloMessage& b) {
  if (a.magic != b.magic || a.greeting != b.greeting || a.senderProcessId != b.senderProcessId ||
      a.receiverProcessId != b.receiverProcessId || a.channelCount != b.channelCount || a.ringSize != b.ringSize ||
      a.hasRings != b.hasRings) {
    return false;
  }
  if (!a.hasRings) return true;
  return a.rings.channelCount == b.rings.channelCount && a.rings.ringSize == b.rings.ringSize &&
         a.rings.creatorProcessId == b.rings.creatorProcessId && a.rings.mapping == b.rings.mapping &&
         a.rings.linkEvent == b.rings.linkEvent;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  std::unique_ptr<uint8_t[]> copy(new uint8_t[size + 1]);
  if (size > 0) std::memcpy(copy.get(), data, size);
  for (bool withStatus : {true, false}) {
    IPC::MessageBuffer in;
    in.StartRead(copy.get(), static_cast<int32_t>(size));
    IPC::HelloMessage hello;
    bool ok = withStatus ? hello.DecodeWithStatus(in) : hello.Decode(in);
    if (!ok) continue;
    if (hello.hasRings && !hello.rings.Valid()) __builtin_trap();
    hello.Check(1, 2);
    IPC::MessageBuffer out;
    out.StartWrite(512, false);
    if (!hello.Encode(out)) continue;  // oversized strings may not fit the limits
    IPC::MessageBuffer again;
    again.StartRead(out.Data(), out.Position());
    IPC::HelloMessage second;
    if (!second.Decode(again) || !Same(hello, second)) __builtin_trap();
  }
  return 0;
}
