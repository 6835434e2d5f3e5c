/*
 * Picks the per-user state folder: an absolute XDG_STATE_HOME as it is, else an absolute HOME plus
 * "/.local/state", else an empty string.
 */
#include "platform/user_state_folder.h"

namespace Platform {

std::string UserStateFolder(char* (*getenv)(const char*)) {
  const char* state = getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') {
    return state;
  }
  const char* home = getenv("HOME");
  if (home != nullptr && home[0] == '/') {
    return std::string(home) + "/.local/state";
  }
  return {};
}

}  // namespace Platform
