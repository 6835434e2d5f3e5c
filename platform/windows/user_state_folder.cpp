#include "platform/user_state_folder.h"

#include <cctype>

namespace Platform {

namespace {

// "C:\..." or a network share "\\server\...": a relative value would move with the working folder.
bool IsAbsolute(const char* path) {
  const auto separator = [](char c) { return c == '\\' || c == '/'; };
  if (std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' && separator(path[2])) return true;
  return separator(path[0]) && separator(path[1]);
}

}  // namespace

std::string UserStateFolder(char* (*getenv)(const char*)) {
  const char* local = getenv("LOCALAPPDATA");
  if (local != nullptr && IsAbsolute(local)) {
    return local;
  }
  return {};
}

}  // namespace Platform
