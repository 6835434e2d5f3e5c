#pragma once

// A program's own side of the graceful close that RequestClose (process.h) asks of it: on Linux
// SIGTERM; on Windows WM_CLOSE to the program's top-level window, which the watch opens for that
// purpose on a thread of its own (a program without a window cannot be asked there). Ctrl-C at a
// console (SIGINT) counts as the same request on both systems. The request only raises a flag that
// the program polls; the program ends itself.
//
// One watch at a time in a process.

#include <memory>
#include <string>

namespace Platform {

struct CloseRequestOptions {
  // Windows: the window's class, by which other programs find it, and its title. Linux: unused.
  std::string windowClass;
  std::string windowTitle;
  // The graceful close is dropped (SIGTERM ignored; WM_CLOSE answered and forgotten, the window
  // stays), so that only a forced end stops the program. Ctrl-C still counts.
  bool ignoreClose = false;
};

class CloseRequestWatch {
 public:
  CloseRequestWatch();
  // Windows: closes the window and ends its thread. The signal handlers stay (the flag is the
  // process's).
  ~CloseRequestWatch();
  CloseRequestWatch(const CloseRequestWatch&) = delete;
  CloseRequestWatch& operator=(const CloseRequestWatch&) = delete;

  // Installs the handlers and, on Windows, opens the window; it exists when this returns. False
  // with `error` (what was refused, for the program's message) when the system refused a handler
  // or the window.
  bool Start(const CloseRequestOptions& options, std::string& error);

  // Whether a close was asked for since Start.
  bool Requested() const;

 private:
  struct Window;  // Windows: the window and its thread; Linux: nothing
  std::unique_ptr<Window> window_;
};

}  // namespace Platform
