#include "platform/process_tree.h"

#include <dirent.h>
#include <errno.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"

namespace Platform {
namespace {

// Set once by AdoptOrphans on the entry's thread, read by whichever thread ends the tree.
std::atomic<bool> g_adopting{false};

// The children of this process as /proc tells them now: each is ours until we reap it, so its pid
// cannot name another process meanwhile.
std::vector<pid_t> Children() {
  std::vector<pid_t> children;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return children;
  const pid_t self = getpid();
  while (const dirent* entry = readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || pid <= 0 || !IsProcessId(static_cast<uint64_t>(pid))) continue;
    if (ParentProcessId(static_cast<pid_t>(pid)) == self) children.push_back(static_cast<pid_t>(pid));
  }
  closedir(proc);
  return children;
}

}  // namespace

bool AdoptOrphans() {
  if (prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0) return false;
  g_adopting.store(true);
  return true;
}

size_t EndAllChildren(int limitMs) {
  if (!g_adopting.load()) return 0;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limitMs);
  size_t ended = 0;
  // Killing a child hands its own children to us: go round until a pass finds none.
  for (std::vector<pid_t> children = Children(); !children.empty(); children = Children()) {
    for (const pid_t pid : children) kill(pid, SIGKILL);
    for (const pid_t pid : children) {
      for (;;) {
        const pid_t reaped = waitpid(pid, nullptr, WNOHANG);
        if (reaped == pid || (reaped < 0 && errno != EINTR)) break;
        if (Clock::now() >= deadline) return ended;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      ++ended;
    }
    if (Clock::now() >= deadline) break;
  }
  return ended;
}

}  // namespace Platform
