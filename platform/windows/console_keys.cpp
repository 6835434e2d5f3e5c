#include "platform/console_keys.h"

#include <atomic>
#include <mutex>

#include "platform/windows/win32.h"

namespace Platform {
namespace {

// An endless input (a fast writer) must not keep one query reading forever.
constexpr std::size_t kMaxBytesPerQuery = 64 * 1024;
constexpr std::size_t kReadChunk = 4096;
constexpr int kRestoreSlots = 8;

// The console modes to put back, readable from the console's control handler on its own thread.
struct RestoreEntry {
  // Other side: RestoreAll, which loads `handle` with acquire and then reads `mode`; the owner
  // sets `mode` before publishing the handle with release.
  std::atomic<NativeHandle> handle{kNoHandle};
  DWORD mode = 0;
  bool claimed = false;  // guarded by g_restoreMutex
};

RestoreEntry g_restore[kRestoreSlots];
std::mutex g_restoreMutex;

void RestoreAll() {
  for (RestoreEntry& entry : g_restore) {
    const NativeHandle handle = entry.handle.load(std::memory_order_acquire);
    if (IsHandle(handle)) SetConsoleMode(Win32::ToHandle(handle), entry.mode);
  }
}

// Ctrl-C, Ctrl-Break and closing the console end the process by default; the modes go back first.
// Returns FALSE so that the next handler (or the default end) still runs.
BOOL WINAPI RestoreOnControl(DWORD) {
  RestoreAll();
  return FALSE;
}

void InstallRestoreHandler() {
  static std::once_flag once;
  std::call_once(once, [] { SetConsoleCtrlHandler(RestoreOnControl, TRUE); });
}

int ClaimRestoreSlot(NativeHandle handle, DWORD mode) {
  std::lock_guard<std::mutex> lock(g_restoreMutex);
  for (int i = 0; i < kRestoreSlots; ++i) {
    RestoreEntry& entry = g_restore[i];
    if (entry.claimed) continue;
    entry.claimed = true;
    entry.mode = mode;
    entry.handle.store(handle, std::memory_order_release);
    return i;
  }
  return -1;
}

void ReleaseRestoreSlot(int slot) {
  std::lock_guard<std::mutex> lock(g_restoreMutex);
  g_restore[slot].handle.store(kNoHandle, std::memory_order_release);
  g_restore[slot].claimed = false;
}

bool IsConsoleInput(NativeHandle handle) {
  DWORD mode = 0;
  return IsHandle(handle) && GetFileType(Win32::ToHandle(handle)) == FILE_TYPE_CHAR &&
         GetConsoleMode(Win32::ToHandle(handle), &mode) != 0;
}

// Whether the key went down since the last query of it, anywhere in the process.
bool KeyWentDown(int virtualKey) { return (GetAsyncKeyState(virtualKey) & 0x0001) != 0; }

}  // namespace

ConsoleKeys::ConsoleKeys(NativeHandle inputFd) : fd_(inputFd) {
  isTerminal_ = IsConsoleInput(fd_);
  if (isTerminal_) SwitchTerminalModeIfForeground();
}

ConsoleKeys::~ConsoleKeys() {
  if (restoreSlot_ < 0) return;
  SetConsoleMode(Win32::ToHandle(fd_), g_restore[restoreSlot_].mode);
  ReleaseRestoreSlot(restoreSlot_);
}

// A console has no background: its mode is switched at once. Without line input and echo, the
// keys an operator presses for a prompt neither show nor wait for a whole line.
void ConsoleKeys::SwitchTerminalModeIfForeground() {
  if (restoreSlot_ >= 0) return;
  DWORD saved = 0;
  if (!GetConsoleMode(Win32::ToHandle(fd_), &saved)) return;
  const DWORD keys = saved & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT);
  const int slot = ClaimRestoreSlot(fd_, saved);
  if (slot < 0) return;
  InstallRestoreHandler();
  if (!SetConsoleMode(Win32::ToHandle(fd_), keys)) {
    ReleaseRestoreSlot(slot);
    return;
  }
  restoreSlot_ = slot;
}

void ConsoleKeys::ReadPending() {
  if (!IsHandle(fd_)) return;
  const HANDLE input = Win32::ToHandle(fd_);
  if (isTerminal_) {
    // The keyboard itself, as the prompts have always asked it; what was typed is thrown away, as
    // the Linux side consumes it, so it does not reach a later read of the console.
    if (KeyWentDown(VK_RETURN)) enterPending_ = true;
    if (KeyWentDown(VK_ESCAPE)) escapePending_ = true;
    FlushConsoleInputBuffer(input);
    return;
  }
  const DWORD type = GetFileType(input);
  unsigned char buffer[kReadChunk];
  std::size_t total = 0;
  while (total < kMaxBytesPerQuery) {
    DWORD wanted = sizeof buffer;
    if (type == FILE_TYPE_PIPE) {
      // Only what is there: a pipe read would otherwise wait for the writer.
      DWORD available = 0;
      if (!PeekNamedPipe(input, nullptr, 0, nullptr, &available, nullptr)) {
        if (GetLastError() == ERROR_BROKEN_PIPE) ended_ = true;  // every writer has gone
        return;
      }
      if (available == 0) return;
      wanted = available < wanted ? available : wanted;
    } else if (type != FILE_TYPE_DISK && type != FILE_TYPE_CHAR) {
      return;  // nothing that can be read without waiting
    }
    DWORD n = 0;
    if (!ReadFile(input, buffer, wanted, &n, nullptr)) {
      if (GetLastError() == ERROR_BROKEN_PIPE || GetLastError() == ERROR_HANDLE_EOF) ended_ = true;
      return;
    }
    if (n == 0) {
      ended_ = true;  // a file read to its end, or the NUL device
      return;
    }
    Scan(buffer, n);
    total += n;
  }
}

RememberedTerminalModes::RememberedTerminalModes(NativeHandle fd) {
  DWORD saved = 0;
  if (!IsConsoleInput(fd) || !GetConsoleMode(Win32::ToHandle(fd), &saved)) return;
  slot_ = ClaimRestoreSlot(fd, saved);
  if (slot_ >= 0) InstallRestoreHandler();
}

RememberedTerminalModes::~RememberedTerminalModes() {
  if (slot_ >= 0) ReleaseRestoreSlot(slot_);
}

void RestoreTerminalModes() { RestoreAll(); }

ConsoleKeys& StandardInputKeys() {
  // Destroyed at exit, which puts the console back.
  static ConsoleKeys keys(Win32::FromHandle(GetStdHandle(STD_INPUT_HANDLE)));
  return keys;
}

}  // namespace Platform
