#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace IpcTest {

// A peer program run in its own process for a test: started, waited for until it prints its
// "ready" line, then stopped, frozen or killed at the test's moment.
class PeerProcess {
 public:
  // Starts `program` with `arguments`; true once it printed "ready" within 10 s.
  bool Start(const std::string& program, const std::vector<std::string>& arguments);
  uint32_t Pid() const { return static_cast<uint32_t>(process_.Pid()); }
  void Freeze();  // SIGSTOP
  void Kill() { process_.Kill(); }
  // Exit status after the peer ended by itself (waits up to timeoutMs), -1 otherwise.
  int Wait(int timeoutMs) { return process_.WaitForExit(timeoutMs).value_or(-1); }

 private:
  TestSupport::ChildProcess process_;
};

// Runs `body` in a forked child and returns its exit status (the child's result), or -1 when a
// signal ended it or it still ran after a minute.
// With denyAbstractSockets the child first confines itself so that connecting to an abstract
// endpoint created outside it is refused by the kernel (Landlock scoping); 77 when unsupported.
int RunInChild(const std::function<int()>& body, bool denyAbstractSockets);

// The path of the peer program built beside the tests.
std::string PeerProgram();

}  // namespace IpcTest
