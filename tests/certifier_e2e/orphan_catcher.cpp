#include "tests/certifier_e2e/orphan_catcher.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace CertifierE2E {
namespace {

// This process's children and their states ('Z' for one that has ended), read from /proc.
std::map<pid_t, char> ChildrenOfThisProcess() {
  std::map<pid_t, char> children;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    pid_t pid = 0;
    if (std::from_chars(name.data(), name.data() + name.size(), pid).ec != std::errc()) continue;
    std::ifstream file(entry.path() / "stat");
    std::string stat;
    if (!std::getline(file, stat)) continue;  // gone meanwhile
    // "pid (name) state ppid ...": the name may hold anything, so read after its last ')'.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    pid_t parent = 0;
    std::istringstream rest(stat.substr(close + 1));
    if (rest >> state >> parent && parent == getpid()) children[pid] = state;
  }
  return children;
}

}  // namespace

OrphanCatcher::OrphanCatcher() : before_(ChildrenOfThisProcess()) { prctl(PR_SET_CHILD_SUBREAPER, 1); }

OrphanCatcher::~OrphanCatcher() { prctl(PR_SET_CHILD_SUBREAPER, 0); }

std::vector<pid_t> OrphanCatcher::CollectRunning() {
  std::vector<pid_t> running;
  for (const auto& [pid, state] : ChildrenOfThisProcess()) {
    if (before_.count(pid) != 0) continue;
    if (state != 'Z') {
      running.push_back(pid);
      kill(pid, SIGKILL);
    }
    waitpid(pid, nullptr, 0);
  }
  return running;
}

}  // namespace CertifierE2E
