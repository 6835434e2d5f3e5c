#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace Knobshell {

// The lines someone typed, oldest first, kept in a file between runs: each line at most once
// (typing it again moves it to the end), at most kMaxLines of them, blank lines and lines longer
// than kMaxLineLength never.
//
// Several shells may share the file. Each appends the lines typed in it, under a lock; the file is
// rewritten whole only now and then, from what it holds, so one shell never drops another's lines:
// when it has grown to twice kMaxLines lines, and at the end of a session that typed a line again.
class CommandHistory {
 public:
  static constexpr std::size_t kMaxLines = 1000;
  // Longer lines are left out rather than cut short: a cut line is a command nobody typed, and Up
  // could run it by mistake. A line this long is a paste gone wrong, not a command to recall.
  static constexpr std::size_t kMaxLineLength = 4096;
  // The file is rewritten once it holds this many lines (repeats, blank and long lines included).
  static constexpr std::size_t kTrimLines = 2 * kMaxLines;
  // Reading looks at no more than this many bytes from the file's end: a file at kTrimLines lines
  // of the longest kind, whole.
  static constexpr std::size_t kMaxReadBytes = kTrimLines * (kMaxLineLength + 1);

  // `path` empty: the history lives only as long as this object.
  explicit CommandHistory(std::string path);

  // Reads the newest lines of the file if there is one, from its end: a file grown huge costs no
  // more than one at the limit. A missing or unreadable file is an empty history.
  void Load();
  // Adds the line and appends it to the file, under the file's lock. False when the file could not
  // be written (the line is kept).
  bool Add(const std::string& line);
  // Ends a session that added lines: rewrites the file without the lines it now holds twice, under
  // the lock, through a temporary renamed over it, so a reader never sees half a file. False when
  // the file could not be rewritten (it keeps every line; a reader takes the newest of each).
  bool Compact();

  const std::vector<std::string>& Lines() const { return lines_; }
  const std::string& Path() const { return path_; }

 private:
  // What this object knows of the file from its last look at it.
  struct FileSeen {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;   // bytes looked at
    std::size_t lines = 0;    // line feeds in those bytes (more than kTrimLines: "too many")
  };
  class OpenHistory;

  void Remember(const std::string& line);
  // The whole history written over whatever is at the path: for a path the file cannot be appended
  // at (a symbolic link is replaced, never followed).
  bool SaveWhole();
  // Counts what another shell appended since the last look, or what a file renamed over it holds.
  void CatchUp(const OpenHistory& file);
  // Replaces the file, still locked as `file`, with `lines` (what it holds, newest of each).
  bool Rewrite(const OpenHistory& file, const std::vector<std::string>& lines);

  std::string path_;
  std::vector<std::string> lines_;
  FileSeen seen_;
  bool appended_ = false;  // this object appended lines since the file was last rewritten
};

// Where the history file lives: knobshell/history in the user's state folder (Linux:
// $XDG_STATE_HOME, else $HOME/.local/state; Windows: %LOCALAPPDATA%); empty when there is none.
// `getenv` stands in for the environment.
std::string HistoryFilePath(char* (*getenv)(const char*) = std::getenv);

}  // namespace Knobshell
