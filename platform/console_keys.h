#pragma once

#include <cstddef>

#include "platform/native_handle.h"

namespace Platform {

// The Enter and Escape keys of the console, as the operator prompts ask for them: each query reads
// what has arrived on the input without waiting, and reports whether the key was pressed since the
// previous query of that key. A CR or LF byte is Enter. An ESC byte is Escape only when it is the
// last byte of what one read brought: a key that sends a sequence (arrows: "\x1b[A") delivers its
// bytes together, so an ESC with more bytes behind it is the start of a sequence, which is skipped
// whole. Bytes are read only by queries, so Escape followed by another key before the next query
// comes in one read and counts as that other key alone.
//
// When the input is a terminal it is switched to non-canonical, no-echo input (signal keys still
// work) until the object is destroyed, and also put back on SIGINT, SIGTERM, SIGHUP and SIGQUIT and
// on the fatal signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT), which then end the process as
// they would have. A program that ends some other way (_Exit, its own signal handling) calls
// RestoreTerminalModes. A pipe or file is read the same way, untouched;
// its end presses nothing. While the process runs in the background of its terminal, the terminal
// is neither switched nor read (that would stop the process), and nothing is pressed.
//
// On Windows a console input is read through the keyboard's state (GetAsyncKeyState for Enter
// and Escape), with line input and echo off while the object lives; a pipe or file is read as above.
//
// One thread at a time.
class ConsoleKeys {
 public:
  // Reads from `inputFd`, which stays open and owned by the caller for the object's life.
  explicit ConsoleKeys(NativeHandle inputFd);
  ~ConsoleKeys();
  ConsoleKeys(const ConsoleKeys&) = delete;
  ConsoleKeys& operator=(const ConsoleKeys&) = delete;

  // Reads what is waiting, then reports and forgets a press of the key since its last query. A
  // pending press of the other key stays pending.
  bool EnterPressed();
  bool EscapePressed();
  // Reads what is waiting (keeping any press pending), then reports whether the input has reached
  // its end: a pipe whose writers are gone or a file read to its end. Nothing more can be pressed
  // then, but the presses read before the end still count.
  bool InputEnded();

  // The input is a terminal whose mode this object changed (and will put back).
  bool TerminalModeChanged() const { return restoreSlot_ >= 0; }

 private:
  void SwitchTerminalModeIfForeground();
  void ReadPending();
  void Scan(const unsigned char* bytes, std::size_t count);

  NativeHandle fd_;
  bool isTerminal_ = false;
  int restoreSlot_ = -1;  // index of the saved terminal mode in the process's restore table
  bool enterPending_ = false;
  bool escapePending_ = false;
  bool ended_ = false;
};

// The keys of the process's standard input, switched over at the first call and put back at exit.
ConsoleKeys& StandardInputKeys();

// For a program that switches a terminal's mode itself (a line editor): remembers the mode `fd`'s
// terminal has when the object is made, so RestoreTerminalModes and the signals named for
// ConsoleKeys put it back while the object lives. The owner keeps `fd` open for the object's life
// and puts the mode back itself on the ordinary ways out.
class RememberedTerminalModes {
 public:
  explicit RememberedTerminalModes(NativeHandle fd);
  ~RememberedTerminalModes();
  RememberedTerminalModes(const RememberedTerminalModes&) = delete;
  RememberedTerminalModes& operator=(const RememberedTerminalModes&) = delete;

  // False when `fd` is no terminal or the restore table is full.
  bool Remembered() const { return slot_ >= 0; }

 private:
  int slot_ = -1;
};

// Puts every terminal a ConsoleKeys has switched, or a RememberedTerminalModes holds, back into the mode it had before; the objects
// stay as they are. Async-signal-safe and callable from any thread: the one call for every way out
// that skips the destructors (an immediate exit, a signal handler).
void RestoreTerminalModes();

}  // namespace Platform
