/*
 * Runs a program as a child process whose standard input is a pipe or an echo-less
 * pseudo-terminal, and reads its standard output and standard error into strings while the test
 * waits. Start sets up the descriptors and forks. Write and EndInput feed input. WaitForOutput and
 * WaitForExit both call Collect, which polls the open output descriptors and appends what arrives
 * to out_ or err_. WaitForExit reaps the child and then reads what is left, and the destructor
 * kills and reaps a child that still runs before closing every descriptor.
 */
#include "tests/knobshell_e2e/shell_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>

#include "tests/support/subprocess.h"

namespace KnobshellTest {
namespace {

// Closes a descriptor once and sets it to -1, so a later close of the same field, as CloseAll
// after EndInput, does nothing.
void CloseFd(int& fd) {
  if (fd >= 0) {
    close(fd);
    fd = -1;
  }
}

// A pseudo-terminal without echo, so what the test types does not come back on the master side
// and fill it up; the shell's own output goes to a pipe anyway.
bool OpenTerminal(int& master, int& slave) {
  master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    return false;
  }
  const char* name = ptsname(master);
  // A null name from ptsname leaves slave at -1, so the check below fails; on any failure the
  // descriptors already opened stay in master and slave, and Start closes them through in[0] and
  // inFd_.
  slave = name == nullptr ? -1 : open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) {
    return false;
  }
  termios settings{};
  if (tcgetattr(slave, &settings) != 0) {
    return false;
  }
  settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  return tcsetattr(slave, TCSANOW, &settings) == 0;
}

}  // namespace

ShellProcess::~ShellProcess() {
  Kill();
  CloseAll();
}

bool ShellProcess::Start(const std::string& program, const std::vector<std::string>& arguments,
                         const std::map<std::string, std::optional<std::string>>& environment,
                         Input input) {
  input_ = input;
  // in starts at -1 so a terminal or pipe that could not be opened leaves no descriptor for the
  // closes below.
  int in[2] = {-1, -1}, out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    return false;
  }
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return false;
  }
  // For a terminal the master goes in in[1], the end the test writes, and the slave in in[0], the
  // child's standard input, matching the pipe's write and read ends.
  const bool inputReady = input == Input::Pipe ? pipe2(in, O_CLOEXEC) == 0
                                               : OpenTerminal(in[1], in[0]);
  if (input != Input::Pipe && inputReady) {
    // Records the slave's modes before the child can change them, for TerminalModesAtStart.
    tcgetattr(in[0], &startModes_);
  }
  if (input == Input::Console && inputReady) {
    // The terminal's master side carries what the shell prints; the pipe is not used.
    close(out[0]);
    close(out[1]);
    // Duplicates instead of reusing in[1] and in[0], so the closes of out[1] and in[0] below and
    // the later closes of outFd_ and inFd_ each close a descriptor of their own.
    out[0] = fcntl(in[1], F_DUPFD_CLOEXEC, 0);
    out[1] = fcntl(in[0], F_DUPFD_CLOEXEC, 0);
  }
  std::vector<std::string> env = TestSupport::MergedEnvironment(environment);
  // argv and envp are built before fork, so the child allocates nothing between fork and execve.
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& entry : env) {
    envp.push_back(entry.data());
  }
  envp.push_back(nullptr);

  // fork is skipped when the input could not be set up; pid_ -1 then takes the cleanup path below.
  pid_ = inputReady ? fork() : -1;
  if (pid_ == 0) {
    if (input == Input::Console) {
      setsid();  // the terminal becomes the shell's own, as a console is
      // TIOCSCTTY makes the slave the controlling terminal of the new session, which setsid must
      // create first.
      ioctl(in[0], TIOCSCTTY, 0);
    }
    // dup2 gives descriptors 0 to 2 without O_CLOEXEC, while the originals close at execve.
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    execve(program.c_str(), argv.data(), envp.data());
    // A failed execve ends the child with 127, which WaitForExit then reports.
    _exit(127);
  }
  // The parent closes the child's ends so outFd_ and errFd_ reach end-of-file once the child is
  // gone.
  CloseFd(in[0]);
  close(out[1]);
  close(err[1]);
  inFd_ = in[1];
  outFd_ = out[0];
  errFd_ = err[0];
  if (pid_ < 0) {
    CloseAll();
    return false;
  }
  // Ignored in the whole test process, so writing to a pipe whose reader has ended gives an error
  // instead of killing the test.
  signal(SIGPIPE, SIG_IGN);
  return true;
}

bool ShellProcess::TerminalModes(termios& modes) const {
  return input_ != Input::Pipe && inFd_ >= 0 && tcgetattr(inFd_, &modes) == 0;
}

bool ShellProcess::Write(const std::string& text) {
  size_t written = 0;
  // With inFd_ closed nothing is written, so text that is not empty gives false; an error or zero
  // return also gives false.
  while (inFd_ >= 0 && written < text.size()) {
    const ssize_t result = write(inFd_, text.data() + written, text.size() - written);
    if (result <= 0) {
      return false;
    }
    written += static_cast<size_t>(result);
  }
  return written == text.size();
}

void ShellProcess::EndInput() {
  if (input_ != Input::Pipe) {
    Write("\x04");  // the terminal's end-of-file character at the start of a line
  } else {
    CloseFd(inFd_);
  }
}

bool ShellProcess::Collect(int timeoutMs) {
  pollfd fds[2];
  nfds_t count = 0;
  for (int fd : {outFd_, errFd_}) {
    if (fd >= 0) {
      fds[count++] = {fd, POLLIN, 0};
    }
  }
  if (count == 0) {
    return false;
  }
  // A timeout or poll error still gives true, so callers keep waiting until their own deadline.
  if (poll(fds, count, timeoutMs) <= 0) {
    return true;
  }
  for (nfds_t i = 0; i < count; ++i) {
    // revents also reports hang-up, so a closed output is read too; the read returns 0 or -1 and
    // that descriptor is closed.
    if (fds[i].revents == 0) {
      continue;
    }
    char buffer[4096];
    // At most 4096 bytes per ready descriptor per call; more output arrives over later calls.
    const ssize_t result = read(fds[i].fd, buffer, sizeof buffer);
    const bool isOut = fds[i].fd == outFd_;
    if (result > 0) {
      (isOut ? out_ : err_).append(buffer, static_cast<size_t>(result));
    } else {
      CloseFd(isOut ? outFd_ : errFd_);
    }
  }
  return true;
}

bool ShellProcess::WaitForOutput(const std::string& text, int timeoutMs, size_t from) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // The search starts at from, so output collected before a command was sent does not count; a
    // from past the collected size waits for more output.
    if (out_.size() >= from && out_.find(text, from) != std::string::npos) {
      return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !Collect(static_cast<int>(left.count()))) {
      return false;
    }
  }
}

std::optional<int> ShellProcess::WaitForExit(int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // With pid_ already -1 the loop is skipped, and the stored status, or nothing, is returned after
  // the outputs are read.
  while (pid_ > 0) {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      pid_ = -1;
      // Example: killed by signal 9 gives 128 + 9 = 137; exit(3) gives 3.
      exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      return std::nullopt;
    }
    // Steps of at most 20 ms keep reading output, so a child blocked on a full pipe can go on,
    // with waitpid checked between steps.
    if (!Collect(std::min<int>(static_cast<int>(left.count()), 20))) {
      usleep(5000);  // both outputs closed: only the exit is left to wait for
    }
  }
  // The process is gone, so its outputs reach their end at once; what it wrote is read first.
  const auto drainLimit = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  // Stops once both outputs are closed or after 2 seconds.
  while (Collect(100) && std::chrono::steady_clock::now() < drainLimit) {
  }
  return exitStatus_;
}

void ShellProcess::Kill() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    // If the child has still not been reaped after 5 s, pid_ stays set.
    WaitForExit(5000);
  }
}

bool ShellProcess::Signal(int signal) { return pid_ > 0 && kill(pid_, signal) == 0; }

void ShellProcess::CloseAll() {
  CloseFd(inFd_);
  CloseFd(outFd_);
  CloseFd(errFd_);
}

}  // namespace KnobshellTest
