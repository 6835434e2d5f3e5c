#pragma once

#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

namespace Knobshell {

// The lines someone typed, oldest first, kept in a file between runs: each line at most once
// (typing it again moves it to the end), at most kMaxLines of them, blank lines never.
class CommandHistory {
 public:
  static constexpr std::size_t kMaxLines = 1000;

  // `path` empty: the history lives only as long as this object.
  explicit CommandHistory(std::string path);

  // Reads the file if there is one; a missing or unreadable file is an empty history.
  void Load();
  // Adds the line and writes the file through a temporary one renamed over it, so a reader
  // never sees half a file. False when the file could not be written (the line is kept).
  bool Add(const std::string& line);

  const std::vector<std::string>& Lines() const { return lines_; }
  const std::string& Path() const { return path_; }

 private:
  void Append(const std::string& line);

  std::string path_;
  std::vector<std::string> lines_;
};

// Where the history file lives: $XDG_STATE_HOME/knobshell/history, else
// $HOME/.local/state/knobshell/history; empty when neither variable gives an absolute path.
// `getenv` stands in for the environment.
std::string HistoryFilePath(char* (*getenv)(const char*) = std::getenv);

}  // namespace Knobshell
