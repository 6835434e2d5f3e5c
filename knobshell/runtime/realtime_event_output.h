#pragma once

#include <cstdint>

namespace Knobshell {

// The runtime's switch for its realtime event output: the service publishes the event stream only
// while it is on. Called from the main thread and from a capture's consumer thread, one at a time.
class RealtimeEventOutput {
 public:
  virtual ~RealtimeEventOutput() = default;
  // The runtime's result; negative when it refused.
  virtual int32_t Enable(bool enable) = 0;
};

}  // namespace Knobshell
