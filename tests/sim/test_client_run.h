#pragma once

// The test client program (test_client.cpp), a second application on the loader, run with steps
// against the installed runtime.

#include <cstdint>
#include <string>
#include <vector>

namespace SimTest {

struct ClientRun {
  int exitStatus = -1;
  uint64_t pid = 0;
  std::string out;
  std::string err;
};

// Runs the client with `steps`; its output, and its pid from the "pid=" line.
ClientRun RunTestClient(const std::vector<std::string>& steps, int timeoutMs = 30000);

}  // namespace SimTest
