#include "knobshell/shell/command_input.h"

#include <utility>

#include "platform/file.h"

namespace Knobshell {

CommandInput::CommandInput(std::FILE* stream, bool owned, std::string path)
    : stream_(stream), owned_(owned ? stream : nullptr), path_(std::move(path)) {}

CommandInput CommandInput::Borrow(std::FILE* stream) { return CommandInput(stream, false, {}); }

std::optional<CommandInput> CommandInput::Open(const std::string& path) {
  // A blocking open: a FIFO opened without waiting for its writer would read as empty at once.
  // A terminal named here (/dev/stdin) does not become the shell's controlling terminal.
  Platform::UniqueFd file = Platform::OpenForReading(path);
  Platform::FileStatus status;
  if (!file || !Platform::StatusOf(file.Get(), status) ||
      !(status.kind == Platform::FileKind::Regular || status.kind == Platform::FileKind::Fifo ||
        status.kind == Platform::FileKind::Device)) {
    return std::nullopt;
  }
  std::FILE* stream = Platform::StreamForReading(std::move(file));
  if (stream == nullptr) {
    return std::nullopt;
  }
  return CommandInput(stream, true, path);
}

bool CommandInput::ReadLine(std::string& line) {
  line.clear();
  if (stream_ == nullptr) {
    return false;
  }
  while (line.size() < kMaxLineLength) {
    const int character = std::getc(stream_);
    if (character == EOF) {
      failed_ = failed_ || std::ferror(stream_) != 0;
      break;
    }
    line.push_back(static_cast<char>(character));
    if (character == '\n') {
      break;
    }
  }
  // A read error drops what the line had so far: a partial command is not run.
  if (failed_) {
    line.clear();
  }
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
