#pragma once

#include <cstdlib>
#include <string>

namespace Platform {

// The folder in which a program keeps what it learns about its user between runs (a command
// history), as the environment names it: Linux: $XDG_STATE_HOME, else $HOME/.local/state;
// Windows: %LOCALAPPDATA%. Empty when no variable gives an absolute path. `getenv` stands in for
// the environment.
std::string UserStateFolder(char* (*getenv)(const char*) = std::getenv);

}  // namespace Platform
