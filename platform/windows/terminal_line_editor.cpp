#include "platform/terminal_line_editor.h"

#include <io.h>

#include <atomic>
#include <chrono>
#include <iterator>
#include <thread>
#include <utility>

#include "platform/windows/win32.h"

// The console's own line editing: the console reads the line in its line mode, with its cursor
// keys, Home/End, its history of this session's lines (Up/Down, F7, F8) and Ctrl-Z for the end of
// the input. The console hands over only whole lines, so there is no Tab completion here and the
// editor never sees the text before the cursor; and it has no call that fills its history, so the
// history file's earlier lines are not offered at the console.

namespace Platform {

namespace {

// Ctrl-C while a line is read: set by the control handler (a thread the system starts), read and
// cleared by the reading thread.
std::atomic<bool> gInterruptedRead{false};

BOOL WINAPI OnControlWhileReading(DWORD control) {
  if (control != CTRL_C_EVENT) return FALSE;
  gInterruptedRead.store(true);
  return TRUE;  // the console ends the read; the process goes on
}

// The control handler for the length of one read.
class ReadInterruptScope {
 public:
  ReadInterruptScope() {
    gInterruptedRead.store(false);
    installed_ = SetConsoleCtrlHandler(OnControlWhileReading, TRUE) != 0;
  }
  ~ReadInterruptScope() {
    if (installed_) SetConsoleCtrlHandler(OnControlWhileReading, FALSE);
  }
  ReadInterruptScope(const ReadInterruptScope&) = delete;
  ReadInterruptScope& operator=(const ReadInterruptScope&) = delete;

 private:
  bool installed_ = false;
};

// A read that Ctrl-C cut short returns before the control handler, which runs on a thread of its
// own, has noted it; waits a moment for the note, so it cannot be taken for the next read's.
bool AwaitInterruptNote() {
  for (int waited = 0; waited < 200; ++waited) {
    if (gInterruptedRead.exchange(false)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// The console's end-of-input mark: Ctrl-Z at the start of a line.
constexpr wchar_t kEndOfInput = L'\x1a';

}  // namespace

struct TerminalLineEditor::State {
  HANDLE input = nullptr;
  DWORD savedMode = 0;
  const char* prompt = "";
  std::FILE* out = nullptr;
  KeyHandler interrupt;
};

TerminalLineEditor::TerminalLineEditor(std::unique_ptr<State> state) : state_(std::move(state)) {}

TerminalLineEditor::~TerminalLineEditor() { SetConsoleMode(state_->input, state_->savedMode); }

std::unique_ptr<TerminalLineEditor> TerminalLineEditor::Open(const char*, const char* prompt, std::FILE* in,
                                                             std::FILE* out, std::FILE*, int,
                                                             KeyHandler, KeyHandler interrupt) {
  auto state = std::make_unique<State>();
  state->input = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(in)));
  if (state->input == INVALID_HANDLE_VALUE || !GetConsoleMode(state->input, &state->savedMode)) {
    return nullptr;  // not a console
  }
  const DWORD lineMode = ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT | ENABLE_INSERT_MODE |
                         ENABLE_EXTENDED_FLAGS | (state->savedMode & ENABLE_QUICK_EDIT_MODE);
  if (!SetConsoleMode(state->input, lineMode)) return nullptr;
  state->prompt = prompt;
  state->out = out;
  state->interrupt = std::move(interrupt);
  return std::unique_ptr<TerminalLineEditor>(new TerminalLineEditor(std::move(state)));
}

TerminalLineEditor::Got TerminalLineEditor::ReadLine(std::string& line) {
  std::fputs(state_->prompt, state_->out);
  std::fflush(state_->out);
  ReadInterruptScope interruptScope;
  std::wstring text;
  wchar_t buffer[512];
  // A line longer than the buffer comes in several reads; the last one ends with the line feed.
  while (text.empty() || text.back() != L'\n') {
    if (gInterruptedRead.exchange(false)) {
      if (state_->interrupt) state_->interrupt();  // came before the console's read began
      return Got::Nothing;
    }
    DWORD read = 0;
    const BOOL ok = ReadConsoleW(state_->input, buffer, static_cast<DWORD>(std::size(buffer)), &read, nullptr);
    const bool cutShort = (ok && read == 0) || (!ok && GetLastError() == ERROR_OPERATION_ABORTED);
    if (gInterruptedRead.exchange(false) || (cutShort && AwaitInterruptNote())) {
      // The console has dropped what was typed; the handler's answer (drop the line, or leave)
      // is the caller's to act on, and either way no line was read.
      if (state_->interrupt) state_->interrupt();
      return Got::Nothing;
    }
    if (!ok || read == 0) return Got::Nothing;  // the console went away
    text.append(buffer, read);
  }
  if (text.front() == kEndOfInput) return Got::Nothing;
  text.pop_back();
  if (!text.empty() && text.back() == L'\r') text.pop_back();
  line = Win32::Narrow(text);
  line += '\n';
  return Got::Line;
}

std::string TerminalLineEditor::TextBeforeCursor() const { return {}; }

// The console hands over no line before it is whole, and drops it on Ctrl-C.
bool TerminalLineEditor::LineIsEmpty() const { return true; }

void TerminalLineEditor::Insert(const std::string&) {}

void TerminalLineEditor::SetHistory(const std::vector<std::string>&) {}

}  // namespace Platform
