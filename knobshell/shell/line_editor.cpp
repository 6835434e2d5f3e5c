/*
 * Adapts the platform's terminal line editor to LineSource. Open builds the editor with Tab and
 * Ctrl-C callbacks that call back into this object, then loads the saved history into it. ReadLine
 * loops on the editor's read, and the flags OnInterrupt sets during that read decide whether the
 * line is dropped, the input ends or the read retries. OnTab asks the completer for candidates and
 * either inserts their common prefix or lists them.
 */
#include "knobshell/shell/line_editor.h"

#include <algorithm>

#include "knobshell/shell/command_completion.h"
#include "platform/file.h"

namespace Knobshell {

namespace {
constexpr int kHistorySize = static_cast<int>(CommandHistory::kMaxLines);
}  // namespace

using After = Platform::TerminalLineEditor::After;
using Got = Platform::TerminalLineEditor::Got;

LineEditor::LineEditor(const CommandCompleter& completer, CommandHistory history, std::FILE* out)
    : completer_(completer), history_(std::move(history)), out_(out) {}

LineEditor::~LineEditor() {
  editor_.reset();  // the terminal's settings back
  history_.Compact();  // a history that cannot be rewritten keeps its repeats until next time
}

std::unique_ptr<LineEditor> LineEditor::Open(const CommandCompleter& completer,
                                             CommandHistory history, std::FILE* in,
                                             std::FILE* out, std::FILE* err) {
  // The constructor is private, so std::make_unique cannot reach it.
  std::unique_ptr<LineEditor> self(new LineEditor(completer, std::move(history), out));
  self->terminalModes_ = std::make_unique<Platform::RememberedTerminalModes>(Platform::HandleOfStream(in));
  // The callbacks keep this raw pointer; they live in editor_, which the destructor resets first.
  LineEditor* editor = self.get();
  self->editor_ = Platform::TerminalLineEditor::Open(
      "knobshell", kPrompt, in, out, err, kHistorySize, [editor] { return editor->OnTab(); },
      [editor] { return editor->OnInterrupt(); });
  if (!self->editor_) {
    return nullptr;
  }
  self->history_.Load();
  self->editor_->SetHistory(self->history_.Lines());
  return self;
}

LineSource::Read LineEditor::ReadLine(std::string& line) {
  for (;;) {
    // OnInterrupt sets these only during the read below, so each attempt starts with them clear.
    cancelled_ = false;
    leaving_ = false;
    std::string text;
    const Got got = editor_->ReadLine(text);
    if (leaving_ || (got != Got::Line && !cancelled_)) {
      if (got == Got::Interrupted) {
        continue;  // a signal (a resized window) during the read
      }
      std::fputs("\n", out_);
      std::fflush(out_);
      return Read::End;  // Ctrl-D or Ctrl-C twice on an empty line, or a terminal gone
    }
    if (cancelled_) {
      // The dropped line stays in sight above the next prompt, as in other shells.
      std::fputs(emptyInterrupts_ == 1 ? "\n(Ctrl-C again, or Ctrl-D, leaves the shell)\n" : "\n",
                 out_);
      std::fflush(out_);
      continue;
    }
    emptyInterrupts_ = 0;
    line = text;
    std::string entry = line;
    // The returned line keeps its line ending; only the history entry is trimmed, so "ls\r\n" is
    // stored as "ls".
    while (!entry.empty() && (entry.back() == '\n' || entry.back() == '\r')) {
      entry.pop_back();
    }
    history_.Add(entry);  // a history that cannot be written only loses the file
    editor_->SetHistory(history_.Lines());
    return Read::Line;
  }
}

After LineEditor::OnInterrupt() {
  cancelled_ = true;
  if (!editor_->LineIsEmpty()) {
    emptyInterrupts_ = 0;
    return After::Newline;
  }
  // The first Ctrl-C on an empty line sets the count to 1, and ReadLine then prints the hint; the
  // second reaches 2 and ends the input. A Ctrl-C on a non-empty line, or any accepted line,
  // starts the count over.
  if (++emptyInterrupts_ >= 2) {
    leaving_ = true;
    return After::EndOfInput;
  }
  return After::Newline;
}

void LineEditor::List(const std::vector<std::string>& listed) {
  std::size_t width = 0;
  for (const std::string& item : listed) {
    width = std::max(width, item.size());
  }
  width += 2;
  // Example: a longest item of 10 gives width 12 and 80 / 12 = 6 columns; an item over 78
  // characters gives 0, raised to one column.
  const std::size_t columns = std::max<std::size_t>(1, 80 / width);
  std::string text = "\n";
  for (std::size_t index = 0; index < listed.size(); ++index) {
    text += listed[index];
    const bool lineEnds = (index + 1) % columns == 0 || index + 1 == listed.size();
    text += lineEnds ? std::string("\n") : std::string(width - listed[index].size(), ' ');
  }
  std::fputs(text.c_str(), out_);
  std::fflush(out_);
}

After LineEditor::OnTab() {
  const std::string before = editor_->TextBeforeCursor();
  const Completion completion = completer_.Complete(before);
  if (completion.candidates.empty()) {
    return After::RefreshBeep;
  }
  const std::string typed = before.substr(std::min(completion.wordStart, before.size()));
  const std::string common = CommonPrefix(completion.candidates);
  // Example: typed "la" with candidates layer and layers gives common "layer", so "yer" is
  // inserted; a lone candidate that ends a word also gets a space.
  std::string insert = common.size() > typed.size() ? common.substr(typed.size()) : "";
  if (completion.candidates.size() == 1 && completion.ends) {
    insert += ' ';
  }
  if (!insert.empty()) {
    editor_->Insert(insert);
    return After::Refresh;
  }
  List(completion.listed);
  return After::Redisplay;
}

}  // namespace Knobshell
