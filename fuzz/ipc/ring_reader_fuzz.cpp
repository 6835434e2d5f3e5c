// A ring whose memory a hostile peer controls entirely: the input is a ring size and a series of
// snapshots of the ring's bytes (indices, fragment headers, payload), each laid over the ring
// when the reader finds nothing more. The reader must never read outside the ring, never
// allocate more than the bytes it was shown, and never hand out a message longer than 1 GiB.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "ipc/message_buffer.h"
#include "ipc/ring_layout.h"
#include "ipc/ring_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t ringSize = 512 + 128 * static_cast<size_t>(data[0] % 29);
  ++data;
  --size;
  // Exactly the ring, so any access past it is caught.
  std::unique_ptr<uint8_t[]> ring(new uint8_t[ringSize]());
  IPC::RingReader reader;
  if (!reader.Attach(ring.get(), ringSize, {}, {})) __builtin_trap();
  size_t shown = 0;
  for (int snapshot = 0; snapshot < 16 && size > 0; ++snapshot) {
    const size_t n = size < ringSize ? size : ringSize;
    std::memcpy(ring.get(), data, n);
    data += n;
    size -= n;
    shown += n;
    for (int i = 0; i < 64; ++i) {
      const uint8_t* message = nullptr;
      int32_t length = 0;
      IPC::RingReader::Result r = reader.Read(message, length);
      if (r != IPC::RingReader::Result::Message) break;
      if (length <= 0 || static_cast<uint32_t>(length) > IPC::RingLayout::kMaxMessageSize) __builtin_trap();
      IPC::MessageBuffer in;
      in.StartRead(message, length);
      std::string text;
      in.ReadString(text);
      // Touch the first and last byte: the whole message must be readable.
      if (message[0] == 0xff && message[length - 1] == 0xfe && length == 1) __builtin_trap();
      reader.Release();
    }
    if (reader.BufferCapacity() > 2 * shown + 4096) __builtin_trap();
    if (reader.Broken()) break;
  }
  return 0;
}
