/*
 * Runs a program as a child of the test with chosen streams, environment and working folder, and
 * collects what it writes. Start builds the child's ends with OpenStreams, forks and execs. After
 * that, Collect is the one loop that polls the output descriptors, appends to out_ and err_ and
 * feeds pendingInput_. WaitForOutput, WaitForExit and RunProcess call it until their condition or
 * deadline. pid_ stays positive until the child is reaped, and each descriptor is -1 once closed;
 * this is how Start refuses a second child and how Collect knows an output has ended.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>

extern char** environ;

namespace TestSupport {
namespace {

// Sets `fd` to -1 after closing, so repeated calls and the destructor's CloseAll close each
// descriptor once.
void CloseFd(int& fd) {
  if (fd >= 0) {
    close(fd);
    fd = -1;
  }
}

// This process's environment with `changes` applied, as "NAME=value" entries for execve.
std::vector<std::string> MergedEnvironment(const EnvironmentChanges& changes) {
  // A map keyed by name, so each name appears once, a later duplicate in environ wins, and the
  // result comes out sorted by name.
  std::map<std::string, std::string> merged;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const char* equals = std::strchr(*entry, '=');
    // Entries without '=' are dropped rather than passed on.
    if (equals == nullptr) continue;
    merged[std::string(*entry, static_cast<size_t>(equals - *entry))] = equals + 1;
  }
  for (const auto& [name, value] : changes) {
    // A value sets or replaces the variable; nullopt removes it, and removing an absent name does
    // nothing.
    if (value) {
      merged[name] = *value;
    } else {
      merged.erase(name);
    }
  }
  std::vector<std::string> result;
  for (const auto& [name, value] : merged) result.push_back(name + "=" + value);
  return result;
}

// A pseudo-terminal pair. Without echo, what the test types does not come back on the master side
// and fill it up.
bool OpenTerminal(int& master, int& slave, bool echo, const ChildOptions& options) {
  // Both ends are close-on-exec. The child keeps the slave only through the standard streams dup2
  // gives it, because dup2's copies do not carry the flag.
  master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
  const char* name = ptsname(master);
  slave = name == nullptr ? -1 : open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) return false;
  // Rows and columns both 0 leave the size unset. Otherwise both are set, so asking only for rows
  // sets the columns to 0.
  if (options.terminalRows != 0 || options.terminalColumns != 0) {
    winsize size{};
    size.ws_row = options.terminalRows;
    size.ws_col = options.terminalColumns;
    if (ioctl(slave, TIOCSWINSZ, &size) != 0) return false;
  }
  if (echo) return true;
  termios settings{};
  if (tcgetattr(slave, &settings) != 0) return false;
  // Only ECHO is cleared. Canonical line input stays, so the child still reads whole lines and the
  // end-of-file character still works.
  settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  return tcsetattr(slave, TCSANOW, &settings) == 0;
}

// One number per wait status: the exit code for a normal exit, else 128 plus the signal. For
// example, SIGKILL (9) gives 137.
int StatusOf(int waitStatus) { return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus); }

}  // namespace

// Kill comes before CloseAll because Kill's WaitForExit still reads through the output descriptors
// to drain what the child wrote.
ChildProcess::~ChildProcess() {
  Kill();
  CloseAll();
}

bool ChildProcess::OpenStreams(const ChildOptions& options, int& childIn, int& childOut, int& childErr) {
  // Makes one close-on-exec pipe. `childReads` picks the child's end: the read end for its input,
  // the write end for its outputs.
  auto openPipe = [](int& parentEnd, int& childEnd, bool childReads) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return false;
    parentEnd = childReads ? ends[1] : ends[0];
    childEnd = childReads ? ends[0] : ends[1];
    return true;
  };
  switch (options.streams) {
    case Streams::Pipes:
      return openPipe(outFd_, childOut, false) && openPipe(errFd_, childErr, false) &&
             openPipe(inFd_, childIn, true);
    case Streams::TerminalInput:
      return openPipe(outFd_, childOut, false) && openPipe(errFd_, childErr, false) &&
             OpenTerminal(inFd_, childIn, false, options);
    case Streams::Console:
    case Streams::Terminal: {
      const bool console = options.streams == Streams::Console;
      if (!OpenTerminal(inFd_, childIn, !console, options)) return false;
      // The master side carries what the program prints; with Console, errors keep a pipe.
      outFd_ = fcntl(inFd_, F_DUPFD_CLOEXEC, 0);
      // childOut reuses the slave descriptor itself rather than a copy. Start sees the equal value
      // and closes it only once.
      childOut = childIn;
      if (console) return outFd_ >= 0 && openPipe(errFd_, childErr, false);
      // With Terminal, error goes to the terminal too and errFd_ stays -1, so Collect polls only
      // the master side.
      childErr = childIn;
      return outFd_ >= 0;
    }
  }
  // Reached only for a value outside the four listed Streams, which then fails the start.
  return false;
}

bool ChildProcess::Start(const std::string& program, const std::vector<std::string>& arguments,
                         const ChildOptions& options) {
  // A reaped child still blocks a new start while any parent descriptor is open. A terminal's
  // master side stays open until CloseAll.
  if (pid_ > 0 || inFd_ >= 0 || outFd_ >= 0 || errFd_ >= 0) return false;  // one child per object
  streams_ = options.streams;
  // The child's ends of its three streams; a terminal's slave side may stand for several.
  int childIn = -1, childOut = -1, childErr = -1;
  const bool ready = OpenStreams(options, childIn, childOut, childErr);
  // Records the modes after OpenStreams has set them (echo already off except with Terminal) and
  // before the child can change them. TerminalModesAtStart returns these.
  if (ready && options.streams != Streams::Pipes) tcgetattr(childIn, &startModes_);

  // The environment and argument arrays are built before fork, so the child allocates nothing
  // before execve.
  std::vector<std::string> env = MergedEnvironment(options.environment);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  // envp points into `env`, which must outlive execve; both live until Start returns.
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);

  const bool ownTerminal = options.streams == Streams::Console || options.streams == Streams::Terminal;
  // A failed OpenStreams skips fork and takes the same cleanup path as a failed fork, with pid_ at
  // -1.
  pid_ = ready ? fork() : -1;
  if (pid_ == 0) {
    if (ownTerminal) {
      setsid();  // the terminal becomes the program's own, as a console is
      // After setsid the child has no controlling terminal, so TIOCSCTTY can make the slave its
      // own. It then gets the terminal's signals, as a console program does.
      ioctl(childIn, TIOCSCTTY, 0);
    }
    // dup2's copies drop close-on-exec, so only 0, 1 and 2 survive execve and the original
    // descriptors close with it.
    dup2(childIn, 0);
    dup2(childOut, 1);
    dup2(childErr, 2);
    // Ignored signals stay ignored across execve, and this process ignores SIGPIPE after its first
    // successful Start.
    signal(SIGPIPE, SIG_DFL);  // as a shell starts it, whatever the test ignores
    if (options.killedWithTest) prctl(PR_SET_PDEATHSIG, SIGKILL);
    // 126 and 127 come from _exit in the child, so a bad folder or program shows as the child's
    // exit status, not as a Start failure.
    if (!options.workingFolder.empty() && chdir(options.workingFolder.c_str()) != 0) _exit(126);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  for (int* fd : {&childOut, &childErr}) {
    if (*fd == childIn) *fd = -1;  // the terminal's slave side, closed once below
  }
  // The parent keeps only its own ends. Closing the child's ends lets a pipe reach end of file
  // once the child closes it.
  CloseFd(childIn);
  CloseFd(childOut);
  CloseFd(childErr);
  // After a failed fork or stream setup, CloseAll undoes whatever OpenStreams opened, so a later
  // Start can try again.
  if (pid_ < 0) {
    CloseAll();
    return false;
  }
  signal(SIGPIPE, SIG_IGN);  // a child that stops reading must not end the test
  return true;
}

// Reads through the master side, which reports the modes the child set on the slave.
bool ChildProcess::TerminalModes(termios& modes) const {
  return streams_ != Streams::Pipes && inFd_ >= 0 && tcgetattr(inFd_, &modes) == 0;
}

bool ChildProcess::Write(const std::string& text) {
  size_t written = 0;
  while (inFd_ >= 0 && written < text.size()) {
    const ssize_t result = write(inFd_, text.data() + written, text.size() - written);
    // A short write loops for the rest; a failed or zero-length write returns false at once.
    // Nothing is collected while this waits on a full pipe.
    if (result <= 0) return false;
    written += static_cast<size_t>(result);
  }
  return written == text.size();
}

void ChildProcess::EndInput() {
  if (streams_ != Streams::Pipes) {
    Write("\x04");  // the terminal's end-of-file character at the start of a line
  } else {
    // Closing the pipe gives the child end of file once it has read what was already written.
    CloseFd(inFd_);
  }
}

void ChildProcess::CloseOutput() {
  if (streams_ == Streams::Pipes) CloseFd(outFd_);
}

bool ChildProcess::Collect(int timeoutMs) {
  pollfd fds[3];
  nfds_t count = 0;
  for (int fd : {outFd_, errFd_}) {
    if (fd >= 0) fds[count++] = {fd, POLLIN, 0};
  }
  // Both outputs closed means there is nothing left to wait for; this false is the callers' signal
  // to stop collecting.
  if (count == 0) return false;
  // Input is fed only while part of pendingInput_ remains; Write does not use this buffer.
  const bool feeding = inFd_ >= 0 && pendingWritten_ < pendingInput_.size();
  if (feeding) fds[count++] = {inFd_, POLLOUT, 0};
  // A timeout or failed poll still returns true, and callers recheck their own deadline.
  if (poll(fds, count, timeoutMs) <= 0) return true;
  for (nfds_t i = 0; i < count; ++i) {
    if (fds[i].revents == 0) continue;
    if (feeding && fds[i].fd == inFd_) {
      const ssize_t result =
          write(inFd_, pendingInput_.data() + pendingWritten_, pendingInput_.size() - pendingWritten_);
      // RunProcess makes the input non-blocking, so a full pipe returns EAGAIN and the rest waits
      // for the next POLLOUT.
      if (result < 0 && errno == EAGAIN) continue;
      if (result > 0) pendingWritten_ += static_cast<size_t>(result);
      // Once everything is written, or writing failed, the input counts as done and the rest of
      // pendingInput_ is dropped.
      if (result <= 0 || pendingWritten_ == pendingInput_.size()) {
        pendingWritten_ = pendingInput_.size();
        // A terminal stays open after its input, so the child never sees end of file from it here.
        if (streams_ == Streams::Pipes) CloseFd(inFd_);
      }
      continue;
    }
    char buffer[4096];
    // Also reached for POLLHUP or POLLERR, where read returns 0 or fails and the output is closed
    // below.
    const ssize_t result = read(fds[i].fd, buffer, sizeof buffer);
    const bool isOut = fds[i].fd == outFd_;
    // With a terminal, RunProcess's O_NONBLOCK also applies to outFd_, a copy of the same open
    // file, so reads can return EAGAIN.
    if (result < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (result > 0) {
      (isOut ? out_ : err_).append(buffer, static_cast<size_t>(result));
    } else {
      CloseFd(isOut ? outFd_ : errFd_);  // end of file, or EIO once no one has the terminal open
    }
  }
  return true;
}

bool ChildProcess::WaitForOutput(const std::string& text, int timeoutMs, size_t from) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Each round searches all of out_ from `from`, so text collected before the call counts, and a
    // `from` past the end just waits. A timeout of 0 is a single check.
    if (out_.size() >= from && out_.find(text, from) != std::string::npos) return true;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Each Collect waits at most the time left, so the deadline holds to within one poll.
    if (left.count() <= 0 || !Collect(static_cast<int>(left.count()))) return false;
  }
}

std::optional<int> ChildProcess::WaitForExit(int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (pid_ > 0) {
    int status = 0;
    // WNOHANG keeps the loop collecting, so a child blocked on a full output pipe can finish and
    // exit.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      exitStatus_ = StatusOf(status);
      break;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    // Collects in 20 ms slices, so the exit is noticed soon after it happens.
    if (!Collect(std::min<int>(static_cast<int>(left.count()), 20))) {
      usleep(5000);  // both outputs closed: only the exit is left to wait for
    }
  }
  // The child is gone, so its outputs reach their end at once; what it wrote is read first.
  const auto drainLimit = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  // Collect(100) returns true on a timeout, so this drains until both outputs close or 2 seconds
  // pass. An output still held open by another process only delays it to that limit.
  while (Collect(100) && std::chrono::steady_clock::now() < drainLimit) {
  }
  // Once the child has been reaped, later calls return the stored status again; before any start
  // this is nullopt.
  return exitStatus_;
}

// pid_ is -1 after reaping, so no signal is sent then.
bool ChildProcess::Signal(int signal) { return pid_ > 0 && kill(pid_, signal) == 0; }

void ChildProcess::Kill() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    // Reaps the child and drains its outputs through WaitForExit.
    WaitForExit(5000);
  }
}

void ChildProcess::CloseAll() {
  CloseFd(inFd_);
  CloseFd(outFd_);
  CloseFd(errFd_);
}

// Drives the child only through Collect: it feeds `input` as the child reads, collects both
// outputs, and stops when both have closed or the deadline passes.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const ProcessOptions& options) {
  ProcessResult result;
  ChildProcess child;
  if (!child.Start(program, arguments, options)) return result;
  child.pendingInput_ = options.input;
  // With no input on a pipe, the child sees end of file at its first read.
  if (options.input.empty() && options.streams == Streams::Pipes) CloseFd(child.inFd_);
  // Written only as far as the child reads, so a child that answers before it reads on never
  // waits for a test that waits to write.
  if (child.inFd_ >= 0) fcntl(child.inFd_, F_SETFL, fcntl(child.inFd_, F_GETFL) | O_NONBLOCK);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.timeoutMs);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timedOut = true;
      // SIGKILL ends the child, so the blocking waitpid below returns; the status becomes 128 + 9.
      kill(child.pid_, SIGKILL);
      break;
    }
    if (!child.Collect(static_cast<int>(left.count()))) break;  // both outputs closed
  }
  // out_ and err_ already hold everything collected; nothing more is read after this.
  child.CloseAll();
  int status = 0;
  // Blocking. A child that closed both outputs but keeps running holds this call until it ends.
  waitpid(child.pid_, &status, 0);
  child.pid_ = -1;
  // For example, `exit 3` gives 3 and a kill at the time limit gives 137.
  result.exitStatus = StatusOf(status);
  result.out = std::move(child.out_);
  result.err = std::move(child.err_);
  return result;
}

}  // namespace TestSupport
