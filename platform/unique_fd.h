#pragma once

#include <utility>

#include "platform/native_handle.h"

namespace Platform {

// Owns one file descriptor (on Windows: one HANDLE); closes it on destruction. kNoHandle means
// none.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(NativeHandle fd) : fd_(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  NativeHandle Get() const { return fd_; }
  bool Valid() const { return IsHandle(fd_); }
  explicit operator bool() const { return Valid(); }
  NativeHandle Release() { return std::exchange(fd_, kNoHandle); }
  void Reset(NativeHandle fd = kNoHandle);

 private:
  NativeHandle fd_ = kNoHandle;
};

}  // namespace Platform
