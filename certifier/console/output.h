#pragma once

// Certifier's console and log output. Every line about the run goes through WriteLine: to one of
// the two console streams and, with logging on, the same line to the log file. Whoever else wants
// the lines (the CI reports: the run record keeps them, the status line steps aside for them)
// listens through a LineListener; the output knows none of them.

#include <atomic>
#include <cstddef>
#include <fstream>
#include <string>

namespace TrcValidator {

enum class Console { Out, Err };

// Set by the entry from the command line, never cleared. Atomic because the IPC threads of the
// home-framework link may already read them while the entry sets them; each is read whole.
extern std::atomic<bool> verbose;
extern std::atomic<bool> logging;

// The log file: opened by the entry (truncating an earlier file), closed by Shutdown. The entry
// checks LogFileIsOpen at once: a log file that cannot be opened ends the run with status 1 before
// any line is lost.
void OpenLogFile(const std::string& path);
bool LogFileIsOpen();
void CloseLogFile();

// Told about every line WriteLine writes, on the thread that writes it: BeforeLine, then
// OnLine with the text, then the line goes out, then AfterLine. Lines come from several threads at
// once, so a listener guards its own state; BeforeLine/AfterLine pair up on one thread and may hold
// a lock between them (the status line keeps itself off the screen while the line goes out).
class LineListener {
 public:
  virtual void BeforeLine() {}
  virtual void OnLine(Console console, const std::string& text) = 0;
  virtual void AfterLine() {}

 protected:
  ~LineListener() = default;
};

// Adds a listener for the rest of the process (it must outlive every WriteLine). Registration is
// the entry's (through CiRun), on the main thread, before the run's other threads print; WriteLine
// on any thread reads the list without a lock, and a line written on another thread while a
// listener is being added reaches it or not, never half of it. At most kMostLineListeners; false
// when full. The callers of the listeners are WriteLine's callers: the main thread, the event
// thread and the IPC threads.
inline constexpr size_t kMostLineListeners = 4;
bool AddLineListener(LineListener& listener);

// Writes `text` and an end of line (flushed) to the console stream and, when logging is on, to the
// log file. The text is written unchanged: a text that ends in "\n" is followed by an empty line.
void WriteLine(Console console, const std::string& text);

// The run is ending on a signal, on the calling thread: from now on WriteLine drops the lines of
// every other thread, so what the main thread goes on to do (a verdict for the application being
// quit, the next test) is neither printed nor recorded.
void KeepOnlyThisThreadsLines();

// Appends "VLM Error Code: <code>\n" and "Error String: <text>" with the runtime's last error. The
// text ends at its first NUL and never runs past the 512 bytes of the record.
void AppendRuntimeErrorInfo(std::string& message);

// Appends "System Error Code: <code>\n" and the system's text for the calling thread's last error
// (errno), which ends in "\r\n".
void AppendSystemErrorInfo(std::string& message);

// The error reports of the run, on standard error: `headline` on a line of its own, then the
// runtime's last error (ReportRuntimeError) or the system's text for `error`, an errno value
// (ReportSystemError), as Append*ErrorInfo writes them.
void ReportRuntimeError(const std::string& headline);
// A number as printf's "%f" writes it (six decimals), the form the run's measurements are printed in.
std::string FormatFixed(double value);
void ReportSystemError(const std::string& headline, int error);

}  // namespace TrcValidator
