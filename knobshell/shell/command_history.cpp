#include "knobshell/shell/command_history.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <utility>

namespace Knobshell {

namespace {

// Creates every missing folder of `path` up to its last slash, private to the user.
bool MakeParentFolders(const std::string& path) {
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
      return false;
    }
  }
  return true;
}

bool WriteAll(int descriptor, const std::string& text) {
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t result = write(descriptor, text.data() + written, text.size() - written);
    if (result < 0 && errno == EINTR) {
      continue;
    }
    if (result <= 0) {
      return false;
    }
    written += static_cast<std::size_t>(result);
  }
  return true;
}

}  // namespace

CommandHistory::CommandHistory(std::string path) : path_(std::move(path)) {}

void CommandHistory::Load() {
  if (path_.empty()) {
    return;
  }
  std::ifstream file(path_, std::ios::binary);
  std::string line;
  while (std::getline(file, line)) {
    Append(line);
  }
}

void CommandHistory::Append(const std::string& line) {
  if (line.find_first_not_of(" \t") == std::string::npos) {
    return;
  }
  lines_.erase(std::remove(lines_.begin(), lines_.end(), line), lines_.end());
  lines_.push_back(line);
  if (lines_.size() > kMaxLines) {
    lines_.erase(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(lines_.size() - kMaxLines));
  }
}

bool CommandHistory::Add(const std::string& line) {
  Append(line);
  if (path_.empty()) {
    return true;
  }
  if (!MakeParentFolders(path_)) {
    return false;
  }
  std::string text;
  for (const std::string& kept : lines_) {
    text += kept;
    text += '\n';
  }
  // A name of its own beside the file (mode 0600): two shells saving at once each write their own
  // temporary whole, and the last rename wins.
  std::string temporary = path_ + ".XXXXXX";
  const int descriptor = mkostemp(temporary.data(), O_CLOEXEC);
  if (descriptor < 0) {
    return false;
  }
  const bool written = WriteAll(descriptor, text);
  const bool closed = close(descriptor) == 0;
  if (!written || !closed || rename(temporary.c_str(), path_.c_str()) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

std::string HistoryFilePath(char* (*getenv)(const char*)) {
  const char* state = getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') {
    return std::string(state) + "/knobshell/history";
  }
  const char* home = getenv("HOME");
  if (home != nullptr && home[0] == '/') {
    return std::string(home) + "/.local/state/knobshell/history";
  }
  return {};
}

}  // namespace Knobshell
