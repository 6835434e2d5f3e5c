#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/unique_fd.h"

namespace Platform {

// A block of memory shared with another process: a memfd sealed against shrinking and growing,
// mapped read/write (Windows: a section of the paging file, whose size never changes). Unmapped and
// closed when destroyed.
class SharedMemory {
 public:
  SharedMemory() = default;
  ~SharedMemory();
  SharedMemory(SharedMemory&& other) noexcept;
  SharedMemory& operator=(SharedMemory&& other) noexcept;
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;

  // A new zero-filled block of `size` bytes, sealed (shrink, grow, seal) before it is mapped.
  static bool Create(size_t size, SharedMemory& out);
  // The same without seals: what a careless or hostile peer might send (tests of Open's checks).
  // Windows has no section whose size can change: the same as Create there.
  static bool CreateUnsealed(size_t size, SharedMemory& out);
  // Maps a block received from another process. Refused (descriptor closed) unless it is exactly
  // `expectedSize` bytes and carries the shrink, grow and seal seals, so that the sender cannot
  // later cut the file under the mapping and make an access fault. Windows: a section
  // of as many whole pages as `expectedSize` needs.
  static bool Open(UniqueFd fd, size_t expectedSize, SharedMemory& out);

  uint8_t* Data() const { return data_; }
  size_t Size() const { return size_; }
  NativeHandle Fd() const { return fd_.Get(); }
  // A second descriptor for the block, to hand on (invalid on failure).
  UniqueFd DuplicateFd() const;

 private:
  bool MapFd(UniqueFd fd, size_t size);
  void Unmap();

  UniqueFd fd_;
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace Platform
