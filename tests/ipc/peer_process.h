#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace IpcTest {

// A peer program run in its own process for a test: started, waited for until it prints its
// "ready" line, then stopped, frozen or killed at the test's moment.
class PeerProcess {
 public:
  PeerProcess() = default;
  ~PeerProcess();
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  // Starts `program` with `arguments`; true once it printed "ready" within 10 s.
  bool Start(const std::string& program, const std::vector<std::string>& arguments);
  uint32_t Pid() const { return static_cast<uint32_t>(pid_); }
  void Freeze();  // SIGSTOP
  void Kill();    // SIGKILL and reap
  // Exit status after the peer ended by itself (waits up to timeoutMs), -1 otherwise.
  int Wait(int timeoutMs);

 private:
  int pid_ = -1;
  int output_ = -1;
};

// Runs `body` in a forked child and returns its exit status (the child's result), or -1.
// With denyAbstractSockets the child first confines itself so that connecting to an abstract
// endpoint created outside it is refused by the kernel (Landlock scoping); 77 when unsupported.
int RunInChild(const std::function<int()>& body, bool denyAbstractSockets);

// The path of the peer program built beside the tests.
std::string PeerProgram();

}  // namespace IpcTest
