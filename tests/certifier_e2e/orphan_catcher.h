#pragma once

// Finds the processes a program under test leaves running when it ends (an application that
// Certifier launched and did not quit): while an OrphanCatcher lives, this process is their child
// subreaper, so they become its children instead of init's.

#include <sys/types.h>

#include <map>
#include <vector>

namespace CertifierE2E {

class OrphanCatcher {
 public:
  OrphanCatcher();
  ~OrphanCatcher();
  OrphanCatcher(const OrphanCatcher&) = delete;
  OrphanCatcher& operator=(const OrphanCatcher&) = delete;

  // The orphans still running; every orphan, running or ended, is ended and reaped. Call it after
  // the program under test has been reaped, or it counts as one.
  std::vector<pid_t> CollectRunning();

 private:
  std::map<pid_t, char> before_;
};

}  // namespace CertifierE2E
