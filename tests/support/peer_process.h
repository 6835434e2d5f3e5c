#pragma once

// The peer of a test that needs a second process: a program started with the arguments that say
// its role, waited for until it prints its "ready" line, then frozen, killed or waited for at the
// test's moment. The test bodies are the same on every system; Linux starts the program as a child
// process with pipes, Windows with CreateProcess in a job that ends it with the test.
//
//   TestSupport::PeerProcess peer;
//   ASSERT_TRUE(peer.Start(PEER_PATH, {"endpoint", "--hostile=silent"}));
//   ... the test talks to the peer ...
//   peer.Kill();
//
// A peer never outlives the test program, even one that crashed.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace TestSupport {

class PeerProcess {
 public:
  PeerProcess();
  // Kills a peer that still runs.
  ~PeerProcess();
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  // Starts `program` with `arguments`; true once it printed "ready" within 10 s. Windows: a program
  // named without a folder is looked for beside the test program first.
  bool Start(const std::string& program, const std::vector<std::string>& arguments);
  // The peer's process id; 0 before a start.
  uint32_t Pid() const;
  // Stops every thread of the peer where it is, until it is killed: it still holds its ends of
  // everything, but reads and answers nothing.
  void Freeze();
  // Ends the peer at once and waits until it has ended.
  void Kill();
  // The exit status once the peer ended by itself within `timeoutMs`; -1 when it still runs then.
  int Wait(int timeoutMs);

 private:
  struct State;  // the system's side
  std::unique_ptr<State> state_;
};

// In the peer program: takes on user `uid` for good before serving anyone, so that a test can meet
// a peer of another user; false when this process cannot (Windows: no process becomes another user
// without that user's credentials).
bool BecomeUser(uint32_t uid);

}  // namespace TestSupport
