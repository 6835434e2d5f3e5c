#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "knobshell/shell/command_history.h"
#include "knobshell/shell/line_source.h"
#include "platform/console_keys.h"
#include "platform/terminal_line_editor.h"

namespace Knobshell {

class CommandCompleter;

// Line editing for someone at a terminal (the platform's terminal line editor): cursor movement, Home/End, the Emacs
// keys (Ctrl-A/E/K/U/W), Up/Down through the history, Ctrl-R to search it, Tab to complete.
// Ctrl-C drops the line being typed; Ctrl-C twice on an empty line, or Ctrl-D on one, ends the
// input, so the shell leaves as after `exit`. Every line typed goes into `history` and its file.
// The terminal has its own settings back whenever the shell is not reading a line.
class LineEditor final : public LineSource {
 public:
  // Null when the terminal cannot be edited on.
  static std::unique_ptr<LineEditor> Open(const CommandCompleter& completer,
                                          CommandHistory history, std::FILE* in,
                                          std::FILE* out, std::FILE* err);
  ~LineEditor() override;
  LineEditor(const LineEditor&) = delete;
  LineEditor& operator=(const LineEditor&) = delete;

  Read ReadLine(std::string& line) override;

 private:
  LineEditor(const CommandCompleter& completer, CommandHistory history, std::FILE* out);
  Platform::TerminalLineEditor::After OnTab();
  Platform::TerminalLineEditor::After OnInterrupt();
  void List(const std::vector<std::string>& listed);

  const CommandCompleter& completer_;
  CommandHistory history_;
  // The terminal's own settings, put back by SIGTERM, the fatal signals and a capture's signal
  // while the editor has the terminal in its raw mode at the prompt.
  std::unique_ptr<Platform::RememberedTerminalModes> terminalModes_;
  std::FILE* out_;
  std::unique_ptr<Platform::TerminalLineEditor> editor_;
  bool cancelled_ = false;   // Ctrl-C dropped the line the read is about to return
  bool leaving_ = false;     // Ctrl-C twice on an empty line: the input ends
  int emptyInterrupts_ = 0;  // Ctrl-C on an empty line, in a row
};

}  // namespace Knobshell
