#include "platform/process_tree.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/windows/adopting_job.h"

namespace Platform {
namespace {

// Written once by AdoptOrphans (before any child is started), read by every start and by
// EndAllChildren afterwards.
std::atomic<HANDLE> gJob{nullptr};

DWORD ActiveProcesses(HANDLE job) {
  JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
  if (!QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting, sizeof accounting, nullptr)) {
    return 0;
  }
  return accounting.ActiveProcesses;
}

}  // namespace

HANDLE Win32::AdoptingJob() { return gJob.load(); }

bool AdoptOrphans() {
  if (gJob.load() != nullptr) return true;
  // Not "kill on close": like an adopter on Linux, the job leaves the processes alone when this
  // program ends without ending them.
  const HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (job == nullptr) {
    Win32::SetErrnoFromLastError();
    return false;
  }
  gJob.store(job);  // lives as long as the program
  return true;
}

size_t EndAllChildren(int limitMs) {
  const HANDLE job = gJob.load();
  if (job == nullptr) return 0;
  const DWORD running = ActiveProcesses(job);
  if (running == 0) return 0;
  TerminateJobObject(job, 1);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (ActiveProcesses(job) != 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return running;
}

}  // namespace Platform
