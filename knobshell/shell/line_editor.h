#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "knobshell/shell/command_history.h"
#include "knobshell/shell/line_source.h"
#include "platform/console_keys.h"

// libedit's EditLine and History; its header stays in the implementation.
struct editline;
struct history;

namespace Knobshell {

class CommandCompleter;

// Line editing for someone at a terminal, with libedit: cursor movement, Home/End, the Emacs
// keys (Ctrl-A/E/K/U/W), Up/Down through the history, Ctrl-R to search it, Tab to complete.
// Ctrl-C drops the line being typed; Ctrl-C twice on an empty line, or Ctrl-D on one, ends the
// input, so the shell leaves as after `exit`. Every line typed goes into `history` and its file.
// The terminal has its own settings back whenever the shell is not reading a line.
class LineEditor final : public LineSource {
 public:
  // Null when libedit cannot work with the terminal.
  static std::unique_ptr<LineEditor> Open(const CommandCompleter& completer,
                                          CommandHistory history, std::FILE* in,
                                          std::FILE* out, std::FILE* err);
  ~LineEditor() override;
  LineEditor(const LineEditor&) = delete;
  LineEditor& operator=(const LineEditor&) = delete;

  Read ReadLine(std::string& line) override;

 private:
  LineEditor(const CommandCompleter& completer, CommandHistory history, std::FILE* out);
  static unsigned char OnTab(editline* editor, int key);
  static unsigned char OnInterrupt(editline* editor, int key);
  static LineEditor& Of(editline* editor);
  void ReloadHistory();
  void List(const std::vector<std::string>& listed);

  struct EditLineCloser {
    void operator()(editline* editor) const;
  };
  struct HistoryCloser {
    void operator()(struct history* entries) const;
  };

  const CommandCompleter& completer_;
  CommandHistory history_;
  // The terminal's own settings, put back by SIGTERM, the fatal signals and a capture's signal
  // while libedit has the terminal in its raw mode at the prompt.
  std::unique_ptr<Platform::RememberedTerminalModes> terminalModes_;
  std::FILE* out_;
  std::unique_ptr<struct history, HistoryCloser> libeditHistory_;
  std::unique_ptr<editline, EditLineCloser> editor_;
  bool cancelled_ = false;   // Ctrl-C dropped the line el_gets is about to return
  bool leaving_ = false;     // Ctrl-C twice on an empty line: the input ends
  int emptyInterrupts_ = 0;  // Ctrl-C on an empty line, in a row
};

}  // namespace Knobshell
