/*
 * Each Set records the variable's previous value, or its absence, before changing it; the
 * destructor replays the records newest first.
 */
#include "tests/support/scoped_env.h"

#include <cstdlib>

namespace TestSupport {

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) { Set(std::move(name), std::move(value)); }

ScopedEnv::ScopedEnv(const EnvironmentChanges& changes) { Set(changes); }

ScopedEnv::~ScopedEnv() {
  // Newest first matters when one name is set twice: its oldest record, holding the value from
  // before this object, is applied last.
  for (auto saved = saved_.rbegin(); saved != saved_.rend(); ++saved) SetProcessVariable(saved->name, saved->old);
}

void ScopedEnv::Set(std::string name, std::optional<std::string> value) {
  Saved saved{std::move(name), std::nullopt};
  if (const char* old = std::getenv(saved.name.c_str())) saved.old = old;
  SetProcessVariable(saved.name, value);
  saved_.push_back(std::move(saved));
}

void ScopedEnv::Set(const EnvironmentChanges& changes) {
  for (const auto& [name, value] : changes) Set(name, value);
}

}  // namespace TestSupport
