/*
 * Wraps libedit's line editor and history list. Open builds both and stores the State's address as
 * the editor's client data. The prompt, Tab and Ctrl-C callbacks, which libedit calls as plain
 * functions, find their handlers through that address. ReadLine, the cursor queries and Insert all
 * act on that one editor, and SetHistory replaces its history list.
 */
#include "platform/terminal_line_editor.h"

#include <histedit.h>

#include <cerrno>
#include <utility>

namespace Platform {

// Heap-allocated, so the address given to the editor stays fixed when the owning pointers move.
struct TerminalLineEditor::State {
  struct EditLineCloser {
    void operator()(EditLine* editor) const { el_end(editor); }  // the terminal's settings back
  };
  struct HistoryCloser {
    void operator()(History* entries) const { history_end(entries); }
  };
  const char* prompt = "";
  KeyHandler tab;
  KeyHandler interrupt;
  std::unique_ptr<History, HistoryCloser> history;
  std::unique_ptr<EditLine, EditLineCloser> editor;
};

namespace {

// Valid only after Open has set EL_CLIENTDATA, which happens before any callback can run.
TerminalLineEditor::State& StateOf(EditLine* editor) {
  void* state = nullptr;
  el_get(editor, EL_CLIENTDATA, &state);
  return *static_cast<TerminalLineEditor::State*>(state);
}

char* Prompt(EditLine* editor) { return const_cast<char*>(StateOf(editor).prompt); }

// Any value outside the listed cases falls back to a plain refresh.
unsigned char Code(TerminalLineEditor::After after) {
  switch (after) {
    case TerminalLineEditor::After::Refresh:
      return CC_REFRESH;
    case TerminalLineEditor::After::RefreshBeep:
      return CC_REFRESH_BEEP;
    case TerminalLineEditor::After::Redisplay:
      return CC_REDISPLAY;
    case TerminalLineEditor::After::Newline:
      return CC_NEWLINE;
    case TerminalLineEditor::After::EndOfInput:
      return CC_EOF;
  }
  return CC_REFRESH;
}

unsigned char OnTab(EditLine* editor, int) { return Code(StateOf(editor).tab()); }
unsigned char OnInterrupt(EditLine* editor, int) { return Code(StateOf(editor).interrupt()); }

}  // namespace

TerminalLineEditor::TerminalLineEditor(std::unique_ptr<State> state) : state_(std::move(state)) {}

// The editor goes first because it was given the history list through EL_HIST.
TerminalLineEditor::~TerminalLineEditor() {
  state_->editor.reset();
  state_->history.reset();
}

std::unique_ptr<TerminalLineEditor> TerminalLineEditor::Open(const char* program, const char* prompt,
                                                             std::FILE* in, std::FILE* out,
                                                             std::FILE* err, int historySize,
                                                             KeyHandler tab, KeyHandler interrupt) {
  auto state = std::make_unique<State>();
  state->prompt = prompt;
  state->tab = std::move(tab);
  state->interrupt = std::move(interrupt);
  state->history.reset(history_init());
  state->editor.reset(el_init(program, in, out, err));
  // If either creation failed, the deleters free whichever one was created.
  if (!state->history || !state->editor) {
    return nullptr;
  }
  EditLine* editor = state->editor.get();
  HistEvent event{};
  ::history(state->history.get(), &event, H_SETSIZE, historySize);
  // Set before the prompt and key functions are installed, since they read it.
  el_set(editor, EL_CLIENTDATA, state.get());
  el_set(editor, EL_EDITOR, "emacs");
  el_set(editor, EL_PROMPT, &Prompt);
  el_set(editor, EL_HIST, ::history, state->history.get());
  // Ctrl-C reaches the editor as a key while a line is edited, so it can drop just that line;
  // while no line is read the terminal's own settings, signal included, are back.
  el_set(editor, EL_SETTY, "-d", "-isig", nullptr);
  el_set(editor, EL_ADDFN, "complete", "Complete the word before the cursor", &OnTab);
  el_set(editor, EL_ADDFN, "interrupt", "Drop the line, or leave on an empty one", &OnInterrupt);
  el_set(editor, EL_BIND, "^I", "complete", nullptr);
  el_set(editor, EL_BIND, "^C", "interrupt", nullptr);
  el_set(editor, EL_BIND, "^R", "em-inc-search-prev", nullptr);
  el_set(editor, EL_BIND, "^U", "em-kill-line", nullptr);
  el_set(editor, EL_BIND, "^W", "ed-delete-prev-word", nullptr);
  // Terminals send different escape sequences for Home and End, so each known form is bound.
  for (const char* home : {"\033[H", "\033OH", "\033[1~", "\033[7~"}) {
    el_set(editor, EL_BIND, home, "ed-move-to-beg", nullptr);
  }
  for (const char* end : {"\033[F", "\033OF", "\033[4~", "\033[8~"}) {
    el_set(editor, EL_BIND, end, "ed-move-to-end", nullptr);
  }
  el_set(editor, EL_BIND, "\033[3~", "ed-delete-next-char", nullptr);
  return std::unique_ptr<TerminalLineEditor>(new TerminalLineEditor(std::move(state)));
}

// el_gets returns null at end of input or on error; a negative count with EINTR means a signal cut
// the read short. On success the text is copied exactly as el_gets returned it.
TerminalLineEditor::Got TerminalLineEditor::ReadLine(std::string& line) {
  int count = 0;
  const char* text = el_gets(state_->editor.get(), &count);
  if (text == nullptr) {
    return count < 0 && errno == EINTR ? Got::Interrupted : Got::Nothing;
  }
  line = text;
  return Got::Line;
}

std::string TerminalLineEditor::TextBeforeCursor() const {
  const LineInfo* info = el_line(state_->editor.get());
  // The cursor points into the buffer, so the span from its start to the cursor is the text before
  // it.
  return std::string(info->buffer, info->cursor);
}

bool TerminalLineEditor::LineIsEmpty() const {
  const LineInfo* info = el_line(state_->editor.get());
  // The line is empty when its end pointer still equals its start.
  return info->lastchar == info->buffer;
}

void TerminalLineEditor::Insert(const std::string& text) {
  el_insertstr(state_->editor.get(), text.c_str());
}

// Clears the list, then enters the lines in order, so the last one becomes the most recent entry,
// subject to the size set in Open.
void TerminalLineEditor::SetHistory(const std::vector<std::string>& lines) {
  HistEvent event{};
  ::history(state_->history.get(), &event, H_CLEAR);
  for (const std::string& line : lines) {
    ::history(state_->history.get(), &event, H_ENTER, line.c_str());
  }
}

}  // namespace Platform
