#include "platform/ipc/shared_memory.h"

#include <utility>

#include "platform/windows/win32.h"

namespace Platform {
namespace {

// The size of a section, as the system keeps it (in whole pages); false when the handle is no
// section or the size cannot be read.
bool SectionSize(HANDLE section, uint64_t& size) {
  struct SectionBasicInformation {
    PVOID base;
    ULONG attributes;
    LARGE_INTEGER size;
  };
  using QuerySection = LONG(NTAPI*)(HANDLE, int, PVOID, SIZE_T, PSIZE_T);  // an NTSTATUS
  static const auto query = reinterpret_cast<QuerySection>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySection")));
  constexpr int kSectionBasicInformation = 0;
  SectionBasicInformation info{};
  if (query == nullptr || query(section, kSectionBasicInformation, &info, sizeof info, nullptr) < 0) return false;
  size = static_cast<uint64_t>(info.size.QuadPart);
  return true;
}

// `bytes` rounded up to whole pages: a section holds whole pages, and its size is told in them.
uint64_t WholePages(uint64_t bytes) {
  SYSTEM_INFO system{};
  GetSystemInfo(&system);
  const uint64_t page = system.dwPageSize;
  return (bytes + page - 1) / page * page;
}

}  // namespace

SharedMemory::~SharedMemory() { Unmap(); }

SharedMemory::SharedMemory(SharedMemory&& other) noexcept
    : fd_(std::move(other.fd_)),
      data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)) {}

SharedMemory& SharedMemory::operator=(SharedMemory&& other) noexcept {
  if (this != &other) {
    Unmap();
    fd_ = std::move(other.fd_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

bool SharedMemory::MapFd(UniqueFd fd, size_t size) {
  Unmap();
  void* view = MapViewOfFile(Win32::ToHandle(fd.Get()), FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, size);
  if (view == nullptr) return false;
  data_ = static_cast<uint8_t*>(view);
  size_ = size;
  fd_ = std::move(fd);
  return true;
}

void SharedMemory::Unmap() {
  if (data_ != nullptr) UnmapViewOfFile(data_);
  data_ = nullptr;
  size_ = 0;
  fd_.Reset();
}

bool SharedMemory::Create(size_t size, SharedMemory& out) {
  if (size == 0) return false;
  // Backed by the paging file, zero-filled; its size is fixed for its life.
  UniqueFd section(Win32::FromHandle(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE,
                                                        static_cast<DWORD>(uint64_t{size} >> 32),
                                                        static_cast<DWORD>(size), nullptr)));
  if (!section.Valid()) return false;
  return out.MapFd(std::move(section), size);
}

bool SharedMemory::CreateUnsealed(size_t size, SharedMemory& out) { return Create(size, out); }

UniqueFd SharedMemory::DuplicateFd() const { return UniqueFd(Win32::DuplicateInProcess(fd_.Get())); }

bool SharedMemory::Open(UniqueFd fd, size_t expectedSize, SharedMemory& out) {
  if (!fd.Valid() || expectedSize == 0) return false;
  uint64_t size = 0;
  // The same number of whole pages: every byte of the view up to `expectedSize` is then the
  // section's, and no access to it can fault; sections never shrink.
  if (Win32::ObjectTypeName(Win32::ToHandle(fd.Get())) != L"Section" ||
      !SectionSize(Win32::ToHandle(fd.Get()), size) || WholePages(size) != WholePages(expectedSize)) {
    return false;
  }
  return out.MapFd(std::move(fd), expectedSize);
}

}  // namespace Platform
