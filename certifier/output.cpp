#include "certifier/output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string_view>

#include "certifier/progress_line.h"
#include "certifier/run_record.h"
#include "certifier/termination_signals.h"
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

void KeepOnlyThisThreadsLines() {
  t_keepsLines = true;
  std::lock_guard<std::mutex> lock(g_logMutex);  // a line being written goes out whole first
  g_othersSilenced.store(true, std::memory_order_release);
}

void WriteLine(Console console, const std::string& text) {
  if (Silenced()) return;
  // For the CI reports: the status line off the screen while the line goes out, and the line kept
  // for the report. Both do nothing unless their option or a terminal asked for them.
  const LineGuard progressCleared;
  RecordLine(console, text);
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
