/*
 * SharedMemory owns a memfd together with its read/write shared mapping. MapFd and Unmap are the
 * only places a mapping starts and ends. Create sets the size and seals before mapping, while Open
 * maps a received descriptor only after checking its type, size and seals. Moves transfer the
 * descriptor, pointer and size, leaving the source empty.
 */
#include "platform/ipc/shared_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace Platform {

namespace {

// F_SEAL_SEAL forbids later seal changes. No write seal is used, so both sides can still write.
constexpr int kRequiredSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL;

}  // namespace

SharedMemory::~SharedMemory() { Unmap(); }

SharedMemory::SharedMemory(SharedMemory&& other) noexcept
    : fd_(std::move(other.fd_)),
      data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)) {}

SharedMemory& SharedMemory::operator=(SharedMemory&& other) noexcept {
  if (this != &other) {
    // The block this object already held is released before it takes over the other's.
    Unmap();
    fd_ = std::move(other.fd_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

bool SharedMemory::MapFd(UniqueFd fd, size_t size) {
  // If mmap fails, the passed descriptor closes when `fd` goes out of scope and the object stays
  // empty.
  Unmap();
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd.Get(), 0);
  if (p == MAP_FAILED) return false;
  data_ = static_cast<uint8_t*>(p);
  size_ = size;
  fd_ = std::move(fd);
  return true;
}

void SharedMemory::Unmap() {
  if (data_ != nullptr) munmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
  fd_.Reset();
}

bool SharedMemory::Create(size_t size, SharedMemory& out) {
  // A zero-length mapping cannot be made, so size 0 is refused up front.
  if (size == 0) return false;
  UniqueFd fd(memfd_create("velmor-ipc-rings", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (!fd.Valid()) return false;
  // Growing a new memfd yields zero-filled bytes. This must happen before sealing, because
  // F_SEAL_GROW would then block ftruncate.
  if (ftruncate(fd.Get(), static_cast<off_t>(size)) != 0) return false;
  if (fcntl(fd.Get(), F_ADD_SEALS, kRequiredSeals) != 0) return false;
  return out.MapFd(std::move(fd), size);
}

UniqueFd SharedMemory::DuplicateFd() const { return UniqueFd(fcntl(fd_.Get(), F_DUPFD_CLOEXEC, 0)); }

bool SharedMemory::CreateUnsealed(size_t size, SharedMemory& out) {
  if (size == 0) return false;
  UniqueFd fd(memfd_create("velmor-ipc-unsealed", MFD_CLOEXEC));
  if (!fd.Valid() || ftruncate(fd.Get(), static_cast<off_t>(size)) != 0) return false;
  return out.MapFd(std::move(fd), size);
}

bool SharedMemory::Open(UniqueFd fd, size_t expectedSize, SharedMemory& out) {
  if (!fd.Valid() || expectedSize == 0) return false;
  struct stat st {};
  // A memfd reports itself as a regular file, so pipes, sockets and other kinds are refused.
  if (fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // The size must match exactly. For example, an expected 4096 against a file of 8192 is refused.
  if (st.st_size < 0 || static_cast<size_t>(st.st_size) != expectedSize) return false;
  int seals = fcntl(fd.Get(), F_GET_SEALS);
  // Only the three required seals are checked; other seals pass this test.
  if (seals < 0 || (seals & kRequiredSeals) != kRequiredSeals) return false;
  return out.MapFd(std::move(fd), expectedSize);
}

}  // namespace Platform
