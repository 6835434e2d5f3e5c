#pragma once

#include <cstdio>
#include <string_view>

#include "platform/printf_format.h"

namespace Knobshell {

// Where everything Knobshell says goes: printf-style formatting over a byte sink, so the shell
// can be run against a captured sink.
class ShellOutput {
 public:
  virtual ~ShellOutput() = default;

  void Print(const char* format, ...) VLM_PRINTF_FORMAT(2, 3);

  virtual void Write(std::string_view text) = 0;
};

// A C stream, flushed after every write so the prompt shows before the shell waits for a line
// and the lines interleave with anything else printed to the same stream.
class StdioOutput final : public ShellOutput {
 public:
  explicit StdioOutput(std::FILE* stream) : stream_(stream) {}
  void Write(std::string_view text) override;

 private:
  std::FILE* stream_;
};

}  // namespace Knobshell
