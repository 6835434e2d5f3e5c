#pragma once

// Environment overrides for a test: variables of this process set or removed, each put back as it
// was on destruction.
//
//   TestSupport::ScopedEnv root("VLM_REGISTRY_ROOT", folder.Path());
//   TestSupport::ScopedEnv runtime(TestSupport::RuntimeEnvironment());

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace TestSupport {

// Variables to set (a value) or remove (nullopt), by name.
using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;

// Sets (a value) or removes (nullopt) one variable of this process's environment, as getenv sees it.
// Each system has its own side (linux/, windows/).
void SetProcessVariable(const std::string& name, const std::optional<std::string>& value);

class ScopedEnv {
 public:
  ScopedEnv() = default;
  ScopedEnv(std::string name, std::optional<std::string> value);
  explicit ScopedEnv(const EnvironmentChanges& changes);
  // Puts every variable back, the last override first.
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  // Sets (or, with nullopt, removes) one more variable, until this object ends.
  void Set(std::string name, std::optional<std::string> value);
  void Set(const EnvironmentChanges& changes);

 private:
  struct Saved {
    std::string name;
    std::optional<std::string> old;
  };
  std::vector<Saved> saved_;
};

}  // namespace TestSupport
