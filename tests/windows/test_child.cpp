// A program for the process suite. VLM_TEST_CHILD says what it does:
//   exit:N   ends at once with exit code N
//   wait     waits until it is ended from outside
//   window   opens a top-level window and ends with code 3 when the window is asked to close
//   churn    keeps a window that ignores being asked to close, while another thread opens and
//            destroys top-level windows without pause, until it is ended from outside
//   sentinel:FOLDER
//            as window, and reports to FOLDER (a Windows path): the file "pid" with its process id
//            once its window exists, the file "closed" when the window is asked to close
//   orphan:FOLDER
//            starts itself in wait mode, reports that child's process id to FOLDER's file "pid" and
//            ends, leaving the child with the id of a parent that is gone
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kClosedByWindow = 3;

// Where a sentinel reports; empty for the other modes.
std::string g_reportFolder;

// Writes `text` to the report folder's file `name` whole: a reader never sees it half written.
void Report(const char* name, const std::string& text) {
  if (g_reportFolder.empty()) return;
  const std::string path = g_reportFolder + "\\" + name;
  const std::string partial = path + ".partial";
  std::FILE* file = std::fopen(partial.c_str(), "wb");
  if (file == nullptr) return;
  std::fputs(text.c_str(), file);
  std::fclose(file);
  MoveFileExA(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) {
    Report("closed", "closed\n");
    DestroyWindow(window);
    return 0;
  }
  if (message == WM_DESTROY) {
    PostQuitMessage(kClosedByWindow);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// Registers the window class `className` with `procedure` and opens a top-level window of it: 0, or
// the child's exit code for what failed (10: the class, 11: the window).
int OpenWindow(WNDPROC procedure, const wchar_t* className, const wchar_t* title) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = className;
  if (RegisterClassW(&windowClass) == 0) return 10;
  const HWND window = CreateWindowExW(0, className, title, WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                      windowClass.hInstance, nullptr);
  return window == nullptr ? 11 : 0;
}

int RunWindow() {
  if (const int failure = OpenWindow(WindowProcedure, L"VlmTestChild", L"test child"); failure != 0) return failure;
  Report("pid", std::to_string(GetCurrentProcessId()) + "\n");
  MSG message{};
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}

LRESULT CALLBACK StayingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) return 0;  // asked, and stays
  return DefWindowProcW(window, message, wParam, lParam);
}

DWORD WINAPI ChurnWindows(LPVOID) {
  for (;;) {
    const HWND passing = CreateWindowExW(0, L"VlmTestChildStaying", L"passing", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                                         nullptr, GetModuleHandleW(nullptr), nullptr);
    if (passing != nullptr) DestroyWindow(passing);
  }
}

int RunChurn() {
  if (const int failure = OpenWindow(StayingProcedure, L"VlmTestChildStaying", L"staying"); failure != 0) return failure;
  if (CreateThread(nullptr, 0, ChurnWindows, nullptr, 0, nullptr) == nullptr) return 12;
  MSG message{};
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  return 0;
}

int StartOrphan() {
  char program[MAX_PATH] = {};
  if (GetModuleFileNameA(nullptr, program, MAX_PATH) == 0) return 20;
  SetEnvironmentVariableA("VLM_TEST_CHILD", "wait");
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION created{};
  if (!CreateProcessA(program, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &created)) return 21;
  CloseHandle(created.hThread);
  CloseHandle(created.hProcess);
  Report("pid", std::to_string(created.dwProcessId) + "\n");
  return 0;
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
  if (std::strcmp(mode, "churn") == 0) return RunChurn();
  if (std::strncmp(mode, "orphan:", 7) == 0) {
    g_reportFolder = mode + 7;
    return StartOrphan();
  }
  if (std::strncmp(mode, "sentinel:", 9) == 0) {
    g_reportFolder = mode + 9;
    return RunWindow();
  }
  return 101;
}
