#include "platform/close_request_watch.h"

#include <atomic>
#include <csignal>
#include <future>
#include <thread>

#include "platform/system_error.h"
#include "platform/windows/win32.h"

namespace Platform {
namespace {

// Written by the window's thread (WM_CLOSE) and by the C runtime's Ctrl-C thread (SIGINT); read by
// the program's loop. Nothing else travels with the flag, so its own ordering is enough.
std::atomic<bool> g_closeRequested{false};

extern "C" void OnInterrupt(int) { g_closeRequested.store(true); }

// Posted by the owner to end the window's thread.
constexpr UINT kStopMessage = WM_APP + 1;
// The window's user data: whether a close is dropped.
constexpr LONG_PTR kDropsClose = 1;

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      // The program ends itself (and destroys the window with the watch), as after SIGTERM.
      if (GetWindowLongPtrW(window, GWLP_USERDATA) != kDropsClose) g_closeRequested.store(true);
      return 0;
    case kStopMessage:
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

struct CloseRequestWatch::Window {
  std::thread thread;
  // Written by the thread before it reports through its promise, read by the owner after.
  HWND handle = nullptr;

  // The thread: opens the window, reports (0 or the system's code), then serves its messages
  // until kStopMessage.
  void Run(std::wstring className, std::wstring title, bool dropsClose, std::promise<DWORD> opened) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = WindowProcedure;
    windowClass.hInstance = instance;
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = className.c_str();
    if (RegisterClassExW(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
      opened.set_value(GetLastError());
      return;
    }
    const HWND window = CreateWindowExW(0, className.c_str(), title.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                        CW_USEDEFAULT, 320, 240, nullptr, nullptr, instance, nullptr);
    if (window == nullptr) {
      opened.set_value(GetLastError());
      UnregisterClassW(className.c_str(), instance);
      return;
    }
    // Before the first message is served: a WM_CLOSE can only be posted once the window exists,
    // and posted messages wait for the loop below.
    SetWindowLongPtrW(window, GWLP_USERDATA, dropsClose ? kDropsClose : 0);
    handle = window;
    opened.set_value(0);
    // Never shown: a hidden top-level window is listed and closed like any other, and one that
    // was shown costs Wine without a window manager (Xvfb) two seconds when it goes.
    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    UnregisterClassW(className.c_str(), instance);
  }
};

CloseRequestWatch::CloseRequestWatch() = default;

CloseRequestWatch::~CloseRequestWatch() {
  if (!window_ || !window_->thread.joinable()) return;
  if (window_->handle != nullptr) PostMessageW(window_->handle, kStopMessage, 0, 0);
  window_->thread.join();
}

bool CloseRequestWatch::Start(const CloseRequestOptions& options, std::string& error) {
  if (std::signal(SIGINT, OnInterrupt) == SIG_ERR) {
    error = "cannot install the SIGINT handler";
    return false;
  }
  auto window = std::make_unique<Window>();
  std::promise<DWORD> opened;
  std::future<DWORD> result = opened.get_future();
  window->thread = std::thread(&Window::Run, window.get(), Win32::Widen(options.windowClass),
                               Win32::Widen(options.windowTitle), options.ignoreClose, std::move(opened));
  if (const DWORD code = result.get(); code != 0) {
    window->thread.join();
    // Under Wine, for one: a desktop without a display driver.
    error = "cannot open the window that is asked to close: " + SystemErrorText(code);
    while (!error.empty() && (error.back() == '\n' || error.back() == '\r')) error.pop_back();
    return false;
  }
  window_ = std::move(window);
  return true;
}

bool CloseRequestWatch::Requested() const { return g_closeRequested.load(); }

}  // namespace Platform
