#include "knobshell/shell/line_editor.h"

#include <histedit.h>

#include <algorithm>
#include <cerrno>

#include "knobshell/shell/command_completion.h"

namespace Knobshell {

namespace {

char* Prompt(EditLine*) { return const_cast<char*>(kPrompt); }

constexpr int kHistorySize = static_cast<int>(CommandHistory::kMaxLines);

}  // namespace

void LineEditor::EditLineCloser::operator()(EditLine* editor) const { el_end(editor); }

void LineEditor::HistoryCloser::operator()(History* entries) const { history_end(entries); }

LineEditor::LineEditor(const CommandCompleter& completer, CommandHistory history, std::FILE* out)
    : completer_(completer), history_(std::move(history)), out_(out) {}

LineEditor::~LineEditor() {
  editor_.reset();  // el_end puts the terminal's settings back
  libeditHistory_.reset();
  history_.Compact();  // a history that cannot be rewritten keeps its repeats until next time
}

std::unique_ptr<LineEditor> LineEditor::Open(const CommandCompleter& completer,
                                             CommandHistory history, std::FILE* in,
                                             std::FILE* out, std::FILE* err) {
  std::unique_ptr<LineEditor> self(new LineEditor(completer, std::move(history), out));
  self->terminalModes_ = std::make_unique<Platform::RememberedTerminalModes>(fileno(in));
  self->libeditHistory_.reset(history_init());
  self->editor_.reset(el_init("knobshell", in, out, err));
  if (!self->libeditHistory_ || !self->editor_) {
    return nullptr;
  }
  EditLine* editor = self->editor_.get();
  HistEvent event{};
  ::history(self->libeditHistory_.get(), &event, H_SETSIZE, kHistorySize);
  el_set(editor, EL_CLIENTDATA, self.get());
  el_set(editor, EL_EDITOR, "emacs");
  el_set(editor, EL_PROMPT, &Prompt);
  el_set(editor, EL_HIST, ::history, self->libeditHistory_.get());
  // Ctrl-C reaches the editor as a key while a line is edited, so it can drop just that line;
  // while a command runs the terminal's own settings, signal included, are back.
  el_set(editor, EL_SETTY, "-d", "-isig", nullptr);
  el_set(editor, EL_ADDFN, "knobshell-complete", "Complete the word before the cursor", &OnTab);
  el_set(editor, EL_ADDFN, "knobshell-interrupt", "Drop the line, or leave on an empty one",
         &OnInterrupt);
  el_set(editor, EL_BIND, "^I", "knobshell-complete", nullptr);
  el_set(editor, EL_BIND, "^C", "knobshell-interrupt", nullptr);
  el_set(editor, EL_BIND, "^R", "em-inc-search-prev", nullptr);
  el_set(editor, EL_BIND, "^U", "em-kill-line", nullptr);
  el_set(editor, EL_BIND, "^W", "ed-delete-prev-word", nullptr);
  for (const char* home : {"\033[H", "\033OH", "\033[1~", "\033[7~"}) {
    el_set(editor, EL_BIND, home, "ed-move-to-beg", nullptr);
  }
  for (const char* end : {"\033[F", "\033OF", "\033[4~", "\033[8~"}) {
    el_set(editor, EL_BIND, end, "ed-move-to-end", nullptr);
  }
  el_set(editor, EL_BIND, "\033[3~", "ed-delete-next-char", nullptr);
  self->history_.Load();
  self->ReloadHistory();
  return self;
}

LineEditor& LineEditor::Of(EditLine* editor) {
  void* self = nullptr;
  el_get(editor, EL_CLIENTDATA, &self);
  return *static_cast<LineEditor*>(self);
}

void LineEditor::ReloadHistory() {
  HistEvent event{};
  ::history(libeditHistory_.get(), &event, H_CLEAR);
  for (const std::string& line : history_.Lines()) {
    ::history(libeditHistory_.get(), &event, H_ENTER, line.c_str());
  }
}

LineSource::Read LineEditor::ReadLine(std::string& line) {
  for (;;) {
    cancelled_ = false;
    leaving_ = false;
    int count = 0;
    const char* text = el_gets(editor_.get(), &count);
    if (leaving_ || (text == nullptr && !cancelled_)) {
      if (text == nullptr && count < 0 && errno == EINTR) {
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
    while (!entry.empty() && (entry.back() == '\n' || entry.back() == '\r')) {
      entry.pop_back();
    }
    history_.Add(entry);  // a history that cannot be written only loses the file
    ReloadHistory();
    return Read::Line;
  }
}

unsigned char LineEditor::OnInterrupt(EditLine* editor, int) {
  LineEditor& self = Of(editor);
  const LineInfo* info = el_line(editor);
  self.cancelled_ = true;
  if (info->lastchar != info->buffer) {
    self.emptyInterrupts_ = 0;
    return CC_NEWLINE;
  }
  if (++self.emptyInterrupts_ >= 2) {
    self.leaving_ = true;
    return CC_EOF;
  }
  return CC_NEWLINE;
}

void LineEditor::List(const std::vector<std::string>& listed) {
  std::size_t width = 0;
  for (const std::string& item : listed) {
    width = std::max(width, item.size());
  }
  width += 2;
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

unsigned char LineEditor::OnTab(EditLine* editor, int) {
  LineEditor& self = Of(editor);
  const LineInfo* info = el_line(editor);
  const std::string before(info->buffer, info->cursor);
  const Completion completion = self.completer_.Complete(before);
  if (completion.candidates.empty()) {
    return CC_REFRESH_BEEP;
  }
  const std::string typed = before.substr(std::min(completion.wordStart, before.size()));
  const std::string common = CommonPrefix(completion.candidates);
  std::string insert = common.size() > typed.size() ? common.substr(typed.size()) : "";
  if (completion.candidates.size() == 1 && completion.ends) {
    insert += ' ';
  }
  if (!insert.empty()) {
    el_insertstr(editor, insert.c_str());
    return CC_REFRESH;
  }
  self.List(completion.listed);
  return CC_REDISPLAY;
}

}  // namespace Knobshell
