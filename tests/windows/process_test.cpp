#include "platform/process.h"

#include <gtest/gtest.h>

#include <cwchar>

#include <string>

#include "platform/module_list.h"
#include "platform/process_tree.h"
#include "tests/support/file_contents.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"
#include "tests/windows/windows_test_support.h"

namespace {

constexpr int kEndMs = 10000;

// Starts the test child with `mode` (see test_child.cpp); the environment is inherited.
Platform::ChildProcess StartChild(const char* mode, int& error) {
  SetEnvironmentVariableA("VLM_TEST_CHILD", mode);
  const std::string path = (WindowsTest::ProgramFolder() / "vlm_windows_test_child.exe").string();
  Platform::ChildProcess child = Platform::ChildProcess::Start(path, error);
  SetEnvironmentVariableA("VLM_TEST_CHILD", nullptr);
  return child;
}

// The child's own window, by its class: the system makes other top-level windows for a thread
// that opens one (Wine's input-method window comes first at times), and a close posted while only
// those exist reaches nobody who acts on it.
BOOL CALLBACK FindWindowOf(HWND window, LPARAM parameter) {
  auto* pid = reinterpret_cast<DWORD*>(parameter);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != *pid) return TRUE;
  wchar_t className[64] = {};
  GetClassNameW(window, className, 64);
  if (std::wcscmp(className, L"VlmTestChild") != 0 && std::wcscmp(className, L"VlmTestChildStaying") != 0) return TRUE;
  *pid = 0;  // found
  return FALSE;
}

// Whether the process has its own top-level window.
bool HasWindow(Platform::ProcessId pid) {
  DWORD searched = static_cast<DWORD>(pid);
  EnumWindows(FindWindowOf, reinterpret_cast<LPARAM>(&searched));
  return searched == 0;
}

TEST(ProcessTest, AChildsExitCodeIsItsOwnOnceItHasEnded) {
  int error = -1;
  Platform::ChildProcess child = StartChild("exit:7", error);
  const WindowsTest::EndsChild endChild(child, kEndMs);
  ASSERT_EQ(error, 0);
  ASSERT_TRUE(child.Valid());
  ASSERT_TRUE(child.WaitForExit(kEndMs));
  EXPECT_EQ(child.ExitCode(), 7u);
  const Platform::ChildProcess::Ending ending = child.HowItEnded();
  EXPECT_TRUE(ending.ended);
  EXPECT_FALSE(ending.bySignal);
  EXPECT_EQ(ending.value, 7);
  EXPECT_EQ(child.Reap(), 0);
  EXPECT_FALSE(child.Valid());
}

TEST(ProcessTest, ARunningChildReads259UntilItIsEndedWithCode1) {
  int error = -1;
  Platform::ChildProcess child = StartChild("wait", error);
  const WindowsTest::EndsChild endChild(child, kEndMs);
  ASSERT_TRUE(child.Valid());
  EXPECT_EQ(child.ExitCode(), Platform::kStillActive);
  EXPECT_FALSE(child.WaitForExit(0));
  EXPECT_FALSE(child.HowItEnded().ended);

  Platform::ProcessWatch watch = Platform::ProcessWatch::Open(child.Pid());
  ASSERT_TRUE(watch.Valid());
  uint32_t code = 0;
  ASSERT_TRUE(watch.ExitCode(code));
  EXPECT_EQ(code, Platform::kStillActive);
  EXPECT_EQ(Platform::ParentProcessId(child.Pid()), static_cast<Platform::ProcessId>(GetCurrentProcessId()));
  EXPECT_TRUE(watch.DescendsFrom(static_cast<Platform::ProcessId>(GetCurrentProcessId())));

  EXPECT_EQ(child.Kill(), 0);
  ASSERT_TRUE(child.WaitForExit(kEndMs));
  EXPECT_EQ(child.ExitCode(), 1u);
  ASSERT_TRUE(watch.ExitCode(code));
  EXPECT_EQ(code, 1u);  // not our child's alone: any watched process's code can be read
  EXPECT_FALSE(watch.DescendsFrom(static_cast<Platform::ProcessId>(GetCurrentProcessId())));
  EXPECT_EQ(child.Reap(), 0);
}

// What decides whether a session's process may be asked to close: it must descend from the process
// Certifier launched. A sibling, the launcher's own parent and ids that are no process never do.
TEST(ProcessTest, AWatchDescendsFromItsLauncherButNotFromASiblingOrAnUnrelatedId) {
  int error = -1;
  Platform::ChildProcess first = StartChild("wait", error);
  const WindowsTest::EndsChild endFirst(first, kEndMs);
  Platform::ChildProcess second = StartChild("wait", error);
  const WindowsTest::EndsChild endSecond(second, kEndMs);
  ASSERT_TRUE(first.Valid() && second.Valid());
  const Platform::ProcessWatch firstWatch = Platform::ProcessWatch::Open(first.Pid());
  const Platform::ProcessId self = static_cast<Platform::ProcessId>(GetCurrentProcessId());
  const Platform::ProcessWatch launcherWatch = Platform::ProcessWatch::Open(Platform::ParentProcessId(self));
  ASSERT_TRUE(firstWatch.Valid());

  EXPECT_TRUE(firstWatch.DescendsFrom(first.Pid())) << "the launched process itself";
  EXPECT_FALSE(firstWatch.DescendsFrom(second.Pid())) << "a sibling";
  EXPECT_FALSE(firstWatch.DescendsFrom(0));
  EXPECT_FALSE(firstWatch.DescendsFrom(-1));
  if (launcherWatch.Valid()) {
    EXPECT_FALSE(launcherWatch.DescendsFrom(self)) << "the launcher's own parent";
  }
  EXPECT_FALSE(Platform::ProcessWatch().DescendsFrom(self)) << "an empty watch";
}

TEST(ProcessTest, TheGracefulCloseReachesTheChildsWindow) {
  int error = -1;
  Platform::ChildProcess child = StartChild("window", error);
  const WindowsTest::EndsChild endChild(child, kEndMs);
  ASSERT_TRUE(child.Valid());
  ASSERT_TRUE(TestSupport::WaitUntil([&] { return HasWindow(child.Pid()); })) << "the child's window never appeared";
  EXPECT_EQ(child.RequestClose(), 0);
  ASSERT_TRUE(child.WaitForExit(kEndMs));
  EXPECT_EQ(child.ExitCode(), 3u);  // what the child ends with when its window closes
  child.Reap();
}

// Windows come and go while the close is posted: one destroyed between the enumeration and its
// message needs no close, and is no failure of the request.
TEST(ProcessTest, TheGracefulCloseIgnoresWindowsThatGoMeanwhile) {
  int error = -1;
  Platform::ChildProcess child = StartChild("churn", error);
  const WindowsTest::EndsChild endChild(child, kEndMs);
  ASSERT_TRUE(child.Valid());
  ASSERT_TRUE(TestSupport::WaitUntil([&] { return HasWindow(child.Pid()); })) << "the child's window never appeared";
  for (int attempt = 0; attempt < 10000; ++attempt) {
    ASSERT_EQ(child.RequestClose(), 0) << "attempt " << attempt;
  }
  EXPECT_FALSE(child.WaitForExit(0)) << "its staying window ignores the close";
}

TEST(ProcessTest, AMissingProgramFailsWithTheSystemsCode) {
  int error = 0;
  const Platform::ChildProcess child = Platform::ChildProcess::Start(
      (WindowsTest::ProgramFolder() / "no-such-program.exe").string(), error);
  EXPECT_FALSE(child.Valid());
  EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);
}

TEST(ProcessTest, RequestCloseRefusesPidsThatAreNoProcess) {
  EXPECT_EQ(Platform::RequestClose(0), 0);  // "none": nothing to do
  EXPECT_EQ(Platform::RequestClose(-1), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(Platform::ProcessWatch::Open(0).Valid());
  EXPECT_FALSE(Platform::ProcessWatch::Open(-4).Valid());
}

TEST(ProcessTest, TheModuleListOfAChildNamesItsProgram) {
  int error = -1;
  Platform::ChildProcess child = StartChild("wait", error);
  const WindowsTest::EndsChild endChild(child, kEndMs);
  ASSERT_TRUE(child.Valid());
  // Its modules are listed once its loader has mapped them; the program itself is first.
  Platform::ModuleList list;
  TestSupport::WaitUntil([&] {
    list = Platform::ListProcessModules(child.Pid());
    return list.Ok() && list.paths.size() > 1;
  });
  ASSERT_TRUE(list.Ok()) << list.systemError;
  ASSERT_FALSE(list.paths.empty());
  EXPECT_NE(list.paths.front().find("vlm_windows_test_child.exe"), std::string::npos) << list.paths.front();
  // Through a handle held to it, an ended process has no modules to list, whatever its id names.
  Platform::ProcessWatch watch = Platform::ProcessWatch::Open(child.Pid());
  ASSERT_TRUE(watch.Valid());
  child.Kill();
  ASSERT_TRUE(child.WaitForExit(kEndMs));
  EXPECT_FALSE(Platform::ListProcessModules(watch.Pid(), watch.Fd()).Ok());
}

// Ends a process by its id when the case is over, whatever became of the case.
class EndsProcessById {
 public:
  explicit EndsProcessById(Platform::ProcessId pid)
      : process_(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, static_cast<DWORD>(pid))) {}
  ~EndsProcessById() {
    if (process_ == nullptr) return;
    TerminateProcess(process_, 1);
    WaitForSingleObject(process_, kEndMs);
    CloseHandle(process_);
  }
  EndsProcessById(const EndsProcessById&) = delete;
  EndsProcessById& operator=(const EndsProcessById&) = delete;

 private:
  HANDLE process_;
};

// A process whose parent has ended still names the parent's id as its parent, and the system gives
// that id to later processes: a later one is no ancestor, or a hostile framework could name an
// unrelated process whose stale parent id is now the application's.
TEST(ProcessTest, AProcessDescendsFromNoLaterProcessThatTookItsEndedParentsId) {
  TestSupport::TempDir report;
  ASSERT_TRUE(report.Valid());
  int error = -1;
  Platform::ChildProcess parent = StartChild(("orphan:" + report.Path()).c_str(), error);
  ASSERT_TRUE(parent.Valid()) << error;
  ASSERT_TRUE(parent.WaitForExit(kEndMs));
  ASSERT_EQ(parent.ExitCode(), 0u);
  const Platform::ProcessId parentPid = parent.Pid();
  parent.Reap();  // no handle of ours keeps its id from being handed out again
  const Platform::ProcessId orphanPid = std::stoi(TestSupport::ReadFile(report / "pid"));
  const EndsProcessById endOrphan(orphanPid);
  const Platform::ProcessWatch orphan = Platform::ProcessWatch::Open(orphanPid);
  ASSERT_TRUE(orphan.Valid());
  ASSERT_EQ(Platform::ParentProcessId(orphanPid), parentPid);

  // Processes come and go until one is given the ended parent's id (the system hands freed ids
  // out again once enough are free).
  constexpr int kMostStarts = 600;
  Platform::ChildProcess reuser;
  for (int started = 0; started < kMostStarts && !reuser.Valid(); ++started) {
    Platform::ChildProcess next = StartChild("wait", error);
    ASSERT_TRUE(next.Valid()) << error;
    if (next.Pid() == parentPid) {
      reuser = std::move(next);
    } else {
      next.Kill();
      ASSERT_TRUE(next.WaitForExit(kEndMs));
      next.Reap();
    }
  }
  if (!reuser.Valid()) GTEST_SKIP() << "the system gave " << parentPid << " to none of " << kMostStarts << " processes";
  const WindowsTest::EndsChild endReuser(reuser, kEndMs);
  EXPECT_EQ(Platform::ParentProcessId(orphanPid), reuser.Pid()) << "the stale parent id now names the later process";
  EXPECT_FALSE(orphan.DescendsFrom(reuser.Pid()));
  EXPECT_TRUE(orphan.DescendsFrom(orphanPid));
}

// Last in this program: once orphans are adopted, every child goes into the adopting job.
TEST(ProcessTest, EndingAllChildrenEndsEveryAdoptedOne) {
  ASSERT_TRUE(Platform::AdoptOrphans());
  int error = -1;
  Platform::ChildProcess first = StartChild("wait", error);
  const WindowsTest::EndsChild endFirst(first, kEndMs);
  Platform::ChildProcess second = StartChild("wait", error);
  const WindowsTest::EndsChild endSecond(second, kEndMs);
  ASSERT_TRUE(first.Valid());
  ASSERT_TRUE(second.Valid());
  EXPECT_EQ(Platform::EndAllChildren(kEndMs), 2u);
  EXPECT_TRUE(first.WaitForExit(kEndMs));
  EXPECT_TRUE(second.WaitForExit(kEndMs));
  EXPECT_EQ(Platform::EndAllChildren(kEndMs), 0u);
}

}  // namespace
