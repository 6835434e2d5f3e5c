/*
 * Wraps a C stdio stream as the command loop's line source, either borrowed (standard input) or
 * opened from a file and held in owned_. ReadLine keeps the newline it stops at, and StripLineEnd
 * later removes it together with a carriage return.
 */
#include "knobshell/command_input.h"

namespace Knobshell {

CommandInput::CommandInput(std::FILE* stream, bool owned)
    : stream_(stream), owned_(owned ? stream : nullptr) {}

CommandInput CommandInput::Borrow(std::FILE* stream) { return CommandInput(stream, false); }

std::optional<CommandInput> CommandInput::Open(const std::string& path) {
  std::FILE* stream = std::fopen(path.c_str(), "r");
  if (stream == nullptr) {
    return std::nullopt;
  }
  return CommandInput(stream, true);
}

bool CommandInput::ReadLine(std::string& line) {
  line.clear();
  if (stream_ == nullptr) {
    return false;
  }
  // A line longer than kMaxLineLength is split, and its remainder is returned by the next call.
  while (line.size() < kMaxLineLength) {
    const int character = std::getc(stream_);
    if (character == EOF) {
      break;
    }
    line.push_back(static_cast<char>(character));
    if (character == '\n') {
      break;
    }
  }
  // The result is false only when nothing was read: at end of stream, or after Close has cleared
  // stream_.
  return !line.empty();
}

void CommandInput::Close() {
  owned_.reset();
  stream_ = nullptr;
}

void StripLineEnd(std::string& line) {
  if (!line.empty() && line.back() == '\n') {
    line.pop_back();
  }
  if (!line.empty() && line.back() == '\r') {
    line.pop_back();
  }
}

}  // namespace Knobshell
