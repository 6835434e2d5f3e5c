#pragma once

// Line editing at a terminal: cursor movement, Home/End, the Emacs keys (Ctrl-A/E/K/U/W), Up/Down
// through a history, Ctrl-R to search it. Tab and Ctrl-C go to the caller's handlers; while no line
// is read, the terminal has its own settings, signals included.

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Platform {

class TerminalLineEditor {
 public:
  // What a key handler asks of the editor afterwards.
  enum class After {
    Refresh,      // show the changed line
    RefreshBeep,  // nothing changed: beep
    Redisplay,    // the handler printed below the line: draw prompt and line again
    Newline,      // end the read with the line as it stands
    EndOfInput,   // end the read as at the end of the input
  };
  using KeyHandler = std::function<After()>;

  // Null when the terminal cannot be edited on. `prompt` must outlive the editor.
  static std::unique_ptr<TerminalLineEditor> Open(const char* program, const char* prompt,
                                                  std::FILE* in, std::FILE* out, std::FILE* err,
                                                  int historySize, KeyHandler tab,
                                                  KeyHandler interrupt);
  // Puts the terminal's own settings back.
  ~TerminalLineEditor();
  TerminalLineEditor(const TerminalLineEditor&) = delete;
  TerminalLineEditor& operator=(const TerminalLineEditor&) = delete;

  enum class Got { Line, Nothing, Interrupted };
  // Reads one line (with its line feed) into `line`. Nothing: the input ended or Newline came
  // with no text; Interrupted: a signal cut the read, which may be tried again.
  Got ReadLine(std::string& line);

  // For the key handlers: the text before the cursor, whether the line is empty, and inserting at
  // the cursor.
  std::string TextBeforeCursor() const;
  bool LineIsEmpty() const;
  void Insert(const std::string& text);

  // The history Up/Down and Ctrl-R go through, oldest first.
  void SetHistory(const std::vector<std::string>& lines);

  struct State;  // the system's editor, opaque here (public for its callbacks)

 private:
  explicit TerminalLineEditor(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace Platform
