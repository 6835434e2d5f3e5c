#include "certifier/console/output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <array>
#include <iostream>
#include <mutex>
#include <string_view>

#include "certifier/console/termination_signals.h"
#include "libvlm/include/VLM_CAPI.h"
#include "platform/safe_text.h"
#include "platform/system_error.h"

namespace TrcValidator {

std::atomic<bool> verbose{false};
std::atomic<bool> logging{false};

namespace {

// Lines come from the main thread, the event thread and the IPC threads. The console streams are
// safe to share but not line by line, and a file stream is not safe at all: each line goes out
// whole, with one write per stream, under this lock.
std::mutex g_logMutex;

// Set once by KeepOnlyThisThreadsLines (the signal watcher), read by WriteLine on every thread.
std::atomic<bool> g_othersSilenced{false};
thread_local bool t_keepsLines = false;  // the thread that silenced the others

bool Silenced() { return g_othersSilenced.load(std::memory_order_acquire) && !t_keepsLines; }

// Written only by AddLineListener (the entry, before other threads print): the slot first, then the
// count with release; WriteLine reads the count with acquire and only the slots below it.
std::array<std::atomic<LineListener*>, kMostLineListeners> g_listeners{};
std::atomic<size_t> g_listenerCount{0};

std::ofstream& LogFile() {
  static std::ofstream file;
  return file;
}

}  // namespace

void OpenLogFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_logMutex);
  LogFile().open(path, std::ios::out | std::ios::trunc);
}

bool LogFileIsOpen() {
  std::lock_guard<std::mutex> lock(g_logMutex);
  return LogFile().is_open();
}

void CloseLogFile() {
  std::lock_guard<std::mutex> lock(g_logMutex);
  if (LogFile().is_open()) LogFile().close();
}

bool AddLineListener(LineListener& listener) {
  const size_t count = g_listenerCount.load(std::memory_order_relaxed);
  if (count == g_listeners.size()) return false;
  g_listeners[count].store(&listener, std::memory_order_relaxed);
  g_listenerCount.store(count + 1, std::memory_order_release);
  return true;
}

void KeepOnlyThisThreadsLines() {
  t_keepsLines = true;
  std::lock_guard<std::mutex> lock(g_logMutex);  // a line being written goes out whole first
  g_othersSilenced.store(true, std::memory_order_release);
}

void WriteLine(Console console, const std::string& text) {
  if (Silenced()) return;
  // The listeners in order before the line, and in reverse order after it, so one that holds a
  // lock across the line (the status line) holds it around the others' work too.
  const size_t listeners = g_listenerCount.load(std::memory_order_acquire);
  for (size_t i = 0; i < listeners; ++i) g_listeners[i].load(std::memory_order_relaxed)->BeforeLine();
  for (size_t i = 0; i < listeners; ++i) g_listeners[i].load(std::memory_order_relaxed)->OnLine(console, text);
  struct AfterLine {
    size_t count;
    ~AfterLine() {
      for (size_t i = count; i > 0; --i) g_listeners[i - 1].load(std::memory_order_relaxed)->AfterLine();
    }
  } const afterLine{listeners};
  std::ostream& stream = console == Console::Err ? std::cerr : std::cout;
  const std::string line = text + "\n";
  std::lock_guard<std::mutex> lock(g_logMutex);
  if (Silenced()) return;  // silenced while this line waited for the lock
  const bool wasWritable = stream.good();
  errno = 0;
  stream.write(line.data(), static_cast<std::streamsize>(line.size()));
  stream.flush();
  // Nobody reads this stream any more: end the run cleanly rather than print into the void. The
  // stream stays failed, so later lines cost nothing; the log file still gets them.
  if (wasWritable && !stream && errno == EPIPE) EndRunOnClosedOutput();
  if (logging.load(std::memory_order_relaxed)) {
    LogFile().write(line.data(), static_cast<std::streamsize>(line.size()));
    LogFile().flush();
  }
}

void AppendRuntimeErrorInfo(std::string& message) {
  vlmErrorInfo info{};
  vlm_GetLastErrorInfo(&info);
  message += "VLM Error Code: ";
  message += std::to_string(info.Result);
  message += "\n";
  message += "Error String: ";
  message += Platform::TerminalSafeText(std::string_view(info.ErrorString, strnlen(info.ErrorString, sizeof info.ErrorString)));
}

void AppendSystemErrorInfo(std::string& message) {
  const unsigned code = Platform::LastSystemError();
  message += "System Error Code: ";
  message += std::to_string(code);
  message += "\n";
  message += Platform::SystemErrorText(code);
}

void ReportRuntimeError(const std::string& headline) {
  std::string message = headline + "\n";
  AppendRuntimeErrorInfo(message);
  WriteLine(Console::Err, message);
}

void ReportSystemError(const std::string& headline, int error) {
  std::string message = headline + "\n";
  errno = error;
  AppendSystemErrorInfo(message);
  WriteLine(Console::Err, message);
}

std::string FormatFixed(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%f", value);
  return text;
}

}  // namespace TrcValidator
