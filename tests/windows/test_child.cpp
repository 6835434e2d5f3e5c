// A program for the process suite. VLM_TEST_CHILD says what it does:
//   exit:N   ends at once with exit code N
//   wait     waits until it is ended from outside
//   window   opens a top-level window and ends with code 3 when the window is asked to close
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr int kClosedByWindow = 3;

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) {
    DestroyWindow(window);
    return 0;
  }
  if (message == WM_DESTROY) {
    PostQuitMessage(kClosedByWindow);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

int RunWindow() {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = WindowProcedure;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"VlmTestChild";
  if (RegisterClassW(&windowClass) == 0) return 10;
  const HWND window = CreateWindowExW(0, L"VlmTestChild", L"test child", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                                      nullptr, windowClass.hInstance, nullptr);
  if (window == nullptr) return 11;
  MSG message{};
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}

}  // namespace

int main() {
  const char* mode = std::getenv("VLM_TEST_CHILD");
  if (mode == nullptr) return 100;
  if (std::strncmp(mode, "exit:", 5) == 0) return std::atoi(mode + 5);
  if (std::strcmp(mode, "wait") == 0) {
    Sleep(INFINITE);
    return 0;
  }
  if (std::strcmp(mode, "window") == 0) return RunWindow();
  return 101;
}
