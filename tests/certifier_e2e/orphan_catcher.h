#pragma once

// Finds the processes a program leaves behind when it ends: while an OrphanCatcher lives, this
// process is a child subreaper, so the orphans of the programs it runs become its children.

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

  // The orphans still running; every orphan, running or ended, is ended and reaped.
  std::vector<pid_t> CollectRunning();

 private:
  std::map<pid_t, char> before_;  // the children this process had already, and their states
};

}  // namespace CertifierE2E
