#pragma once

// Runs a program to completion for a test: arguments, environment changes, working folder and
// standard input given; standard output, standard error and the exit status collected.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace TestSupport {

struct ProcessResult {
  int exitStatus = -1;    // the exit status, or 128 + signal when killed
  bool timedOut = false;  // killed after the time limit
  std::string out;
  std::string err;
};

struct ProcessOptions {
  // Variables to set (a value) or remove (nullopt) on top of this process's environment.
  std::map<std::string, std::optional<std::string>> environment;
  std::string workingFolder;  // empty: this process's
  std::string input;          // written to standard input, which is then closed
  int timeoutMs = 60000;
};

// This process's environment with `changes` applied (a value sets, nullopt removes), as
// "NAME=value" entries sorted by name, ready for execve.
std::vector<std::string> MergedEnvironment(const std::map<std::string, std::optional<std::string>>& changes);

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const ProcessOptions& options = {});

}  // namespace TestSupport
